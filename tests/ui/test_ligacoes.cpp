// Bindings by name break silently when a component or handler is renamed: building each
// window must not leave a single binding, or entry-to-action link, dangling.
#include <QRegularExpression>
#include <QtTest>

#include "Fixtures.h"
#include "formPrincipal.h"
#include "formSplash.h"

using namespace tessarine;

class TesteLigacoes : public QObject {
    Q_OBJECT

    static void FalharEmLigacaoPerdida() {
        QTest::failOnWarning(QRegularExpression("No such (slot|signal)"));
        QTest::failOnWarning(QRegularExpression("QObject::connect"));
        QTest::failOnWarning(QRegularExpression("names no action"));
    }

private slots:
    void aviso() {
        FalharEmLigacaoPerdida();
        TfrmSplash janela;
    }

    void principal() {
        FalharEmLigacaoPerdida();
        teste::TPastaDrives drives;
        TfrmPrincipal janela;
    }
};

QTEST_MAIN(TesteLigacoes)
#include "test_ligacoes.moc"
