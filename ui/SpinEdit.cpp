#include "SpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace tessarine {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
    // A read-only edit refuses typing, pasting (also the middle button's), cutting, undoing
    // and dropped text, whichever way they arrive.
    lineEdit()->setReadOnly(true);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    lineEdit()->setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (event->modifiers() & ~Qt::KeypadModifier) break;
        QSpinBox::keyPressEvent(event);
        return;
    // Focus moves, the dialog's default button and its dismissal stay the window's.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->ignore();
        return;
    default:
        break;
    }
    const QString texto = event->text();
    if (!texto.isEmpty() && texto.at(0).isPrint()) QApplication::beep();
    event->accept();
}

// The wheel is no step of the arrows or keys: it scrolls whatever lies under the field.
void TSpinEdit::wheelEvent(QWheelEvent* event) { event->ignore(); }

} // namespace tessarine
