// The windows as a user sees them, in the fonts the program uses: every caption, radio and
// check text fits its widget, the file list's columns fit their texts, and the boxes share
// the window's font and never cut a long name.
#include <QAbstractButton>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "Aplicacao.h"
#include "Componentes.h"
#include "DiscoJanela.h"
#include "formPrincipal.h"
#include "formSplash.h"
#include "frm_CriaParticao.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {
// The text widgets of a window that show, each whose text does not fit its room.
QStringList Cortados(QWidget* janela) {
    QStringList r;
    auto conferir = [&](QWidget* w, const QString& texto) {
        if (texto.isEmpty() || !w->isVisibleTo(janela)) return;
        const QSize dica = w->sizeHint();
        auto* rotulo = qobject_cast<QLabel*>(w);
        const bool cabe = rotulo && rotulo->wordWrap()
                              ? rotulo->heightForWidth(w->width()) <= w->height() &&
                                    w->minimumSizeHint().width() <= w->width()
                              : dica.width() <= w->width() && dica.height() <= w->height();
        if (!cabe)
            r << QString("%1 \"%2\": needs %3x%4, has %5x%6")
                     .arg(w->objectName(), texto)
                     .arg(dica.width())
                     .arg(dica.height())
                     .arg(w->width())
                     .arg(w->height());
    };
    for (QLabel* l : janela->findChildren<QLabel*>()) conferir(l, l->text());
    for (QAbstractButton* b : janela->findChildren<QAbstractButton*>()) conferir(b, b->text());
    return r;
}

#define CONFERIR_TEXTOS(janela)                                                                          \
    do {                                                                                                 \
        const QStringList cortados = Cortados(janela);                                                   \
        QVERIFY2(cortados.isEmpty(), qPrintable(cortados.join("; ")));                                   \
    } while (false)

void Mostrar(QWidget& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
}

// The main window shown at a size (its restored one unless told), every box recorded.
struct TJanelaMostrada {
    explicit TJanelaMostrada(QSize tamanho = {794, 585}) {
        j.Dialogos = caixas.Ganchos();
        j.setWindowState(Qt::WindowNoState);
        j.resize(tamanho);
        Mostrar(j);
    }
    TPastaDrives drives;
    TfrmPrincipal j;
    TDialogosGravados caixas;
};
} // namespace

