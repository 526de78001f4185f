// The start-up disclaimer: the user must agree before the main window can be used.
#pragma once

#include <QDialog>

#include "ui_formSplash.h"

namespace tessarine {

class TfrmSplash : public QDialog, public Ui::TfrmSplash {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);

    // Every way of closing (close box, Alt+F4, Escape) passes the close query.
    void reject() override;

public slots:
    void PageControl1Change();
    void Button1Click();
    void FormCloseQuery(QObject* Sender, bool& CanClose);

private:
    void AjustarFaixa();
    bool Concordou = false;
};

} // namespace tessarine
