// The window side of the platform: the boxes, the error box, the pictures, the gauge, the fonts.
#include <QFileDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "Aplicacao.h"
#include "CaixaErro.h"
#include "Componentes.h"
#include "Dialogos.h"
#include "Imagens.h"

using namespace tessarine;

// QTest stores each table cell as a QVariant, so the Qt types used as columns below are registered
// as metatypes, at namespace scope and ahead of the class that uses them.
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QMessageBox::Icon)

class TesteCaixas : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a Windows-style flag word with the Qt buttons, default button and icon it
    // must turn into.
    void caixaDeMensagem_data() {
        QTest::addColumn<unsigned>("estilo");
        QTest::addColumn<QMessageBox::StandardButtons>("botoes");
        QTest::addColumn<QMessageBox::StandardButton>("padrao");
        QTest::addColumn<QMessageBox::Icon>("icone");
        // 0x124 is 0x100 (second button is the default) + 0x20 (question icon) + 0x4 (Yes and No).
        // The second of Yes and No is No, hence the expected default.
        QTest::newRow("pergunta, Nao por padrao (0x124)")
            << 0x124u << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No) << QMessageBox::No
            << QMessageBox::Question;
        // With no default-button bits set, the first button, Yes, is the default.
        QTest::newRow("pergunta, Sim por padrao")
            << (MB_YESNO | MB_ICONQUESTION) << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No)
            << QMessageBox::Yes << QMessageBox::Question;
        QTest::newRow("erro") << MB_ICONERROR << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Ok
                              << QMessageBox::Critical;
        QTest::newRow("aviso") << MB_ICONWARNING << QMessageBox::StandardButtons(QMessageBox::Ok)
                               << QMessageBox::Ok << QMessageBox::Warning;
        // MB_OK is 0: no icon bits, so the box must have no icon rather than some fallback.
        QTest::newRow("simples") << MB_OK << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Ok
                                 << QMessageBox::NoIcon;
    }

    // Runs once per row. The box is built but never shown, so its properties can be read without
    // an event loop.
    void caixaDeMensagem() {
        QFETCH(unsigned, estilo);
        QFETCH(QMessageBox::StandardButtons, botoes);
        QFETCH(QMessageBox::StandardButton, padrao);
        QFETCH(QMessageBox::Icon, icone);
        QWidget dono;
        auto c = CriarCaixaMensagem(&dono, "Confirm deletion of selected file(s)?             ", "Delete file(s)    ",
                                    estilo);
        QCOMPARE(c->standardButtons(), botoes);
        // defaultButton() gives a button object, or null when no default was set; standardButton()
        // maps it back to the enum, with NoButton for null, so a forgotten default fails here.
        QCOMPARE(c->standardButton(c->defaultButton()), padrao);
        QCOMPARE(c->icon(), icone);
        QCOMPARE(c->parentWidget(), &dono);
        // Texts keep their trailing blanks.
        QCOMPARE(c->windowTitle(), QString("Delete file(s)    "));
        QCOMPARE(c->text(), QString("Confirm deletion of selected file(s)?             "));
    }

    void caixaDeErro() {
        QWidget dono;
        auto c = CriarCaixaErro(&dono, QString::fromUtf8("O HDD selecionado não parece ser um HDD de PS2!"));
        QCOMPARE(c->windowTitle(), QString("ERRO"));
        QCOMPARE(c->icon(), QMessageBox::Critical);
        QCOMPARE(c->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(c->parentWidget(), &dono);
        // Modality is checked on the box before it is shown, so it has to be set when the box is
        // built.
        QVERIFY(c->windowModality() != Qt::NonModal);
        QCOMPARE(c->text(), QString("O HDD selecionado não parece ser um HDD de PS2!"));
    }

    // The installed reporter shows the model's text in a real modal box, answered here.
    void relatorInstaladoMostraACaixa() {
        QWidget dono;
        dono.show();
        InstalarCaixaErro(&dono);
        QString titulo, texto;
        QWidget* pai = nullptr;
        // Queued before MostrarErro, which blocks in the box's own event loop; the timer fires
        // inside that loop and finds the box as the active modal widget. The locals captured by
        // reference are still alive then. If something other than a QMessageBox is active, nothing
        // is recorded and the comparisons below fail.
        QTimer::singleShot(0, [&] {
            auto* c = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!c) return;
            titulo = c->windowTitle();
            texto = TextoDaCaixa(c->text());
            pai = c->parentWidget();
            c->button(QMessageBox::Ok)->click();
        });
        // If the click above never happens, this closes the modal window after 10 seconds, so that
        // the test fails instead of hanging. Being a local, the timer dies with the test and
        // cannot fire into a later one.
        QTimer guarda;
        guarda.setSingleShot(true);
        connect(&guarda, &QTimer::timeout, [] {
            if (auto* c = QApplication::activeModalWidget()) c->close();
        });
        guarda.start(10000);
        MostrarErro("Falha no acesso ao dispositivo !");
        // The reporter is cleared while dono still exists, and before the comparisons, because a
        // failing QCOMPARE returns at once and would leave the reporter installed for later tests.
        DefinirRelatorErro({});
        QCOMPARE(titulo, QString("ERRO"));
        QCOMPARE(texto, QString("Falha no acesso ao dispositivo !"));
        QCOMPARE(pai, &dono);
    }

    void caixaDeEntrada() {
        auto c = CriarCaixaEntrada(nullptr, "Rename partition ", "Type in new name for partition:      ", "");
        QCOMPARE(c->windowTitle(), QString("Rename partition "));
        QCOMPARE(c->labelText(), QString("Type in new name for partition:      "));
        QCOMPARE(c->textValue(), QString());
        auto* edit = c->findChild<QLineEdit*>();
        QVERIFY(edit);
        // A QLineEdit accepts 32767 characters by default, so 255 shows that the limit was set on
        // purpose.
        QCOMPARE(edit->maxLength(), 255);
    }

    // The open dialog: existing files, several at once, opened in the folder given; the file
    // chosen at first is what Return takes.
    void caixaAbrir() {
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        // The files must really exist, since the dialog's ExistingFiles mode accepts no other
        // names. Each is left empty and closed when f goes out of scope.
        for (const char* n : {"disco.bin", "outro.bin"}) {
            QFile f(pasta.filePath(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Captions and patterns alternate between bars, giving two pairs here; Qt's own filter
        // strings separate entries with ";;" instead.
        const QString filtro = "Arquivos .Bin|*.bin|All  |*.*";
        const QString disco = pasta.filePath("disco.bin");
        auto vazia = CriarCaixaAbrir(nullptr, "Open File(s)", filtro, pasta.path(), QString());
        QCOMPARE(vazia->directory().absolutePath(), pasta.path());
        QCOMPARE(vazia->selectedFiles().contains(disco), false);

        auto c = CriarCaixaAbrir(nullptr, "Open File(s)", filtro, pasta.path(), disco);
        QCOMPARE(c->windowTitle(), QString("Open File(s)"));
        QCOMPARE(c->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(c->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(c->directory().absolutePath(), pasta.path());
        QCOMPARE(c->selectedFiles(), QStringList{disco});
        // open() returns at once, unlike exec(), so the test itself can send the key.
        c->open();
        QVERIFY(QTest::qWaitForWindowActive(c.get()));
        QWidget* foco = QApplication::focusWidget();
        // Focus must lie in a Qt widget inside the dialog; a native system dialog would have none
        // to receive the key.
        QVERIFY(foco && c->isAncestorOf(foco));
        QTest::keyClick(foco, Qt::Key_Return);
        QCOMPARE(c->result(), int(QDialog::Accepted));
        QCOMPARE(c->selectedFiles(), QStringList{disco});
    }

    void fundoDaBarra() {
        const QImage fundo = FundoBarraFerramentas();
        // Column 2 is the middle of the 5 pixels, and rows 0 and 30 are the first and last of the
        // 31, as sampled below.
        QCOMPARE(fundo.size(), QSize(5, 31));
        // Light at the top, darker at the bottom.
        QVERIFY(qGray(fundo.pixel(2, 0)) > qGray(fundo.pixel(2, 30)));
    }

    // Damaged pictures give no picture, and never end the program.
    void jpegDanificado_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The damaged rows are cut from a real picture in the resources; if it cannot be opened,
        // the test stops here.
        QFile f(":/fundo_barra.jpg");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bom = f.readAll();
        QTest::newRow("vazio") << QByteArray();
        QTest::newRow("nao e JPEG") << QByteArray("PNG? no, plain text here");
        QTest::newRow("so o marcador inicial") << bom.left(2);
        QTest::newRow("cabecalho cortado") << bom.left(40);
        QByteArray estragado = bom;
        // Bytes 2 to 59 are overwritten while the two-byte start marker stays, so the data still
        // begins like a JPEG and the damage is met further in. The second bound covers a picture
        // shorter than 60 bytes.
        for (qsizetype i = 2; i < 60 && i < estragado.size(); ++i) estragado[i] = char(0xFF);
        QTest::newRow("cabecalho estragado") << estragado;
    }

    void jpegDanificado() {
        QFETCH(QByteArray, bytes);
        // The span only views the memory of bytes, which outlives the call.
        const QImage img =
            LerJPEG(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
        QVERIFY(img.isNull());
    }

    void listasDeImagens() {
        QCOMPARE(img16().Count(), 15);
        QCOMPARE(img24().Count(), 4);
        for (int i = 0; i < img16().Count(); ++i) {
            const QImage p = img16().Icone(i).pixmap(16).toImage();
            QCOMPARE(p.size(), QSize(16, 16));
            // Transparent background: the corners are see-through.
            QVERIFY2(qAlpha(p.pixel(0, 0)) == 0 || qAlpha(p.pixel(15, 15)) == 0, qPrintable(QString::number(i)));
        }
        // value(0) yields an invalid size when an icon has no picture, so that case fails the
        // comparison instead of indexing an empty list.
        for (int i = 0; i < img24().Count(); ++i)
            QCOMPARE(img24().Icone(i).availableSizes().value(0), QSize(24, 24));
        // With 15 pictures the valid indexes are 0 to 14; 15 is the first one past the end.
        QVERIFY(img16().Icone(15).isNull());
        QVERIFY(img16().Icone(-1).isNull());
    }

    // One gauge is used throughout, so each step starts from the position and maximum the previous
    // one left.
    void medidor() {
        TGauge g;
        QCOMPARE(g.PercentDone(), 0);
        // 50 showing as 50 % relies on a new gauge having a maximum of 100.
        g.SetProgress(50);
        QCOMPARE(g.PercentDone(), 50);
        // A position above the maximum is held at it; a lower maximum lowers the position.
        g.SetMaxValue(2);
        QCOMPARE(g.Progress(), 2);
        g.SetProgress(3);
        // 3 is held at the maximum of 2, so 2 of 2 gives 100 %; the later 1 of 2 gives 50 %.
        QCOMPARE(g.Progress(), 2);
        QCOMPARE(g.PercentDone(), 100);
        g.SetProgress(1);
        QCOMPARE(g.PercentDone(), 50);
        // A maximum of 0 (a file under one zone) keeps the position at 0 and shows 0 %.
        g.SetMaxValue(0);
        QCOMPARE(g.Progress(), 0);
        QCOMPARE(g.PercentDone(), 0);
        g.SetProgress(1);
        QCOMPARE(g.Progress(), 0);
        // Large counts do not overflow the percentage.
        g.SetMaxValue(2000000000);
        g.SetProgress(1500000000);
        // 1500000000 * 100 does not fit in 32 bits, though both counts do; the right ratio is 1.5
        // / 2 = 75 %.
        QCOMPARE(g.PercentDone(), 75);
    }

    void fontesSubstitutas() {
        InstalarSubstitutosFontes();
        const std::pair<const char*, const char*> pares[] = {{"Arial", "Liberation Sans"},
                                                            {"MS Sans Serif", "Liberation Sans"},
                                                            {"Tahoma", "Liberation Sans"},
                                                            {"Courier New", "Liberation Mono"}};
        // QFontInfo reports the family actually matched, not the one asked for, so the Liberation
        // fonts must be installed where this runs.
        for (auto [pedida, esperada] : pares) QCOMPARE(QFontInfo(QFont(pedida, 10)).family(), QString(esperada));
    }
};

// Supplies main() with the QApplication the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TesteCaixas)
#include "test_caixas.moc"