class TesteTextos : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PrepararFontes(); }

    void avisoNasDuasAbas() {
        TfrmSplash j;
        Mostrar(j);
        CONFERIR_TEXTOS(&j);
        for (int aba : {1, 0, 1}) {
            j.PageControl1->setCurrentIndex(aba);
            QCoreApplication::processEvents();
            CONFERIR_TEXTOS(&j);
        }
    }

    void dialogoDeCriar() {
        TSeparadoresFixos sep(".", ",");
        // A 40 GB drive: the dialog offers up to 10240 MiB.
        TPastaDrives drives;
        const int64_t bytes = 40'000'000'000LL;
        TImagem drive(drives.Adicionar(0, bytes), bytes);
        TCadeia cadeia;
        cadeia.Mestre().Particao("+P", SETORES_128MIB);
        cadeia.Gravar(drive);
        THDD hdd;
        QVERIFY(hdd.Abrir(drives.Caminho(0)));
        TDialogosGravados caixas;
        Tfrm_CriarParticao d;
        d.HDD = &hdd;
        d.Dialogos = caixas.Ganchos();
        Mostrar(d);
        QVERIFY(caixas.Perguntas.empty());
        QCOMPARE(d.Tam->maximum(), 10240);
        CONFERIR_TEXTOS(&d);
        // The widest size shown.
        d.Tam->setValue(10240);
        QCOMPARE(d.TamGB->text(), QString("Size in(GB): 10,000"));
        CONFERIR_TEXTOS(&d);
        d.reject();
    }

    // The main window at its restored size and on a wide screen, with a disk mounted.
    void janelaPrincipal_data() {
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("restaurada") << QSize(794, 585);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }

    void janelaPrincipal() {
        QFETCH(QSize, tamanho);
        TSeparadoresFixos sep(".", ",");
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        TJanelaMostrada m(tamanho);
        TfrmPrincipal& j = m.j;
        CONFERIR_TEXTOS(&j);
        MontarImagem(j, m.caixas, imagem);
        Selecionar(j, {"+DADOS"});
        QCoreApplication::processEvents();
        CONFERIR_TEXTOS(&j);

        // Every column at least its width in the layout and as wide as its widest text,
        // header included; the file column takes what is left of a wide list.
        TListaArquivos* l = j.lstArquivos;
        auto dica = [l](int c) { return static_cast<QAbstractItemView*>(l)->sizeHintForColumn(c); };
        QCOMPARE(l->topLevelItemCount(), 2);
        const int larguras[] = {230, 100, 100, 80};
        int soma = 0;
        for (int c = 0; c < 4; ++c) {
            const int w = l->header()->sectionSize(c);
            QVERIFY2(w >= larguras[c] && w >= dica(c) && w >= l->header()->sectionSizeHint(c),
                     qPrintable(QString("column %1: %2 wide, needs %3").arg(c).arg(w).arg(dica(c))));
            soma += w;
        }
        const QFontMetrics fm(l->font());
        for (int c = 1; c < 4; ++c)
            QVERIFY(fm.horizontalAdvance(l->topLevelItem(0)->text(c)) < l->header()->sectionSize(c));
        QCOMPARE(soma, std::max(l->viewport()->width(), soma - l->header()->sectionSize(0) + 230));

        // A window widened once the folder is listed: the file column takes the new room.
        const int outras = soma - l->header()->sectionSize(0);
        j.resize(tamanho + QSize(200, 0));
        QTRY_COMPARE(l->header()->sectionSize(0), std::max(230, l->viewport()->width() - outras));
        QVERIFY(l->header()->sectionSize(0) > 230);
    }

    // After a mount no node looks selected, also once the tree has the focus and the view has
    // made its first node the current one.
    void nadaPareceSelecionado() {
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        TJanelaMostrada m;
        TfrmPrincipal& j = m.j;
        MontarImagem(j, m.caixas, imagem);
        QCoreApplication::processEvents();
        j.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&j));
        j.ShellTreeView1->setFocus();
        QTRY_VERIFY(!j.treeParticao->hasFocus());
        const QImage semFoco = j.treeParticao->viewport()->grab().toImage();
        j.treeParticao->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(j.treeParticao->hasFocus());
        QVERIFY(j.treeParticao->currentIndex().isValid());
        QVERIFY(j.treeParticao->selectedItems().isEmpty());
        QCOMPARE(j.treeParticao->viewport()->grab().toImage(), semFoco);
        // Once a node is selected it shows.
        Selecionar(j, {"+DADOS"});
        QVERIFY(j.treeParticao->viewport()->grab().toImage() != semFoco);
    }

    // Maroon text while the chooser can be used; none once it is disabled by a mount.
    void seletorDesabilitadoParece() {
        TJanelaMostrada m;
        TfrmPrincipal& j = m.j;
        auto marrons = [&j] {
            const QImage img = j.cmbDiscos->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += c.red() > 90 && c.green() < 40 && c.blue() < 40;
                }
            return n;
        };
        QVERIFY(marrons() > 20);
        j.actMontarHD->setEnabled(false);
        j.AtualizaAcoes();
        QVERIFY(!j.cmbDiscos->isEnabled());
        QCOMPARE(marrons(), 0);
        const QPalette& p = j.cmbDiscos->palette();
        QVERIFY(p.color(QPalette::Disabled, QPalette::ButtonText) != p.color(QPalette::Active, QPalette::ButtonText));
    }

    // A 200-character name wraps inside the box, on the screen, in the window's font family.
    void caixaComNomeLongo_data() {
        QTest::addColumn<QString>("nome");
        QTest::newRow("so letras") << QString(200, 'n');
        QTest::newRow("caminho") << "/home/usuario/" + QString(200, QChar(0x00E7)) + "/jogo.bin";
        QTest::newRow("com blancos") << QString("muito longo ").repeated(17);
    }

    void caixaComNomeLongo() {
        QFETCH(QString, nome);
        TJanelaMostrada m;
        TfrmPrincipal& j = m.j;
        const QString texto = "Não foi possível abrir o arquivo " + nome + ": Arquivo ou diretório inexistente.";
        auto c = CriarCaixaErro(&j, texto);
        c->setWindowModality(Qt::NonModal);
        Mostrar(*c);
        auto* rotulo = c->findChild<QLabel*>("qt_msgbox_label");
        QVERIFY(rotulo);
        QCOMPARE(TextoDaCaixa(rotulo->text()), texto);
        QCOMPARE(TextoDaCaixa(c->text()), texto);
        CONFERIR_TEXTOS(c.get());
        QVERIFY(rotulo->wordWrap());
        QVERIFY2(c->width() <= c->screen()->availableGeometry().width(), qPrintable(QString::number(c->width())));
        const QString familia = QFontInfo(j.font()).family();
        QCOMPARE(QFontInfo(rotulo->font()).family(), familia);
        QCOMPARE(QFontInfo(c->button(QMessageBox::Ok)->font()).family(), familia);
        c->hide();
    }

    void caixaDeEntrada() {
        TfrmPrincipal j;
        auto c = CriarCaixaEntrada(&j, "Rename partition ", "Type in new name for partition:      ", QString());
        c->setWindowModality(Qt::NonModal);
        Mostrar(*c);
        CONFERIR_TEXTOS(c.get());
        const QString familia = QFontInfo(j.font()).family();
        for (QWidget* w : c->findChildren<QWidget*>()) QCOMPARE(QFontInfo(w->font()).family(), familia);
        c->hide();
    }
};

QTEST_MAIN(TesteTextos)
#include "test_textos.moc"
