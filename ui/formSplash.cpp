#include "formSplash.h"

#include <QTextBlockFormat>
#include <QTextCursor>

#include "Aplicacao.h"

namespace tessarine {

namespace {
// Lines centred on the system's tooltip colour, in maroon.
void PrepararTexto(QTextEdit* memo) {
    QPalette p = memo->palette();
    p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::Text, QColor(128, 0, 0));
    memo->setPalette(p);
    QTextCursor c(memo->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setAlignment(Qt::AlignHCenter);
    c.mergeBlockFormat(f);
    memo->moveCursor(QTextCursor::Start);
}
} // namespace

TfrmSplash::TfrmSplash(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    // A dialog border: a close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    PrepararTexto(Memo1);
    PrepararTexto(Memo2);
}

void TfrmSplash::reject() {
    bool podeFechar = true;
    FormCloseQuery(this, podeFechar);
    if (podeFechar) QDialog::reject();
}

void TfrmSplash::PageControl1Change() {
    if (PageControl1->currentIndex() == 0) {
        Button1->setText("Continuar");
        rdSim->setText("SIM, estou de acordo");
        rdNao->setText("NÃO, não estou de acordo");
    } else {
        Button1->setText("Continue");
        rdSim->setText("YES, I agree");
        rdNao->setText("NO, I Disagree");
    }
}

void TfrmSplash::Button1Click() {
    if (rdNao->isChecked()) {
        // Ends this modal run and the program; the close query is not asked.
        Aplicacao().Terminate();
        return;
    }
    if (rdSim->isChecked()) {
        Concordou = true;
        close();
    }
}

void TfrmSplash::FormCloseQuery(QObject* /*Sender*/, bool& CanClose) { CanClose = Concordou; }

} // namespace tessarine
