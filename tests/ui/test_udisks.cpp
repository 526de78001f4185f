// The drive chooser with a drive that only udisks2 opens (a stand-in on a private bus).
#include <filesystem>

#include <QtTest>

#include "BarramentoTeste.h"
#include "DiscoJanela.h"

using namespace tessarine;
using namespace tessarine::teste;

class TesteUDisks : public QObject {
    Q_OBJECT
private slots:
    void oSeletorListaEMonta() {
        TSeparadoresFixos sep(",", ".");
        TPastaDrives drives;
        TBarramentoTeste bus;
        if (!bus.Falta().empty()) QSKIP(bus.Falta().c_str());
        QVERIFY(bus.Pronto());
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        QVERIFY(bus.ServirUDisks({{drives.Caminho(3), "sdd", static_cast<int64_t>(std::filesystem::file_size(imagem)),
                                   imagem, false, ""}}));
        TRegistroErros erros;
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        QCOMPARE(j.cmbDiscos->count(), 2);
        QVERIFY2(j.cmbDiscos->itemText(0).startsWith("HDD 3 - ("), qPrintable(j.cmbDiscos->itemText(0)));
        j.cmbDiscos->setCurrentIndex(0);
        j.actMontarHD->trigger();
        QCOMPARE(j.treeParticao->topLevelItemCount(), 3);
        QCOMPARE(j.treeParticao->topLevelItem(0)->text(0).left(6), QString("+DADOS"));
        QCOMPARE(bus.Aberturas().size(), size_t{1});
        QVERIFY(erros.Textos.empty());
    }
};

QTEST_MAIN(TesteUDisks)
#include "test_udisks.moc"
