// A number field that only moves in steps: its arrow buttons and the Up and Down keys change
// it; nothing typed, pasted, cut or deleted does.
#pragma once

#include <QSpinBox>

namespace tessarine {

class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace tessarine
