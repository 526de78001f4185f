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

// The captions of the strip: the layout's own, then each tab's.
struct TLegendas {
    const char* botao;
    const char* sim;
    const char* nao;
};
constexpr TLegendas kLegendaLayout{"Continuar", "SIM, Estou de acordo", "Não, não estou de acordo"};
constexpr TLegendas kLegendaPortugues{"Continuar", "SIM, estou de acordo", "NÃO, não estou de acordo"};
constexpr TLegendas kLegendaIngles{"Continue", "YES, I agree", "NO, I Disagree"};

// The room a button needs for the widest of its captions, in the font it has.
QSize MaiorDica(QAbstractButton* b, std::initializer_list<const char*> textos) {
    const QString atual = b->text();
    QSize maior(0, 0);
    for (const char* t : textos) {
        b->setText(QString::fromUtf8(t));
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
    const QSize sim = MaiorDica(rdSim, {kLegendaLayout.sim, kLegendaPortugues.sim, kLegendaIngles.sim});
    const QSize nao = MaiorDica(rdNao, {kLegendaLayout.nao, kLegendaPortugues.nao, kLegendaIngles.nao});
    const QSize botao = MaiorDica(Button1, {kLegendaLayout.botao, kLegendaPortugues.botao, kLegendaIngles.botao})
                            .expandedTo(Button1->size());
    const int largura = width(), altura = Panel1->maximumHeight();
    const int margem = 8;
    rdSim->setGeometry(margem, (altura - std::max(sim.height(), 24)) / 2, sim.width(), std::max(sim.height(), 24));
    const int naoX = std::max(rdSim->geometry().right() + 1 + botao.width(), largura - margem - nao.width());
    rdNao->setGeometry(naoX, (altura - std::max(nao.height(), 24)) / 2, nao.width(), std::max(nao.height(), 24));
    const int livreIni = rdSim->geometry().right() + 1;
    Button1->setGeometry(livreIni + (naoX - livreIni - botao.width()) / 2, (altura - botao.height()) / 2,
                         botao.width(), botao.height());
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
