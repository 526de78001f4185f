// The create-partition dialog on its own, over fixture drives: the sizes it offers, the
// field that only steps, the size in GiB, the question and the creation.
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include "ApoioJanelas.h"
#include "Fixtures.h"
#include "frm_CriaParticao.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {
constexpr int64_t MiB = int64_t(1) << 20;
constexpr int64_t kDrive40GB = 40'000'000'000LL;

// A raw drive standing in a sparse file: the master header and one partition of 128 MiB
// (or of `setores`) with a fresh PFS, opened as the main window's mount would hold it.
struct TDrive {
    explicit TDrive(int64_t bytes = kDrive40GB, uint32_t setores = SETORES_128MIB)
        : disco(drives.Adicionar(0, bytes), bytes) {
        cadeia.Mestre().Particao("+P", setores);
        cadeia.Gravar(disco);
        LancarPFS(disco, cadeia);
        if (!hdd.Abrir(drives.Caminho(0))) throw std::runtime_error("cannot open the fixture drive");
    }
    TPastaDrives drives;
    TImagem disco;
    TCadeia cadeia;
    THDD hdd;
};

// A dialog as the main window makes it: on the heap (it releases itself), answered by `d`.
QPointer<Tfrm_CriarParticao> NovoDialogo(THDD* hdd, TDialogosGravados& d) {
    auto* j = new Tfrm_CriarParticao();
    j->HDD = hdd;
    j->Dialogos = d.Ganchos();
    return j;
}

// Runs the dialog modally while `gesto` acts from inside its modal run; a run that does not
// end fails the test instead of hanging it.
int Executar(Tfrm_CriarParticao* j, std::function<void()> gesto = {}) {
    if (gesto) QTimer::singleShot(0, j, std::move(gesto));
    QPointer<Tfrm_CriarParticao> guarda(j);
    QTimer::singleShot(10000, [guarda] {
        if (guarda) guarda->done(-99);
    });
    return j->exec();
}

void Liberar() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each value the field took.
QList<int> Valores(const QSignalSpy& spy) {
    QList<int> v;
    for (const auto& args : spy) v << args.at(0).toInt();
    return v;
}
} // namespace

