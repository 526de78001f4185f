#include "formSplash.h"

#include <algorithm>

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

// The strip's captions on each tab.
struct TLegendas {
    const char* botao;
    const char* sim;
    const char* nao;
};
constexpr TLegendas kLegendaPortugues{"Continuar", "SIM, estou de acordo", "NÃO, não estou de acordo"};
constexpr TLegendas kLegendaIngles{"Continue", "YES, I agree", "NO, I Disagree"};

// The room a button needs for the widest of its captions, the layout's and each tab's, in
// the font it has.
QSize MaiorDica(QAbstractButton* b, const char* TLegendas::*legenda) {
    const QString atual = b->text();
    QSize maior = b->sizeHint();
    for (const TLegendas& l : {kLegendaPortugues, kLegendaIngles}) {
        b->setText(QString::fromUtf8(l.*legenda));
        maior = maior.expandedTo(b->sizeHint());
    }
    b->setText(atual);
    return maior;
}
} // namespace

TfrmSplash::TfrmSplash(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    // A dialog border: a close box, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    PrepararTexto(Memo1);
    PrepararTexto(Memo2);
    AjustarFaixa();
}

// The radio buttons get the room of their widest caption in both languages, at the ends of
// the strip, with the button centred between them; switching tabs moves nothing.
void TfrmSplash::AjustarFaixa() {
    const QSize sim = MaiorDica(rdSim, &TLegendas::sim).expandedTo({0, 24});
    const QSize nao = MaiorDica(rdNao, &TLegendas::nao).expandedTo({0, 24});
    const QSize botao = MaiorDica(Button1, &TLegendas::botao).expandedTo(Button1->size());
    const int altura = Panel1->maximumHeight(), margem = 8;
    const int livreIni = margem + sim.width();
    const int naoX = std::max(livreIni + botao.width(), width() - margem - nao.width());
    auto colocar = [altura](QWidget* w, int x, QSize s) {
        w->setGeometry(x, (altura - s.height()) / 2, s.width(), s.height());
    };
    colocar(rdSim, margem, sim);
    colocar(rdNao, naoX, nao);
    colocar(Button1, livreIni + (naoX - livreIni - botao.width()) / 2, botao);
}

void TfrmSplash::reject() {
    bool podeFechar = true;
    FormCloseQuery(this, podeFechar);
    if (podeFechar) QDialog::reject();
}

void TfrmSplash::PageControl1Change() {
    const TLegendas& l = PageControl1->currentIndex() == 0 ? kLegendaPortugues : kLegendaIngles;
    Button1->setText(QString::fromUtf8(l.botao));
    rdSim->setText(QString::fromUtf8(l.sim));
    rdNao->setText(QString::fromUtf8(l.nao));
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
