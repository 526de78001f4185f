// The partition commands of the main window on fixture disks: format, rename and create,
// each followed by a fresh mount of the same source.
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "ApoioJanelas.h"
#include "Fixtures.h"
#include "NomesPC.h"
#include "formPrincipal.h"
#include "frm_CriaParticao.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {
constexpr int64_t kDrive40GB = 40'000'000'000LL;

// A 40 GB drive (a sparse file through the drive seam) holding "__boot", "+DATA" and
// "+boot"; +DATA's root has the folder "jogos", with a file and the folder "saves" in it.
struct TDrive {
    TDrive() : disco(drives.Adicionar(0, kDrive40GB), kDrive40GB) {
        cadeia.Mestre()
            .Particao("__boot", SETORES_128MIB)
            .Particao("+DATA", SETORES_128MIB)
            .Particao("+boot", SETORES_128MIB);
        cadeia.Gravar(disco);
        LancarPFS(disco, cadeia);
        Preencher(drives.Caminho(0), 1);
    }
    static void Preencher(const std::string& caminho, int32_t particao) {
        TPastaTemp pc;
        EscreverArquivoPC(pc.Arquivo("save.bin"), BytesAleatorios(20000, 7));
        THDD h;
        QVERIFY(AbrirParaInspecao(h, caminho));
        TParticao* p = h.Particao(particao);
        p->Montar();
        QVERIFY(p->Raiz->NovaPasta("jogos"));
        TEntrada* e = p->Raiz->Entrada(2);
        TPasta jogos(p, e->Inode, e->Nome, e->Sub);
        p->LerPasta(&jogos);
        QVERIFY(jogos.AdicionarArquivo(pc.Arquivo("save.bin"), nullptr));
        QVERIFY(jogos.NovaPasta("saves"));
    }
    TPastaDrives drives;
    TImagem disco;
    TCadeia cadeia;
};

// How many entries the root folder of partition i holds on the disk, "." and ".." included.
int32_t EntradasDaRaiz(const std::string& caminho, int32_t i) {
    THDD h;
    if (!AbrirParaInspecao(h, caminho)) return -1;
    TParticao* p = h.Particao(i);
    p->Montar();
    return p->Raiz ? p->Raiz->NumeroEntradas() : -1;
}

QStringList Legendas(const QTreeWidget* arvore) {
    QStringList l;
    for (int i = 0; i < arvore->topLevelItemCount(); ++i) l << arvore->topLevelItem(i)->text(0);
    return l;
}

QTreeWidgetItem* Filho(QTreeWidgetItem* no, const QString& texto) {
    for (int i = 0; no && i < no->childCount(); ++i)
        if (no->child(i)->text(0) == texto) return no->child(i);
    return nullptr;
}

QStringList Tipos(const TDialogosGravados& d) {
    QStringList t;
    for (const TPergunta& p : d.Perguntas) t << p.Tipo;
    return t;
}

// The window's boxes recorded, the input box's starting text too.
struct TJanela {
    TJanela() {
        j.Dialogos = d.Ganchos();
        auto caixa = j.Dialogos.InputBox;
        j.Dialogos.InputBox = [this, caixa](QWidget* dono, const QString& t, const QString& p, const QString& ini) {
            Iniciais << ini;
            return caixa(dono, t, p, ini);
        };
    }
    bool Montado() const { return !j.actMontarHD->isEnabled(); }
    TDialogosGravados d;
    QStringList Iniciais;
    TfrmPrincipal j;
};
} // namespace