class TesteCriarParticao : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Liberar(); }

    void ligacoesEAparencia() {
        QTest::failOnWarning(QRegularExpression("No such (slot|signal)"));
        QTest::failOnWarning(QRegularExpression("QObject::connect"));
        TDrive drive;
        TDialogosGravados d;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        QCOMPARE(j->windowTitle(), QString("Create partition"));
        QCOMPARE(j->Label2->text(), QString("Name "));
        QCOMPARE(j->Label1->text(), QString("Size in(MB):"));
        QCOMPARE(j->btnOk->text(), QString("Ok"));
        QVERIFY(j->btnOk->isDefault());
        QVERIFY(!j->btnOk->icon().isNull());
        QVERIFY(j->Edit1->text().isEmpty());
        QCOMPARE(j->Tam->value(), 128);
        QCOMPARE(j->Tam->minimum(), 128);
        QCOMPARE(j->Tam->singleStep(), 128);
        QVERIFY(j->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(j->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(j->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(j->findChildren<QPushButton*>().size() == 1); // no Cancel button
        // Name, size, Ok in the tab order.
        QList<QWidget*> ordem;
        for (QWidget* w = j->Edit1; ordem.size() < 3; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) ordem << w;
        QCOMPARE(ordem, (QList<QWidget*>{j->Edit1, j->Tam, j->btnOk}));
        delete j;
    }

    // On a 40 GB drive: 128 to 10240 in steps of 128, nothing outside.
    void tamanhosOferecidos() {
        TDrive drive;
        TDialogosGravados d;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->show();
        QCOMPARE(j->Tam->maximum(), 10240);
        QSignalSpy mudou(j->Tam, &QSpinBox::valueChanged);
        QTest::keyClick(j->Tam, Qt::Key_Down);
        QCOMPARE(j->Tam->value(), 128);
        for (int i = 0; i < 85; ++i) QTest::keyClick(j->Tam, Qt::Key_Up);
        QCOMPARE(j->Tam->value(), 10240);
        QList<int> esperado;
        for (int v = 256; v <= 10240; v += 128) esperado << v;
        QCOMPARE(Valores(mudou), esperado);
        QTest::keyClick(j->Tam, Qt::Key_Up);
        QCOMPARE(j->Tam->value(), 10240);
        QTest::keyClick(j->Tam, Qt::Key_Down);
        QCOMPARE(j->Tam->value(), 10112);
        QVERIFY(d.Perguntas.empty());
        j->close();
    }

    // The arrow buttons step as the keys do.
    void botoesDeSeta() {
        TDrive drive;
        TDialogosGravados d;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->show();
        QVERIFY(QTest::qWaitForWindowExposed(j));
        const QRect r = j->Tam->rect();
        QTest::mouseClick(j->Tam, Qt::LeftButton, {}, QPoint(r.right() - 4, r.top() + 4));
        QCOMPARE(j->Tam->value(), 256);
        QTest::mouseClick(j->Tam, Qt::LeftButton, {}, QPoint(r.right() - 4, r.bottom() - 4));
        QCOMPARE(j->Tam->value(), 128);
        j->close();
    }

    // Less room than 10 GiB behind the last partition: the room is the maximum.
    void maximoPeloEspacoLivre() {
        // 128 MiB of master, 128 MiB of partition, and 1000 MiB behind: 896 MiB in 128 MiB steps.
        TDrive drive(int64_t(256 + 1000) * MiB);
        TDialogosGravados d;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->show();
        QCOMPARE(j->Tam->maximum(), 896);
        for (int i = 0; i < 10; ++i) QTest::keyClick(j->Tam, Qt::Key_Up);
        QCOMPARE(j->Tam->value(), 896);
        QVERIFY(d.Perguntas.empty());
        j->close();
    }

    // Below 128 MiB of room, or an image file: the reason at once, and nothing to create.
    void semEspacoParaCriar_data() {
        QTest::addColumn<bool>("imagem");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("drive full") << false << "less than 128 MB is free";
        QTest::newRow("image file") << true << "disk image file";
    }

    void semEspacoParaCriar() {
        QFETCH(bool, imagem);
        QFETCH(QString, motivo);
        // A partition right up to 100 MiB before the end of the drive.
        const uint32_t setores = static_cast<uint32_t>(kDrive40GB / 512 - SETORES_128MIB - 100 * MiB / 512);
        std::unique_ptr<TDrive> drive;
        std::unique_ptr<TImagem> img;
        THDD hddImagem;
        THDD* hdd;
        if (imagem) {
            img = std::make_unique<TImagem>(int64_t(512) * MiB);
            TCadeia c;
            c.Mestre().Particao("+P", SETORES_128MIB);
            c.Gravar(*img);
            QVERIFY(hddImagem.Abrir(img->Caminho()));
            hdd = &hddImagem;
        } else {
            drive = std::make_unique<TDrive>(kDrive40GB, setores);
            hdd = &drive->hdd;
        }
        TDispositivoTeste escritas;
        TDialogosGravados d;
        bool remontou = false;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(hdd, d);
        j->Remontar = [&] { remontou = true; };
        bool okAtivo = true;
        // The box comes while the dialog is up; Ok offers nothing meanwhile.
        QCOMPARE(Executar(j, [&] { okAtivo = j->btnOk->isEnabled(); }), int(QDialog::Rejected));
        QVERIFY(!okAtivo);
        QCOMPARE(d.Perguntas.size(), size_t(1));
        QCOMPARE(d.Perguntas[0].Tipo, QString("Aviso"));
        QVERIFY2(d.Perguntas[0].Texto.contains(motivo), qPrintable(d.Perguntas[0].Texto));
        QVERIFY(!remontou);
        QVERIFY(escritas.Escritas.empty());
        Liberar();
        QVERIFY(j.isNull());
    }

    // Typing, deleting, pasting, cutting, undoing, paging and the wheel change nothing.
    void campoSoAndaEmPassos() {
        TDrive drive;
        TDialogosGravados d;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->show();
        QVERIFY(QTest::qWaitForWindowExposed(j));
        QGuiApplication::clipboard()->setText("1024");
        QLineEdit* texto = j->Tam->findChild<QLineEdit*>();
        QVERIFY(texto);
        QSignalSpy mudou(j->Tam, &QSpinBox::valueChanged);
        for (QWidget* alvo : {static_cast<QWidget*>(j->Tam), static_cast<QWidget*>(texto)}) {
            QTest::keyClicks(alvo, "2048");
            QTest::keyClick(alvo, Qt::Key_End);
            QTest::keyClick(alvo, Qt::Key_Backspace);
            QTest::keyClick(alvo, Qt::Key_Home);
            QTest::keyClick(alvo, Qt::Key_Delete);
            QTest::keyClick(alvo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(alvo, Qt::Key_X, Qt::ControlModifier);
            QTest::keyClick(alvo, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(alvo, Qt::Key_Insert, Qt::ShiftModifier);
            QTest::keyClick(alvo, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(alvo, Qt::Key_PageUp);
            QTest::keyClick(alvo, Qt::Key_Up, Qt::ControlModifier);
            QTest::mouseClick(texto, Qt::MiddleButton);
        }
        QWheelEvent roda(QPointF(5, 5), j->Tam->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(j->Tam, &roda);
        QCOMPARE(j->Tam->value(), 128);
        QCOMPARE(texto->text(), QString("128"));
        QVERIFY(mudou.isEmpty());
        QCOMPARE(j->TamGB->text(), QString("Size in(GB): 0,125"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("1024")); // nothing cut into it either
        j->close();
    }

    // "0,125" as laid out until the first change, then the user's own format.
    void tamanhoEmGB_data() {
        QTest::addColumn<QString>("milhar");
        QTest::addColumn<QString>("decimal");
        QTest::newRow("point for decimals") << "," << ".";
        QTest::newRow("comma for decimals") << "." << ",";
        QTest::newRow("no grouping") << "" << ",";
    }

    void tamanhoEmGB() {
        QFETCH(QString, milhar);
        QFETCH(QString, decimal);
        TSeparadoresFixos sep(milhar.toStdString(), decimal.toStdString());
        TDrive drive;
        TDialogosGravados d;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->show();
        QCOMPARE(j->TamGB->text(), QString("Size in(GB): 0,125"));
        QTest::keyClick(j->Tam, Qt::Key_Up);
        QCOMPARE(j->TamGB->text(), "Size in(GB): 0" + decimal + "250");
        QTest::keyClick(j->Tam, Qt::Key_Down);
        QCOMPARE(j->TamGB->text(), "Size in(GB): 0" + decimal + "125");
        for (int i = 0; i < 90; ++i) QTest::keyClick(j->Tam, Qt::Key_Up);
        QCOMPARE(j->TamGB->text(), "Size in(GB): 10" + decimal + "000");
        j->close();
    }

    // Ok, then No: the dialog closes, nothing is written and nothing is remounted.
    void okEDepoisNao() {
        TDrive drive;
        TDialogosGravados d;
        TDispositivoTeste escritas;
        int remontagens = 0;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->Remontar = [&] { ++remontagens; };
        d.Respostas.push_back(IDNO);
        const int r = Executar(j, [&] {
            j->Edit1->setText("games");
            QTest::keyClick(j->Tam, Qt::Key_Up);
            QTest::mouseClick(j->btnOk, Qt::LeftButton);
        });
        QCOMPARE(r, int(QDialog::Accepted));
        QCOMPARE(d.Perguntas.size(), size_t(1));
        QCOMPARE(d.Perguntas[0].Tipo, QString("CaixaMensagem"));
        QCOMPARE(d.Perguntas[0].Texto, QString("Confirm creation of new partition?   "));
        QCOMPARE(d.Perguntas[0].Titulo, QString("Confirm    "));
        QCOMPARE(d.Perguntas[0].Estilo, 0x124u);
        QCOMPARE(remontagens, 0);
        QVERIFY(escritas.Escritas.empty());
        QCOMPARE(ParticoesListadas(drive.drives.Caminho(0)), std::vector<std::string>({"+P"}));
        Liberar();
        QVERIFY(j.isNull());
    }

    // Ok, then Yes with 1024 MiB: the name as typed, 2^30 bytes cut into the pieces of the
    // split (the chain ends at 256 MiB: 256 MiB there, 512 at 512 MiB, then the 256 left),
    // and the remount while the dialog is still shown.
    void okEDepoisSimCria() {
        TDrive drive;
        TDialogosGravados d;
        bool visivel = false;
        bool semDisco = false;
        int remontagens = 0;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->Remontar = [&] {
            ++remontagens;
            visivel = j->isVisible();
            semDisco = j->HDD == nullptr;
            drive.hdd.Fechar();
        };
        d.Respostas.push_back(IDYES);
        const int r = Executar(j, [&] {
            QTest::keyClicks(j->Edit1, "  games");
            for (int i = 0; i < 7; ++i) QTest::keyClick(j->Tam, Qt::Key_Up);
            QTest::keyClick(j->Edit1, Qt::Key_Return); // the default button
        });
        QCOMPARE(r, int(QDialog::Accepted));
        QCOMPARE(d.Perguntas.size(), size_t(1));
        QCOMPARE(remontagens, 1);
        QVERIFY(visivel);
        QVERIFY(semDisco);

        THDD h;
        QVERIFY(AbrirParaInspecao(h, drive.drives.Caminho(0)));
        QCOMPARE(h.NumeroParticoes(), 2);
        TParticao* p = h.Particao(1);
        QCOMPARE(p->Nome, std::string("+  games"));
        QCOMPARE(p->Tamanho, 256 * MiB);
        QCOMPARE(int(p->NumSubs), 2);
        QCOMPARE(p->TamanhoSub(1), 512 * MiB);
        QCOMPARE(p->TamanhoSub(2), 256 * MiB);
        QCOMPARE(p->TamanhoTotal(), 1024 * MiB);
        p->Montar();
        QVERIFY(p->Montada);
        QCOMPARE(p->Raiz->NumeroEntradas(), 2);
        Liberar();
        QVERIFY(j.isNull());
    }

    // Yes with no name: nothing is created, and the disk is remounted all the same.
    void semNomeNadaCriadoMasRemonta() {
        TDrive drive;
        TDialogosGravados d;
        TDispositivoTeste escritas;
        int remontagens = 0;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->Remontar = [&] { ++remontagens; };
        d.Respostas.push_back(IDYES);
        QCOMPARE(Executar(j, [&] { j->btnOk->click(); }), int(QDialog::Accepted));
        QCOMPARE(remontagens, 1);
        QVERIFY(escritas.Escritas.empty());
    }

    // A name the disk cannot keep is refused before the question; the dialog stays for a
    // better one.
    void nomeForaDoWindows1252() {
        TDrive drive;
        TDialogosGravados d;
        TDispositivoTeste escritas;
        int remontagens = 0;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->Remontar = [&] { ++remontagens; };
        bool aindaAberto = false;
        d.Respostas = {IDOK, IDYES};
        const int r = Executar(j, [&] {
            j->Edit1->setText(QString::fromUtf8("jogos \u2605"));
            j->btnOk->click();
            aindaAberto = j->isVisible();
            j->Edit1->setText(QString::fromUtf8("jogos \u00e9"));
            j->btnOk->click();
        });
        QVERIFY(aindaAberto);
        QCOMPARE(r, int(QDialog::Accepted));
        QCOMPARE(d.Perguntas.size(), size_t(2));
        QCOMPARE(d.Perguntas[0].Titulo, QString("ERRO"));
        QCOMPARE(d.Perguntas[0].Estilo, MB_OK | MB_ICONERROR);
        QVERIFY(d.Perguntas[0].Texto.contains("Windows-1252"));
        QCOMPARE(d.Perguntas[1].Tipo, QString("CaixaMensagem"));
        QCOMPARE(remontagens, 1);
        // Windows-1252 bytes on the disk: e acute is 0xE9.
        QCOMPARE(ParticoesListadas(drive.drives.Caminho(0)), std::vector<std::string>({"+P", "+jogos \xE9"}));
    }

    // The close box dismisses the dialog: no question, nothing created; it releases itself.
    void caixaDeFechar() {
        TDrive drive;
        TDialogosGravados d;
        TDispositivoTeste escritas;
        int remontagens = 0;
        QPointer<Tfrm_CriarParticao> j = NovoDialogo(&drive.hdd, d);
        j->Remontar = [&] { ++remontagens; };
        const int r = Executar(j, [&] {
            j->Edit1->setText("games");
            j->close();
        });
        QCOMPARE(r, int(QDialog::Rejected));
        QVERIFY(d.Perguntas.empty());
        QCOMPARE(remontagens, 0);
        QVERIFY(escritas.Escritas.empty());
        Liberar();
        QVERIFY(j.isNull());
    }
};

QTEST_MAIN(TesteCriarParticao)
#include "test_criar_particao.moc"
