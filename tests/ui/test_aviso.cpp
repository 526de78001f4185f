// The start-up disclaimer: nothing goes on until the user agrees; disagreeing ends the program.
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include "Aplicacao.h"
#include "formSplash.h"

using namespace tessarine;

namespace {
// A disagreement leaves Qt's quit request pending, which would end every later event loop
// of this process at once; one application run consumes it.
void DesfazerFimDoPrograma() {
    Aplicacao().Terminated = false;
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Runs the disclaimer modally while `gesto` acts on it from inside its modal run.
int ExecutarCom(TfrmSplash& janela, std::function<void()> gesto) {
    QTimer::singleShot(0, &janela, std::move(gesto));
    // A refusal to end the run must fail the test, not hang it.
    QTimer guarda;
    guarda.setSingleShot(true);
    QObject::connect(&guarda, &QTimer::timeout, &janela, [&janela] { janela.done(-99); });
    guarda.start(10000);
    return janela.exec();
}
} // namespace

class TesteAviso : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCOMPARE(Aplicacao().Terminated, false); }

    void abreNaPrimeiraAbaSemEscolha() {
        TfrmSplash j;
        QCOMPARE(j.windowTitle(), QString(":: Tessarine"));
        QCOMPARE(j.PageControl1->currentIndex(), 0);
        QCOMPARE(j.PageControl1->tabText(0), QString("Português"));
        QCOMPARE(j.PageControl1->tabText(1), QString("English"));
        QVERIFY(!j.rdSim->isChecked());
        QVERIFY(!j.rdNao->isChecked());
        // The layout's own captions, which differ in letter case from the tab switch's.
        QCOMPARE(j.Button1->text(), QString("Continuar"));
        QCOMPARE(j.rdSim->text(), QString("SIM, Estou de acordo"));
        QCOMPARE(j.rdNao->text(), QString("Não, não estou de acordo"));
        QCOMPARE(j.minimumSize(), QSize(594, 515));
        QCOMPARE(j.maximumSize(), QSize(594, 515));
        QVERIFY(!(j.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(j.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(j.windowFlags() & Qt::WindowCloseButtonHint);
    }

    void textosNasDuasLinguas() {
        TfrmSplash j;
        for (auto [memo, aviso] : {std::pair{j.Memo1, "NÃO SE RESPONSABILIZAM"},
                                   std::pair{j.Memo2, "TAKE NO RESPONSIBILITY"}}) {
            const QStringList linhas = memo->toPlainText().split('\n');
            QCOMPARE(linhas.value(0), QString("Tessarine 0.7.0.26E"));
            QCOMPARE(linhas.value(1), QString());
            QVERIFY2(linhas.contains(QString(aviso)), qPrintable(memo->objectName()));
            for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
                QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        }
    }

    void botaoSemEscolhaNadaFaz() {
        TfrmSplash j;
        j.show();
        j.Button1->click();
        QVERIFY(j.isVisible());
        QCOMPARE(j.Button1->text(), QString("Continuar"));
    }

    // The close box and Alt+F4 arrive as a close request, Escape as a rejection.
    void fecharRecusadoAteConcordar() {
        TfrmSplash j;
        j.show();
        QVERIFY(!j.close());
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(j.isVisible());
        // Checking the agreeing choice is not enough: the button must be pressed.
        j.rdSim->click();
        QVERIFY(!j.close());
        QTest::keyClick(&j, Qt::Key_Escape);
        QVERIFY(j.isVisible());
        j.rdNao->click();
        QVERIFY(!j.close());
        QVERIFY(j.isVisible());
    }

    void concordarFechaOAviso() {
        TfrmSplash j;
        const int r = ExecutarCom(j, [&j] {
            j.rdNao->click();
            j.rdSim->click();
            j.Button1->click();
        });
        QVERIFY(r != -99);
        QVERIFY(!j.isVisible());
        QCOMPARE(Aplicacao().Terminated, false);
        // Once agreed, the close query lets every close through.
        bool pode = false;
        j.FormCloseQuery(nullptr, pode);
        QVERIFY(pode);
    }

    void discordarEncerraOPrograma() {
        TfrmSplash j;
        const int r = ExecutarCom(j, [&j] {
            j.rdSim->click();
            j.rdNao->click();
            j.Button1->click();
        });
        QVERIFY(r != -99);
        const bool terminou = Aplicacao().Terminated;
        // The modal run ended without the close query, which still refuses.
        bool pode = true;
        j.FormCloseQuery(nullptr, pode);
        DesfazerFimDoPrograma();
        QVERIFY(terminou);
        QVERIFY(!pode);
    }

    void trocaDeAba_data() {
        QTest::addColumn<bool>("marcarSim");
        QTest::newRow("sim marcado") << true;
        QTest::newRow("nao marcado") << false;
    }

    void trocaDeAba() {
        QFETCH(bool, marcarSim);
        TfrmSplash j;
        j.show();
        (marcarSim ? j.rdSim : j.rdNao)->click();
        struct TLinha {
            int aba;
            const char* botao;
            const char* sim;
            const char* nao;
        };
        const TLinha linhas[] = {{1, "Continue", "YES, I agree", "NO, I Disagree"},
                                 {0, "Continuar", "SIM, estou de acordo", "NÃO, não estou de acordo"},
                                 {1, "Continue", "YES, I agree", "NO, I Disagree"}};
        for (const TLinha& l : linhas) {
            j.PageControl1->setCurrentIndex(l.aba);
            QCOMPARE(j.Button1->text(), QString(l.botao));
            QCOMPARE(j.rdSim->text(), QString(l.sim));
            QCOMPARE(j.rdNao->text(), QString(l.nao));
            QCOMPARE(j.rdSim->isChecked(), marcarSim);
            QCOMPARE(j.rdNao->isChecked(), !marcarSim);
        }
    }
};

QTEST_MAIN(TesteAviso)
#include "test_aviso.moc"