class TesteComandosParticao : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A folder node stands for its partition: the whole partition is formatted, and the
    // remount shows it with an empty root, nothing selected and an empty list.
    void formatarComPastaSelecionada() {
        TSeparadoresFixos sep(",", ".");
        TDrive drive;
        TJanela w;
        w.j.actMontarHDExecute();
        QVERIFY(w.Montado());
        QTreeWidgetItem* dados = w.j.treeParticao->topLevelItem(1);
        QTreeWidgetItem* jogos = Filho(dados, "jogos");
        QVERIFY(jogos);
        w.j.treeParticao->setCurrentItem(jogos);
        QCOMPARE(w.j.lstArquivos->topLevelItemCount(), 1);
        w.d.Respostas = {IDYES};
        w.j.actFormatarParticaoExecute();
        QCOMPARE(w.d.Perguntas.size(), size_t(1));
        QCOMPARE(w.d.Perguntas[0].Texto, QString("Are you sure you want to format partition?  "));
        QCOMPARE(w.d.Perguntas[0].Titulo, QString("Confirm    "));
        QCOMPARE(w.d.Perguntas[0].Estilo, 0x124u);

        QVERIFY(w.Montado());
        QCOMPARE(w.j.treeParticao->topLevelItemCount(), 3);
        QVERIFY(w.j.treeParticao->topLevelItem(1)->text(0).startsWith("+DATA ("));
        QCOMPARE(w.j.treeParticao->topLevelItem(1)->childCount(), 0);
        QVERIFY(w.j.NoSelecionado() == nullptr);
        QCOMPARE(w.j.lstArquivos->topLevelItemCount(), 0);
        QCOMPARE(EntradasDaRaiz(drive.drives.Caminho(0), 1), 2);
    }

    // No at the question: nothing written, no remount, the selection kept.
    void formatarNao() {
        TDrive drive;
        TDispositivoTeste escritas;
        TJanela w;
        w.j.actMontarHDExecute();
        QTreeWidgetItem* dados = w.j.treeParticao->topLevelItem(1);
        w.j.treeParticao->setCurrentItem(dados);
        w.d.Respostas = {IDNO};
        w.j.actFormatarParticaoExecute();
        QCOMPARE(Tipos(w.d), QStringList{"CaixaMensagem"});
        QVERIFY(escritas.Escritas.empty());
        QCOMPARE(w.j.treeParticao->topLevelItem(1), dados);
        QCOMPARE(w.j.NoSelecionado(), dados);
        QCOMPARE(EntradasDaRaiz(drive.drives.Caminho(0), 1), 3);
    }

    // With no node selected, as right after a mount, neither command asks or writes anything.
    void semSelecaoNadaAcontece() {
        TDrive drive;
        TDispositivoTeste escritas;
        TJanela w;
        w.j.actMontarHDExecute();
        QVERIFY(w.j.NoSelecionado() == nullptr);
        const QStringList antes = Legendas(w.j.treeParticao);
        w.d.Respostas = {IDYES, IDYES};
        w.d.Textos = {"games"};
        w.j.actFormatarParticaoExecute();
        w.j.actRenomearParticaoExecute();
        QVERIFY(w.d.Perguntas.empty());
        QVERIFY(escritas.Escritas.empty());
        QCOMPARE(Legendas(w.j.treeParticao), antes);
    }

    void renomear_data() {
        QTest::addColumn<int>("particao");
        QTest::addColumn<QString>("pasta");   // a folder node of it to select instead; "" none
        QTest::addColumn<QString>("digitado"); // the input box's answer ("" also for Cancel)
        QTest::addColumn<QStringList>("caixas");
        QTest::addColumn<QByteArray>("nomeNoDisco");
        QTest::addColumn<QString>("erro"); // the model's box ("" none)

        QTest::newRow("__boot refused") << 0 << "" << "x" << QStringList{"Aviso"} << QByteArray("__boot") << QString();
        QTest::newRow("+boot like any other") << 2 << "" << "system" << QStringList{"InputBox"} << QByteArray("+system") << QString();
        QTest::newRow("blanks trimmed, folder node") << 1 << "jogos" << "  games  " << QStringList{"InputBox"}
                                                     << QByteArray("+games") << QString();
        QTest::newRow("control characters trimmed") << 1 << "" << "\tgames\r\n" << QStringList{"InputBox"}
                                                    << QByteArray("+games") << QString();
        QTest::newRow("a '+' kept") << 1 << "" << "+games" << QStringList{"InputBox"} << QByteArray("+games") << QString();
        QTest::newRow("blanks only") << 1 << "" << "   " << QStringList{"InputBox"} << QByteArray("+DATA") << QString();
        QTest::newRow("cancelled") << 1 << "" << "" << QStringList{"InputBox"} << QByteArray("+DATA") << QString();
        QTest::newRow("outside Windows-1252") << 1 << "" << QString::fromUtf8("jogos \u2605")
                                              << QStringList{"InputBox", "CaixaMensagem"} << QByteArray("+DATA") << QString();
        QTest::newRow("another partition's name") << 1 << "" << "boot" << QStringList{"InputBox"}
                                                  << QByteArray("+DATA")
                                                  << QString("Não foi possível renomear a partição +DATA para +boot: já "
                                                             "existe uma partição com esse nome. Nada foi gravado no "
                                                             "disco.");
        QTest::newRow("its own name") << 1 << "jogos" << "DATA" << QStringList{"InputBox"} << QByteArray("+DATA") << QString();
        QTest::newRow("Windows-1252 bytes") << 1 << "" << QString::fromUtf8("jogos \u00e9\u20ac")
                                            << QStringList{"InputBox"} << QByteArray("+jogos \xE9\x80") << QString();
    }

    void renomear() {
        QFETCH(int, particao);
        QFETCH(QString, pasta);
        QFETCH(QString, digitado);
        QFETCH(QStringList, caixas);
        QFETCH(QByteArray, nomeNoDisco);
        QFETCH(QString, erro);
        TDrive drive;
        const std::string caminho = drive.drives.Caminho(0);
        std::vector<std::string> esperado = ParticoesListadas(caminho);
        esperado[size_t(particao)] = nomeNoDisco.toStdString();
        const bool muda = esperado != ParticoesListadas(caminho);

        TJanela w;
        w.j.actMontarHDExecute();
        QTreeWidgetItem* no = w.j.treeParticao->topLevelItem(particao);
        if (!pasta.isEmpty()) no = Filho(no, pasta);
        QVERIFY(no);
        w.j.treeParticao->setCurrentItem(no);
        QTreeWidgetItem* partNo = w.j.treeParticao->topLevelItem(particao);
        w.d.Textos = {digitado};
        TRegistroErros erros;
        w.j.actRenomearParticaoExecute();

        QCOMPARE(Tipos(w.d), caixas);
        QCOMPARE(erros.Textos, erro.isEmpty() ? std::vector<std::string>{} : std::vector<std::string>{erro.toStdString()});
        if (caixas[0] == "Aviso") {
            QCOMPARE(w.d.Perguntas[0].Texto,
                     QString("Can not rename partion because it will create errors when reading HDD.      "));
        } else {
            QCOMPARE(w.d.Perguntas[0].Titulo, QString("Rename partition "));
            QCOMPARE(w.d.Perguntas[0].Texto, QString("Type in new name for partition:      "));
            QCOMPARE(w.Iniciais, QStringList{QString()});
        }
        QCOMPARE(ParticoesListadas(caminho), esperado);
        QVERIFY(w.Montado());
        if (muda) {
            // The fresh mount lists the new name, with nothing selected.
            QVERIFY(w.j.treeParticao->topLevelItem(particao)->text(0).startsWith(
                QString::fromStdString(Cp1252ParaUtf8(esperado[size_t(particao)])) + " ("));
            QVERIFY(w.j.NoSelecionado() == nullptr);
        } else {
            // No remount: the same nodes, the selection kept.
            QCOMPARE(w.j.treeParticao->topLevelItem(particao), partNo);
            QCOMPARE(w.j.NoSelecionado(), no);
        }
    }

    // The command opens the dialog on the mounted disk; Yes with 1024 MiB lists the new
    // partition last after the remount.
    void criar() {
        TSeparadoresFixos sep(",", ".");
        TDrive drive;
        TJanela w;
        w.j.actMontarHDExecute();
        w.d.Respostas = {IDYES};
        bool viuDialogo = false;
        QTimer::singleShot(0, [&] {
            Tfrm_CriarParticao* dlg = frm_CriarParticao;
            viuDialogo = dlg && dlg->isVisible() && dlg->isModal();
            if (!dlg) return;
            QTest::keyClicks(dlg->Edit1, "games");
            for (int i = 0; i < 7; ++i) QTest::keyClick(dlg->Tam, Qt::Key_Up);
            QTest::mouseClick(dlg->btnOk, Qt::LeftButton);
        });
        QTimer::singleShot(10000, [] {
            if (frm_CriarParticao) frm_CriarParticao->done(-99);
        });
        w.j.actCriaNovaParticaoExecute();
        QVERIFY(viuDialogo);
        QCOMPARE(Tipos(w.d), QStringList{"CaixaMensagem"});
        QCOMPARE(w.d.Perguntas[0].Texto, QString("Confirm creation of new partition?   "));
        QVERIFY(w.Montado());
        const QStringList legendas = Legendas(w.j.treeParticao);
        QCOMPARE(legendas.size(), 4);
        QVERIFY2(legendas[3].startsWith("+games (1.0GB / "), qPrintable(legendas[3]));
        QCOMPARE(ParticoesListadas(drive.drives.Caminho(0)),
                 (std::vector<std::string>{"__boot", "+DATA", "+boot", "+games"}));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frm_CriarParticao.isNull());
    }

    // An image file: every change is followed by the open dialog; choosing the file again
    // shows the change, cancelling leaves nothing mounted.
    void imagemMontada() {
        TPastaDrives semDrives;
        TCadeia cadeia;
        cadeia.Mestre().Particao("+DATA", SETORES_128MIB);
        TImagem img(int64_t(cadeia.Fim()) * 512);
        cadeia.Gravar(img);
        LancarPFS(img, cadeia);
        TDrive::Preencher(img.Caminho(), 0);
        const QString caminho = QString::fromStdString(img.Caminho());

        TJanela w;
        QCOMPARE(w.j.cmbDiscos->count(), 1);
        w.d.Arquivos = {QStringList{caminho}};
        w.j.actMontarHDExecute();
        QVERIFY(w.Montado());

        // Format, and the same file chosen again: its root is empty now.
        w.j.treeParticao->setCurrentItem(w.j.treeParticao->topLevelItem(0));
        w.d.Perguntas.clear();
        w.d.Respostas = {IDYES};
        w.d.Arquivos = {QStringList{caminho}};
        w.j.actFormatarParticaoExecute();
        QCOMPARE(Tipos(w.d), (QStringList{"CaixaMensagem", "AbrirArquivos"}));
        // The dialog opens on the image just mounted, chosen: Return mounts it again.
        const QString pasta = QFileInfo(caminho).absolutePath();
        QCOMPARE(w.d.Perguntas[1].Pasta, pasta);
        QCOMPARE(w.d.Perguntas[1].Arquivo, caminho);
        QVERIFY(w.Montado());
        QCOMPARE(w.j.treeParticao->topLevelItem(0)->childCount(), 0);

        // Rename, and the open dialog cancelled: the name is written, nothing is mounted.
        w.j.treeParticao->setCurrentItem(w.j.treeParticao->topLevelItem(0));
        w.d.Perguntas.clear();
        w.d.Textos = {"games"};
        w.j.actRenomearParticaoExecute();
        QCOMPARE(Tipos(w.d), (QStringList{"InputBox", "AbrirArquivos"}));
        QCOMPARE(w.d.Perguntas[1].Arquivo, caminho);
        QVERIFY(!w.Montado());
        QCOMPARE(w.j.treeParticao->topLevelItemCount(), 0);
        QVERIFY(w.j.cmbDiscos->isEnabled());
        QCOMPARE(ParticoesListadas(img.Caminho()), std::vector<std::string>{"+games"});

        // Creation: the dialog says at once that an image takes none, and nothing follows.
        // A mount of the user's own opens in the image's folder, with nothing chosen.
        w.d.Perguntas.clear();
        w.d.Arquivos = {QStringList{caminho}};
        w.j.actMontarHDExecute();
        QVERIFY(w.Montado());
        QCOMPARE(w.d.Perguntas.at(0).Pasta, pasta);
        QCOMPARE(w.d.Perguntas.at(0).Arquivo, QString());
        w.d.Perguntas.clear();
        QTimer::singleShot(10000, [] {
            if (frm_CriarParticao) frm_CriarParticao->done(-99);
        });
        w.j.actCriaNovaParticaoExecute();
        QCOMPARE(Tipos(w.d), QStringList{"Aviso"});
        QVERIFY(w.d.Perguntas[0].Texto.contains("image file"));
        QVERIFY(w.Montado());
        QCOMPARE(ParticoesListadas(img.Caminho()), std::vector<std::string>{"+games"});
    }
};

QTEST_MAIN(TesteComandosParticao)
#include "test_comandos_particao.moc"
