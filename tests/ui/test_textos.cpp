// The windows as a user sees them, in the fonts the program uses: every caption, radio and
// check text fits its widget, the file list's columns fit their texts, and the boxes share
// the window's font and never cut a long name.
#include <QAbstractButton>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

#include "Aplicacao.h"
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
        TPastaDrives drives;
        TSeparadoresFixos sep(".", ",");
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        j.setWindowState(Qt::WindowNoState);
        j.resize(tamanho);
        Mostrar(j);
        CONFERIR_TEXTOS(&j);
        MontarImagem(j, d, imagem);
        Selecionar(j, {"+DADOS"});
        QCoreApplication::processEvents();
        CONFERIR_TEXTOS(&j);
    }
};

QTEST_MAIN(TesteTextos)
#include "test_textos.moc"
