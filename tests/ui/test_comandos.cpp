// The file commands through the real window on fixture images: copying out (command and
// drop), renaming, deleting, new folders, adding files, and the window during a transfer.
// After every change the image, read back by a model of its own, holds what the window shows.
#include <filesystem>

#include <sys/stat.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include "ArquivoPC.h"
#include "DiscoJanela.h"
#include "DiscoMontado.h"
#include "DiscoPFS.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {
using TPassos = QList<QPair<int, int>>;

// The gauge's (position, maximum) after every change.
TPassos Passos(const QSignalSpy& spy) {
    TPassos r;
    for (const QList<QVariant>& s : spy) r << qMakePair(s[0].toInt(), s[1].toInt());
    return r;
}

QStringList ArquivosNaPasta(const std::string& pasta) {
    EsperarRemocoesPendentes();
    QStringList r;
    for (const auto& e : std::filesystem::directory_iterator(pasta)) r << QString::fromStdString(e.path().filename().string());
    r.sort();
    return r;
}

// A window with a disk mounted from an image, every box answered by the test.
struct TCena {
    explicit TCena(std::unique_ptr<TDiscoJanela> d = DiscoAninhado()) : disco(std::move(d)), imagem(disco->Pronto()) {
        j.Dialogos = caixas.Ganchos();
        MontarImagem(j, caixas, imagem);
        caixas.Perguntas.clear();
    }
    QString Legenda(int i) {
        THDD hdd;
        if (!AbrirParaInspecao(hdd, imagem)) return {};
        TParticao* p = hdd.Particao(i);
        p->Montar();
        return Nome(p->Nome) + " (" + QString::fromStdString(p->TextoTamanhoTotal()) + " / " +
               QString::fromStdString(p->TextoEspacoLivre()) + ")";
    }
    // A PC file to add.
    QString ArquivoPC(const std::string& nome, size_t bytes, uint32_t semente = 7) {
        EscreverArquivoPC(pc.Arquivo(nome), BytesAleatorios(bytes, semente));
        return QString::fromStdString(pc.Arquivo(nome));
    }
    QString PastaPC() const { return QString::fromStdString(destino.Caminho()); }
    void MostrarPastaNoPC(const QString& caminho) {
        auto* pastas = qobject_cast<QFileSystemModel*>(j.ShellTreeView1->model());
        j.ShellTreeView1->setCurrentIndex(pastas->index(caminho));
    }

    TPastaDrives drives;
    TSeparadoresFixos sep{".", ","};
    TRegistroErros erros;
    std::unique_ptr<TDiscoJanela> disco;
    std::string imagem;
    TPastaTemp pc;      // files to add
    TPastaTemp destino; // where copies go
    TfrmPrincipal j;
    TDialogosGravados caixas;
};

// The root holds three files of 20000, 9000 and 100 bytes, and a 4 MiB one.
std::unique_ptr<TDiscoJanela> DiscoParaCopiar() {
    auto d = std::make_unique<TDiscoJanela>(std::vector<std::string>{"+DADOS"});
    d->Arquivo(d->Raiz(0), "grande.bin", BytesAleatorios(20000, 1));
    d->Arquivo(d->Raiz(0), "medio.bin", BytesAleatorios(9000, 2));
    d->Arquivo(d->Raiz(0), "mini.txt", BytesAleatorios(100, 3));
    d->Arquivo(d->Raiz(0), "quatro.bin", BytesAleatorios(4 << 20, 4));
    return d;
}

const QStringList kAcoesDeDisco = {"actMontarHD",  "actDesmontarHD",      "actCopiarPara",
                                   "actRenomear",  "actExcluir",          "actNovaPasta",
                                   "actNovoArquivo", "actFormatarParticao", "actRenomearParticao",
                                   "actCriaNovaParticao"};

// What takes input while a transfer runs.
QMap<QString, bool> Entradas(TfrmPrincipal& j) {
    QMap<QString, bool> m;
    for (const QString& a : kAcoesDeDisco) m[a] = j.findChild<QAction*>(a)->isEnabled();
    m["actSair"] = j.actSair->isEnabled();
    m["cmbDiscos"] = j.cmbDiscos->isEnabled();
    m["treeParticao"] = j.treeParticao->isEnabled();
    m["lstArquivos.editar"] = j.lstArquivos->editTriggers() != QAbstractItemView::NoEditTriggers;
    m["lstArquivos.arrastar"] = j.lstArquivos->dragEnabled();
    m["ShellTreeView1"] = j.ShellTreeView1->isEnabled();
    m["ShellListView1"] = j.ShellListView1->isEnabled();
    return m;
}
} // namespace

class TesteComandosArquivo : public QObject {
    Q_OBJECT

private slots:
    // ---------------------------------------------------------------------------------------
    void copiarArquivos() {
        TCena c(DiscoParaCopiar());
        Selecionar(c.j, {"+DADOS"});
        QSignalSpy passos(c.j.Prog, &TGauge::ProgressoMudou);

        // No selected row: a word on what to select, no browser, no gauge.
        c.j.actCopiarPara->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(1));
        QCOMPARE(c.caixas.Perguntas[0].Tipo, QString("ShowMessage"));
        QVERIFY(passos.isEmpty());
        c.caixas.Perguntas.clear();

        // The browser cancelled: nothing copied, no gauge.
        SelecionarLinhas(c.j, {"grande.bin"});
        c.j.actCopiarPara->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(1));
        QCOMPARE(c.caixas.Perguntas[0].Tipo, QString("EscolherPasta"));
        QCOMPARE(c.caixas.Perguntas[0].Texto, QString("Copy to the folder...."));
        QVERIFY(passos.isEmpty());
        QCOMPARE(ArquivosNaPasta(c.destino.Caminho()), QStringList());

        // Three files, each with its own maximum (zones, rounded down) from 0; a file that
        // is there already is replaced.
        EscreverArquivoPC(c.destino.Arquivo("medio.bin"), BytesAleatorios(50, 9));
        SelecionarLinhas(c.j, {"grande.bin", "medio.bin", "mini.txt"});
        c.caixas.Pastas.push_back(c.PastaPC());
        c.j.actCopiarPara->trigger();
        // A smaller maximum lowers the position to it before the reset to 0.
        QCOMPARE(Passos(passos), (TPassos{{0, 2}, {1, 2}, {2, 2}, {1, 1}, {0, 1}, {1, 1}, {0, 0}}));
        QCOMPARE(ArquivosNaPasta(c.destino.Caminho()), (QStringList{"grande.bin", "medio.bin", "mini.txt"}));
        QCOMPARE(LerArquivoPC(c.destino.Arquivo("grande.bin")), BytesAleatorios(20000, 1));
        QCOMPARE(LerArquivoPC(c.destino.Arquivo("medio.bin")), BytesAleatorios(9000, 2));
        QCOMPARE(LerArquivoPC(c.destino.Arquivo("mini.txt")), BytesAleatorios(100, 3));
        QVERIFY(!c.j.Prog->isVisibleTo(&c.j));
        QCOMPARE(c.j.Prog->Progress(), 0);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(c.erros.Textos.empty());
        // Nothing else in the window changed.
        QCOMPARE(Linhas(c.j), (QStringList{"grande.bin", "medio.bin", "mini.txt", "quatro.bin"}));
    }

    // The PC list follows its folder: what a copy writes there shows without the folder being
    // chosen again, whether the copy came from the command or from a drop.
    void copiaApareceNaListaDoPC() {
        TCena c(DiscoParaCopiar());
        c.MostrarPastaNoPC(c.PastaPC());
        auto* arquivos = qobject_cast<TArquivosPC*>(c.j.ShellListView1->model());
        QVERIFY(arquivos);
        auto naLista = [&] {
            QStringList n;
            const QModelIndex raiz = c.j.ShellListView1->rootIndex();
            for (int r = 0; r < arquivos->rowCount(raiz); ++r) n << arquivos->index(r, 0, raiz).data().toString();
            return n;
        };
        QTreeView* lista = c.j.ShellListView1;
        QTRY_COMPARE(arquivos->Fonte()->filePath(arquivos->mapToSource(lista->rootIndex())), c.PastaPC());
        QCOMPARE(naLista(), QStringList());
        Selecionar(c.j, {"+DADOS"});
        SelecionarLinhas(c.j, {"medio.bin"});
        c.caixas.Pastas.push_back(c.PastaPC());
        c.j.actCopiarPara->trigger();
        QTRY_COMPARE(naLista(), QStringList{"medio.bin"});
        SelecionarLinhas(c.j, {"grande.bin", "mini.txt"});
        c.j.ShellListView1DragDrop(c.j.ShellListView1, c.j.lstArquivos, 10, 10);
        QTRY_COMPARE(naLista(), (QStringList{"grande.bin", "medio.bin", "mini.txt"}));
        QVERIFY(c.erros.Textos.empty());
    }

    // A file command with nothing to act on says what to select, and does nothing else: the
    // tree first (as right after a mount), then the rows of the file list.
    void semSelecaoDizOQueSelecionar() {
        const QString no = "Select a partition or a folder in the partition tree first.";
        struct TCaso {
            const char* acao;
            QString semNo, semLinhas; // what each state says; empty: the command goes on
        };
        const TCaso casos[] = {
            {"actCopiarPara", no, "Select the files to copy in the file list first."},
            {"actRenomear", no, "Select the file to rename in the file list first."},
            {"actExcluir", no, "Select the files to delete in the file list first."},
            {"actNovaPasta", no, {}},
            {"actNovoArquivo", no, {}},
        };
        TContadorDispositivos contador;
        TCena c;
        QVERIFY(!c.j.NoSelecionado());
        for (const TCaso& k : casos) {
            for (bool comNo : {false, true}) {
                if (comNo) Selecionar(c.j, {"+DADOS"});
                const QString esperado = comNo ? k.semLinhas : k.semNo;
                if (esperado.isEmpty()) continue;
                c.caixas.Perguntas.clear();
                const int escritas = contador.Escritas;
                c.j.findChild<QAction*>(k.acao)->trigger();
                QVERIFY2(c.caixas.Perguntas.size() == 1, k.acao);
                QCOMPARE(c.caixas.Perguntas[0].Tipo, QString("ShowMessage"));
                QCOMPARE(c.caixas.Perguntas[0].Texto, esperado);
                QCOMPARE(contador.Escritas, escritas);
                QVERIFY(!c.j.lstArquivos->viewport()->findChild<QLineEdit*>());
            }
            c.j.treeParticao->clearSelection();
            c.j.treeParticao->setCurrentItem(nullptr);
            QVERIFY(!c.j.NoSelecionado());
        }
        QCOMPARE(c.j.Cx_Abrir.Filter, QString("Arquivos .Bin|*.bin|All  |*.*"));
        QVERIFY(c.erros.Textos.empty());
    }

    // An error that escapes the copy goes to the standard error box; the window is restored.
    void erroAoCopiar() {
        TContadorDispositivos contador;
        TCena c;
        Selecionar(c.j, {"+DADOS"});
        SelecionarLinhas(c.j, {"r1.txt", "r2.bin"});
        const auto antes = Entradas(c.j);
        c.caixas.Pastas.push_back(c.PastaPC());
        contador.LancarAPartirDe = contador.Leituras;
        c.j.actCopiarPara->trigger();
        contador.LancarAPartirDe = -1;
        QCOMPARE(c.caixas.Perguntas.size(), size_t(2));
        QCOMPARE(c.caixas.Perguntas[1].Texto, QString("falha simulada do dispositivo"));
        QCOMPARE(c.caixas.Perguntas[1].Estilo, MB_ICONERROR);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!c.j.Prog->isVisibleTo(&c.j));
        QCOMPARE(Entradas(c.j), antes);
        QCOMPARE(ArquivosNaPasta(c.destino.Caminho()), QStringList());
        // The window goes on working.
        c.caixas.Pastas.push_back(c.PastaPC());
        c.j.actCopiarPara->trigger();
        QCOMPARE(ArquivosNaPasta(c.destino.Caminho()), (QStringList{"r1.txt", "r2.bin"}));
    }

    // Only names that can be one PC file name are copied; a name is converted back to the PC's.
    void regraDoNome() {
        TPastaDrives drives;
        TRegistroErros erros;
        TDiscoMontado m;
        m.Arquivo(0, 0x220, BytesAleatorios(5000, 1), {BlockInfo(0x221, 0, 1)});
        std::vector<uint8_t> d;
        AnexarRegistro(d, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
        AnexarRegistro(d, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
        const std::vector<std::string> nomes = {".", "..", "", "a:b", "x\\y", "c/d", "ok.txt", "caf\xE9.txt"};
        for (size_t i = 0; i < nomes.size(); ++i) {
            const size_t len = i + 1 < nomes.size() ? ComprimentoRegistro(nomes[i].size()) : 512 - d.size();
            AnexarRegistro(d, 0x220, 0, nomes[i], len, TIPO_DENTRY_ARQUIVO);
        }
        m.Raiz(d);
        m.hdd.Fechar();
        TPastaTemp destino;
        TfrmPrincipal j;
        TDialogosGravados caixas;
        j.Dialogos = caixas.Ganchos();
        MontarImagem(j, caixas, m.img->Caminho());
        Selecionar(j, {"+P"});
        QCOMPARE(j.lstArquivos->topLevelItemCount(), int(nomes.size()));
        j.lstArquivos->selectAll();
        caixas.Pastas.push_back(QString::fromStdString(destino.Caminho()));
        j.actCopiarPara->trigger();
        QCOMPARE(ArquivosNaPasta(destino.Caminho()), (QStringList{QString::fromUtf8("café.txt"), "ok.txt"}));
        QCOMPARE(LerArquivoPC(destino.Arquivo("café.txt")), BytesAleatorios(5000, 1));
        QVERIFY(erros.Textos.empty());
    }

    // ---------------------------------------------------------------------------------------
    void arrastarSobreAListaDoPC() {
        TCena c;
        Selecionar(c.j, {"+DADOS"});
        QTreeWidget outra;
        outra.setObjectName("outra");
        // The handler sets Accept either way.
        auto aceita = [&c](QObject* origem) {
            bool sim = false, nao = true;
            c.j.ShellListView1DragOver(c.j.ShellListView1, origem, 3, 4, dsDragMove, sim);
            c.j.ShellListView1DragOver(c.j.ShellListView1, origem, 3, 4, dsDragEnter, nao);
            return sim == nao ? sim : (QTest::qFail("Accept left as it came", __FILE__, __LINE__), false);
        };
        c.MostrarPastaNoPC(c.PastaPC());
        QVERIFY(aceita(c.j.lstArquivos));
        QVERIFY(!aceita(nullptr));
        QVERIFY(!aceita(c.j.ShellListView1));
        QVERIFY(!aceita(&outra));
        // No folder chosen in the PC tree, or one that is no longer there.
        c.j.ShellTreeView1->setCurrentIndex(QModelIndex());
        QVERIFY(!aceita(c.j.lstArquivos));
        TPastaTemp some;
        c.MostrarPastaNoPC(QString::fromStdString(some.Caminho()));
        QVERIFY(aceita(c.j.lstArquivos));
        std::filesystem::remove(some.Caminho());
        QVERIFY(!aceita(c.j.lstArquivos));
    }

    // A drop copies every selected row into the PC tree's folder, with no browser.
    void soltarNaListaDoPC() {
        TCena c;
        Selecionar(c.j, {"+DADOS"});
        SelecionarLinhas(c.j, {"r1.txt", "r2.bin"});
        c.MostrarPastaNoPC(c.PastaPC());
        c.j.ShellListView1DragDrop(c.j.ShellListView1, c.j.lstArquivos, 10, 10);
        QTRY_COMPARE(ArquivosNaPasta(c.destino.Caminho()), (QStringList{"r1.txt", "r2.bin"}));
        QCOMPARE(LerArquivoPC(c.destino.Arquivo("r2.bin")), BytesAleatorios(20000, 2));
        QVERIFY(c.caixas.Perguntas.empty());
    }

    // Rows leave the list under a private type; the PC list takes no drop from elsewhere
    // (another program's files), which its file model would otherwise move in.
    void arrasteDeFora() {
        TCena c;
        Selecionar(c.j, {"+DADOS"});
        SelecionarLinhas(c.j, {"r2.bin"});
        std::unique_ptr<QMimeData> linhas(c.j.lstArquivos->model()->mimeData({c.j.lstArquivos->model()->index(1, 0)}));
        QCOMPARE(linhas->formats(), QStringList{TListaArquivos::TipoArraste});
        QVERIFY(!linhas->hasUrls());

        c.MostrarPastaNoPC(c.PastaPC());
        const std::string outro = c.pc.Arquivo("de_fora.txt");
        EscreverArquivoPC(outro, BytesAleatorios(10, 1));
        QMimeData arquivos;
        arquivos.setUrls({QUrl::fromLocalFile(QString::fromStdString(outro))});
        QWidget* alvo = c.j.ShellListView1->viewport();
        const QPoint ponto = alvo->rect().center();
        QDragEnterEvent entrar(ponto, Qt::CopyAction | Qt::MoveAction, &arquivos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(alvo, &entrar);
        QVERIFY(!entrar.isAccepted());
        QDropEvent soltar(QPointF(ponto), Qt::CopyAction | Qt::MoveAction, &arquivos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(alvo, &soltar);
        QCoreApplication::processEvents();
        QVERIFY(ExisteArquivoPC(outro));
        QCOMPARE(ArquivosNaPasta(c.destino.Caminho()), QStringList());
    }

    // ---------------------------------------------------------------------------------------
    void renomearComOHandler() {
        TCena c;
        TContadorDispositivos contador;
        // The window's disk was opened before the counter: a second mount counts its writes.
        c.j.actDesmontarHD->trigger();
        MontarImagem(c.j, c.caixas, c.imagem);
        Selecionar(c.j, {"+DADOS"});
        struct TCaso {
            const char* nome;
            QString texto;
            QString fica;    // the row's text afterwards
            bool escreve;    // the disk is written
            QString caixa;   // the window's own box, if any
            bool erroModelo; // the model's refusal
        };
        const TCaso casos[] = {
            {"the same text", "r1.txt", "r1.txt", false, "", false},
            {"case only", "R1.TXT", "R1.TXT", true, "", false},
            {"another name", QString::fromUtf8("Ação é.txt"), QString::fromUtf8("Ação é.txt"), true, "", false},
            {"outside Windows-1252", QString::fromUtf8("名前.txt"), QString::fromUtf8("Ação é.txt"), false, "ERRO",
             false},
            {"too long for a record", QString(245, 'x'), QString::fromUtf8("Ação é.txt"), false, "", true},
            {"empty", "", QString::fromUtf8("Ação é.txt"), false, "", true},
        };
        QString atual = "r1.txt";
        for (const TCaso& k : casos) {
            // The renamed row, wherever a moved record put it.
            QTreeWidgetItem* linha = nullptr;
            for (int i = 0; i < c.j.lstArquivos->topLevelItemCount(); ++i)
                if (c.j.lstArquivos->topLevelItem(i)->text(0) == atual) linha = c.j.lstArquivos->topLevelItem(i);
            QVERIFY(linha);
            c.caixas.Perguntas.clear();
            c.erros.Textos.clear();
            const int escritas = contador.Escritas;
            QString S = k.texto;
            c.j.lstArquivosEdited(linha, S);
            linha->setText(0, S); // as the list does when the handler returns
            QCOMPARE(S, k.fica);
            QVERIFY2((contador.Escritas > escritas) == k.escreve, k.nome);
            QCOMPARE(c.caixas.Perguntas.empty() ? QString() : c.caixas.Perguntas[0].Titulo, k.caixa);
            QVERIFY2(c.erros.Textos.empty() != k.erroModelo, k.nome);
            // A record that moved is listed again once the edit is over.
            QCoreApplication::processEvents();
            ConferirComODisco(c.j, c.imagem);
            atual = k.fica;
        }
        // With no current folder the text goes back and nothing is written.
        c.j.treeParticao->clearSelection();
        QTreeWidgetItem* linha = c.j.lstArquivos->topLevelItem(1);
        const QString antes = linha->text(0);
        const int escritas = contador.Escritas;
        QString S = "outro.bin";
        c.j.lstArquivosEdited(linha, S);
        QCOMPARE(S, antes);
        QCOMPARE(contador.Escritas, escritas);
    }

    // The command edits the first selected row in place; Enter renames, Escape changes nothing.
    void renomearNoLugar() {
        TCena c;
        c.j.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c.j));
        Selecionar(c.j, {"+DADOS"});
        SelecionarLinhas(c.j, {"r2.bin", "r1.txt"});
        auto editar = [&c]() -> QLineEdit* {
            c.j.actRenomear->trigger();
            return c.j.lstArquivos->viewport()->findChild<QLineEdit*>();
        };
        QLineEdit* edit = editar();
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString("r1.txt"));
        edit->selectAll();
        QTest::keyClicks(edit, "novo.txt");
        QTest::keyClick(edit, Qt::Key_Escape);
        QTRY_VERIFY(!c.j.lstArquivos->viewport()->findChild<QLineEdit*>());
        QCOMPARE(Linhas(c.j), (QStringList{"r1.txt", "r2.bin"}));
        ConferirComODisco(c.j, c.imagem);

        edit = editar();
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, "novo.txt");
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(Linhas(c.j), (QStringList{"novo.txt", "r2.bin"}));
        ConferirComODisco(c.j, c.imagem);
        QVERIFY(c.erros.Textos.empty());

        // No selected row: no edit, only a word on what to select.
        c.j.lstArquivos->clearSelection();
        QTRY_VERIFY(!c.j.lstArquivos->viewport()->findChild<QLineEdit*>());
        c.caixas.Perguntas.clear();
        QVERIFY(!editar());
        QCOMPARE(c.caixas.Perguntas.size(), size_t(1));
        QCOMPARE(c.caixas.Perguntas[0].Tipo, QString("ShowMessage"));
    }

    // ---------------------------------------------------------------------------------------
    void excluir() {
        auto d = std::make_unique<TDiscoJanela>(std::vector<std::string>{"+DADOS"});
        for (const char* n : {"f1", "f2", "f3", "f4"}) d->Arquivo(d->Raiz(0), n, BytesAleatorios(30000, 1));
        TCena c(std::move(d));
        Selecionar(c.j, {"+DADOS"});
        // No selected row: no question, only a word on what to select.
        c.j.actExcluir->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(1));
        QCOMPARE(c.caixas.Perguntas[0].Tipo, QString("ShowMessage"));
        c.caixas.Perguntas.clear();

        SelecionarLinhas(c.j, {"f1", "f2", "f4"});
        c.j.actExcluir->trigger(); // No, the default
        QCOMPARE(c.caixas.Perguntas.size(), size_t(1));
        const TPergunta& q = c.caixas.Perguntas[0];
        QCOMPARE(q.Tipo, QString("CaixaMensagem"));
        QCOMPARE(q.Texto, QString("Confirm deletion of selected file(s)?             "));
        QCOMPARE(q.Titulo, QString("Delete file(s)    "));
        QCOMPARE(q.Estilo, 0x124u);
        QCOMPARE(Linhas(c.j), (QStringList{"f1", "f2", "f3", "f4"}));
        ConferirComODisco(c.j, c.imagem);

        const QString legenda = c.j.treeParticao->topLevelItem(0)->text(0);
        c.caixas.Respostas.push_back(IDYES);
        c.j.actExcluir->trigger();
        QCOMPARE(Linhas(c.j), QStringList{"f3"});
        ConferirComODisco(c.j, c.imagem);
        QVERIFY(c.j.treeParticao->topLevelItem(0)->text(0) != legenda);
        QCOMPARE(c.j.treeParticao->topLevelItem(0)->text(0), c.Legenda(0));
        QVERIFY(c.erros.Textos.empty());
    }

    // ---------------------------------------------------------------------------------------
    void novaPasta() {
        TCena c;
        // No node selected: no input box, only a word on what to select.
        c.j.actNovaPasta->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(1));
        QCOMPARE(c.caixas.Perguntas[0].Tipo, QString("ShowMessage"));
        c.caixas.Perguntas.clear();

        QTreeWidgetItem* dados = Selecionar(c.j, {"+DADOS"});
        QVERIFY(!dados->isExpanded());
        c.caixas.Textos.push_back(" \t NOVA  ");
        c.j.actNovaPasta->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(1));
        QCOMPARE(c.caixas.Perguntas[0].Tipo, QString("InputBox"));
        QCOMPARE(c.caixas.Perguntas[0].Titulo, QString("New folder"));
        QCOMPARE(c.caixas.Perguntas[0].Texto, QString("Type in name for new folder:      "));
        // The new folder shows at once, its parent node opened.
        QCOMPARE(Filhos(dados), (QStringList{"A", "B", "NOVA"}));
        QVERIFY(dados->isExpanded());
        ConferirComODisco(c.j, c.imagem);
        QCOMPARE(dados->text(0), c.Legenda(0));

        // Under a folder node whose children were built at its first selection.
        QTreeWidgetItem* a = Selecionar(c.j, {"+DADOS", "A"});
        c.caixas.Textos.push_back(QString::fromUtf8("Sub é"));
        c.j.actNovaPasta->trigger();
        QCOMPARE(Filhos(a), (QStringList{"A1", QString::fromUtf8("Sub é")}));
        QVERIFY(a->isExpanded());
        ConferirComODisco(c.j, c.imagem);
        // A folder's first sub-folder: the node had no expand mark until now.
        QTreeWidgetItem* b = Selecionar(c.j, {"+DADOS", "B"});
        QVERIFY(!b->isExpanded());
        c.caixas.Textos.push_back("C");
        c.j.actNovaPasta->trigger();
        QCOMPARE(Filhos(b), QStringList{"C"});
        QVERIFY(b->isExpanded());
        QVERIFY(c.j.treeParticao->visualItemRect(b->child(0)).isValid());
        Selecionar(c.j, {"+DADOS", "A", QString::fromUtf8("Sub é")});
        QCOMPARE(Linhas(c.j), QStringList());
        Selecionar(c.j, {"+DADOS", "A"});
        QCOMPARE(Filhos(a), (QStringList{"A1", QString::fromUtf8("Sub é")}));

        // Blanks only, nothing typed, a character the disk cannot keep: nothing is made.
        c.caixas.Perguntas.clear();
        c.caixas.Textos = {" \t ", "", QString::fromUtf8("名前")};
        for (int i = 0; i < 3; ++i) c.j.actNovaPasta->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(4));
        QCOMPARE(c.caixas.Perguntas[3].Titulo, QString("ERRO"));
        QCOMPARE(Filhos(a), (QStringList{"A1", QString::fromUtf8("Sub é")}));
        ConferirComODisco(c.j, c.imagem);
        QVERIFY(c.erros.Textos.empty());
    }

    // A new record goes where the folder has room, here in its first sector, ahead of a
    // file: the node is still the new folder's.
    void novaPastaNoMeioDaPasta() {
        auto d = std::make_unique<TDiscoJanela>(std::vector<std::string>{"+DADOS"});
        for (char n : {'1', '2', '3'}) d->Arquivo(d->Raiz(0), std::string(200, n), BytesAleatorios(10, 1));
        TCena c(std::move(d));
        QTreeWidgetItem* dados = Selecionar(c.j, {"+DADOS"});
        c.caixas.Textos.push_back("N");
        c.j.actNovaPasta->trigger();
        const auto& entradas = c.j.PastaAtual()->Entradas;
        QVERIFY(entradas.back()->Nome != "N");
        QCOMPARE(Filhos(dados), QStringList{"N"});
        ConferirComODisco(c.j, c.imagem);
        QVERIFY(c.erros.Textos.empty());
    }

    // A folder that gets no zones is reported, and nothing shows.
    void novaPastaSemEspaco() {
        TPastaDrives drives;
        TRegistroErros erros;
        TDiscoPFS disco(SETORES_128MIB);
        disco.Cheio(0);
        disco.hdd.Fechar();
        TfrmPrincipal j;
        TDialogosGravados caixas;
        j.Dialogos = caixas.Ganchos();
        MontarImagem(j, caixas, disco.img->Caminho());
        QTreeWidgetItem* p = Selecionar(j, {"+P"});
        caixas.Textos.push_back("NOVA");
        j.actNovaPasta->trigger();
        QVERIFY(!erros.Textos.empty());
        QVERIFY2(QString::fromStdString(erros.Textos.back()).contains("NOVA"), erros.Textos.back().c_str());
        QCOMPARE(Filhos(p), QStringList());
        ConferirComODisco(j, disco.img->Caminho());
    }

    // A partition whose PFS did not mount takes no file command, and says why.
    void particaoSemPFS() {
        TCena c;
        Selecionar(c.j, {"+CRU"});
        c.j.actNovaPasta->trigger();
        c.j.actNovoArquivo->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(2));
        for (const TPergunta& q : c.caixas.Perguntas) {
            QCOMPARE(q.Tipo, QString("CaixaMensagem"));
            QCOMPARE(q.Titulo, QString("ERRO"));
            QVERIFY2(q.Texto.startsWith(QString::fromStdString(c.j.HDD->Particao(2)->ErroMontagem)) &&
                         q.Texto.contains(QString::fromUtf8("A partição +CRU")) &&
                         q.Texto.endsWith(QString::fromUtf8("; ela pode ser formatada.")),
                     qPrintable(q.Texto));
        }
        QCOMPARE(c.j.Cx_Abrir.Filter, QString("Arquivos .Bin|*.bin|All  |*.*"));
        QCOMPARE(Filhos(No(c.j, {"+CRU"})), QStringList());
    }

    // A truncated image: its partition's PFS lies past the image's end, so it did not mount,
    // and formatting would refuse it too. The box says why instead of offering formatting.
    void particaoQueNemSePodeFormatar() {
        TPastaDrives drives;
        TRegistroErros erros;
        TCadeia cadeia;
        cadeia.Mestre(2048).Particao("+DATA", SETORES_128MIB);
        TImagem img(2048 * 512 + (2 << 20));
        cadeia.Gravar(img);
        TfrmPrincipal j;
        TDialogosGravados caixas;
        j.Dialogos = caixas.Ganchos();
        MontarImagem(j, caixas, img.Caminho());
        Selecionar(j, {"+DATA"});
        caixas.Perguntas.clear();
        j.actNovaPasta->trigger();
        QCOMPARE(caixas.Perguntas.size(), size_t(1));
        const QString texto = caixas.Perguntas[0].Texto;
        QVERIFY2(texto.endsWith(QString::fromUtf8(". A partição +DATA não pode ser formatada: ela termina além do fim "
                                                  "do disco.")),
                 qPrintable(texto));
        QVERIFY2(!texto.contains(QString::fromUtf8("ela pode ser formatada")), qPrintable(texto));
        // The model's refusal is the same text.
        erros.Textos.clear();
        j.HDD->Particao(0)->Formatar();
        QCOMPARE(erros.Textos,
                 std::vector<std::string>{"A partição +DATA não pode ser formatada: ela termina além do fim do disco."});
    }

    // ---------------------------------------------------------------------------------------
    void adicionarArquivos() {
        TCena c;
        // No node selected: no file dialog, only a word on what to select; the filter stays.
        c.j.actNovoArquivo->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(1));
        QCOMPARE(c.caixas.Perguntas[0].Tipo, QString("ShowMessage"));
        c.caixas.Perguntas.clear();
        QCOMPARE(c.j.Cx_Abrir.Filter, QString("Arquivos .Bin|*.bin|All  |*.*"));

        // Cancelled: nothing added, but the filter is gone for good. The dialog opens in the
        // folder the PC panes show, with no file chosen.
        QTreeWidgetItem* dados = Selecionar(c.j, {"+DADOS"});
        c.MostrarPastaNoPC(c.PastaPC());
        c.j.actNovoArquivo->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(1));
        QCOMPARE(c.caixas.Perguntas[0].Titulo, QString("Open File(s)"));
        QCOMPARE(c.caixas.Perguntas[0].Texto, QString());
        QCOMPARE(c.caixas.Perguntas[0].Pasta, c.PastaPC());
        QCOMPARE(c.caixas.Perguntas[0].Arquivo, QString());
        QCOMPARE(Linhas(c.j), (QStringList{"r1.txt", "r2.bin"}));
        const QString pc = QString::fromStdString(c.pc.Caminho());
        c.MostrarPastaNoPC(pc);
        c.caixas.Perguntas.clear();
        c.j.actNovoArquivo->trigger();
        QCOMPARE(c.caixas.Perguntas.at(0).Pasta, pc);
        c.caixas.Perguntas.clear();

        const QString legenda = dados->text(0);
        QSignalSpy passos(c.j.Prog, &TGauge::ProgressoMudou);
        c.caixas.Arquivos.push_back(QStringList{c.ArquivoPC("vazio.bin", 0), c.ArquivoPC("cem.bin", 102400),
                                                c.ArquivoPC("três é.bin", 3 << 20)});
        c.j.actNovoArquivo->trigger();
        QCOMPARE(Linhas(c.j), (QStringList{"r1.txt", "r2.bin", "vazio.bin", "cem.bin", QString::fromUtf8("três é.bin")}));
        ConferirComODisco(c.j, c.imagem);
        QCOMPARE(dados->text(0), c.Legenda(0));
        QVERIFY(dados->text(0) != legenda);
        // Maxima in sectors; each file's gauge stops at its maximum.
        QList<int> maximos;
        for (auto [pos, max] : Passos(passos))
            if (maximos.isEmpty() || maximos.back() != max) maximos << max;
        QCOMPARE(maximos, (QList<int>{0, 200, 6144}));
        QVERIFY(Passos(passos).contains(qMakePair(200, 200)));
        QVERIFY(Passos(passos).contains(qMakePair(6144, 6144)));
        QVERIFY(!c.j.Prog->isVisibleTo(&c.j));
        QCOMPARE(c.j.Prog->Progress(), 0);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(c.erros.Textos.empty());

        // The image mount offers no filter from now on.
        c.j.actDesmontarHD->trigger();
        c.caixas.Perguntas.clear();
        MontarImagem(c.j, c.caixas, c.imagem);
        QCOMPARE(c.caixas.Perguntas[0].Texto, QString());
    }

    // Files the model refuses (no room on the disk, a name the disk cannot keep, a name the
    // folder already lists): the model's box, then the window's, then the next file.
    void adicionarRecusados() {
        TCena c;
        Selecionar(c.j, {"+DADOS"});
        const QString grande = QString::fromStdString(c.pc.Arquivo("grande.bin"));
        {
            TImagem esparso(grande.toStdString(), int64_t{200} << 20);
        }
        c.caixas.Arquivos.push_back(QStringList{c.ArquivoPC("p1", 1000), grande, c.ArquivoPC("名前.bin", 10),
                                                c.ArquivoPC("r1.txt", 10), c.ArquivoPC("p4", 1000)});
        c.j.actNovoArquivo->trigger();
        QCOMPARE(c.erros.Textos.size(), size_t(3));
        QVERIFY2(c.erros.Textos[2].find("r1.txt") != std::string::npos &&
                     c.erros.Textos[2].find("já tem uma entrada") != std::string::npos,
                 c.erros.Textos[2].c_str());
        QCOMPARE(c.caixas.Perguntas.size(), size_t(4));
        for (size_t i : {1, 2, 3}) {
            QCOMPARE(c.caixas.Perguntas[i].Tipo, QString("ShowMessage"));
            QCOMPARE(c.caixas.Perguntas[i].Texto, QString::fromUtf8("Falha na cópia do(s) arquivo(s)!"));
        }
        QCOMPARE(Linhas(c.j), (QStringList{"r1.txt", "r2.bin", "p1", "p4"}));
        ConferirComODisco(c.j, c.imagem);
    }

    // An error ends the loop in the "ERRO" box: a file of 2 GiB, a file gone since the dialog,
    // a FIFO (opened without waiting for a writer).
    void adicionarComErro_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("2 GiB") << "2GiB";
        QTest::newRow("gone") << "sumiu";
        QTest::newRow("FIFO") << "fifo";
    }
    void adicionarComErro() {
        QFETCH(QString, caso);
        TCena c;
        QTreeWidgetItem* dados = Selecionar(c.j, {"+DADOS"});
        QString segundo = QString::fromStdString(c.pc.Arquivo("segundo.bin"));
        if (caso == "2GiB") TImagem esparso(segundo.toStdString(), int64_t{1} << 31);
        if (caso == "fifo") QCOMPARE(::mkfifo(segundo.toStdString().c_str(), 0600), 0);
        c.caixas.Arquivos.push_back(QStringList{c.ArquivoPC("p1", 1000), segundo, c.ArquivoPC("p3", 1000)});
        c.j.actNovoArquivo->trigger();
        QCOMPARE(c.caixas.Perguntas.size(), size_t(2));
        const TPergunta& q = c.caixas.Perguntas[1];
        QCOMPARE(q.Tipo, QString("CaixaMensagem"));
        QCOMPARE(q.Titulo, QString("ERRO"));
        QCOMPARE(q.Estilo, MB_ICONERROR);
        QVERIFY2(q.Texto.contains(segundo) && q.Texto.contains(caso == "2GiB" ? "2 GiB" : "abrir"), qPrintable(q.Texto));
        if (caso == "fifo")
            QCOMPARE(q.Texto, "Não foi possível abrir o arquivo " + segundo + ": é um FIFO, não um arquivo comum.");
        // The first stays added, the third is not tried; everything is restored.
        QCOMPARE(Linhas(c.j), (QStringList{"r1.txt", "r2.bin", "p1"}));
        ConferirComODisco(c.j, c.imagem);
        QCOMPARE(dados->text(0), c.Legenda(0));
        QVERIFY(!c.j.Prog->isVisibleTo(&c.j));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(c.erros.Textos.empty());
    }

    // ---------------------------------------------------------------------------------------
    // While a transfer runs nothing else may reach the disk; the PC panes stay usable.
    void duranteUmaTransferencia_data() {
        QTest::addColumn<bool>("copiar");
        QTest::newRow("adding") << false;
        QTest::newRow("copying out") << true;
    }
    void duranteUmaTransferencia() {
        QFETCH(bool, copiar);
        TCena c(DiscoParaCopiar());
        Selecionar(c.j, {"+DADOS"});
        c.MostrarPastaNoPC(c.PastaPC());
        const auto antes = Entradas(c.j);
        QMap<QString, bool> durante;
        bool cursorDeEspera = false, gauge = false, aceitouArraste = true;
        size_t perguntas = 0;
        QTimer::singleShot(0, &c.j, [&] {
            durante = Entradas(c.j);
            cursorDeEspera = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            gauge = c.j.Prog->isVisibleTo(&c.j);
            perguntas = c.caixas.Perguntas.size();
            // Direct calls change nothing either.
            c.j.actMontarHDExecute();
            c.j.actDesmontarHDExecute();
            c.j.actExcluirExecute();
            c.j.actNovaPastaExecute();
            c.j.actNovoArquivoExecute();
            c.j.actCopiarParaExecute();
            c.j.treeParticao->setCurrentItem(No(c.j, {"+DADOS", "A"}));
            c.j.ShellListView1DragOver(c.j.ShellListView1, c.j.lstArquivos, 0, 0, dsDragMove, aceitouArraste);
        });
        QSignalSpy passos(c.j.Prog, &TGauge::ProgressoMudou);
        // Runs whenever pending messages are let through.
        int rodadas = 0;
        QTimer sempre;
        connect(&sempre, &QTimer::timeout, [&rodadas] { ++rodadas; });
        sempre.start(0);
        QElapsedTimer tempo;
        tempo.start();
        if (copiar) {
            SelecionarLinhas(c.j, {"quatro.bin"});
            c.caixas.Pastas.push_back(c.PastaPC());
            c.j.actCopiarPara->trigger();
            QCOMPARE(LerArquivoPC(c.destino.Arquivo("quatro.bin")), BytesAleatorios(4 << 20, 4));
        } else {
            c.caixas.Arquivos.push_back(QStringList{c.ArquivoPC("novo.bin", 4 << 20)});
            c.j.actNovoArquivo->trigger();
            QVERIFY(Linhas(c.j).contains("novo.bin"));
        }
        sempre.stop();
        const qint64 ms = tempo.elapsed();
        // The selection made meanwhile was not acted on.
        QVERIFY(Linhas(c.j).contains("grande.bin"));
        Selecionar(c.j, {"+DADOS"});
        ConferirComODisco(c.j, c.imagem);
        QVERIFY(!durante.isEmpty());
        for (const QString& a : kAcoesDeDisco) QVERIFY2(!durante[a], qPrintable(a));
        for (const char* w : {"cmbDiscos", "treeParticao", "lstArquivos.editar", "lstArquivos.arrastar"})
            QVERIFY2(!durante[w], w);
        for (const char* w : {"actSair", "ShellTreeView1", "ShellListView1"}) QVERIFY2(durante[w], w);
        QVERIFY(cursorDeEspera);
        QVERIFY(gauge);
        QVERIFY(!aceitouArraste);
        QCOMPARE(c.caixas.Perguntas.size(), perguntas);
        QVERIFY(c.j.HDD);
        // Restored afterwards.
        QCOMPARE(Entradas(c.j), antes);
        // Every piece stepped the gauge; the window's messages ran once at the start and then
        // at most once every few tens of milliseconds, however long the transfer took.
        QVERIFY(passos.size() >= 512);
        QVERIFY2(rodadas >= 1 && rodadas <= ms / 25 + 2,
                 qPrintable(QString("%1 rounds in %2 ms").arg(rodadas).arg(ms)));
    }

    // Closing the window during a transfer stops it between two pieces: nothing half-done
    // stays on the disk or the PC, the disk is closed and the window closes.
    void fecharDuranteUmaTransferencia_data() {
        QTest::addColumn<bool>("copiar");
        QTest::newRow("adding") << false;
        QTest::newRow("copying out") << true;
    }
    void fecharDuranteUmaTransferencia() {
        QFETCH(bool, copiar);
        TContadorDispositivos contador;
        TCena c(DiscoParaCopiar());
        c.j.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c.j));
        Selecionar(c.j, {"+DADOS"});
        const QStringList linhas = Linhas(c.j);
        QTimer::singleShot(0, &c.j, [&] { c.j.close(); });
        if (copiar) {
            SelecionarLinhas(c.j, {"quatro.bin"});
            c.caixas.Pastas.push_back(c.PastaPC());
            c.j.actCopiarPara->trigger();
        } else {
            c.caixas.Arquivos.push_back(QStringList{c.ArquivoPC("novo.bin", 4 << 20)});
            c.j.actNovoArquivo->trigger();
        }
        QVERIFY(!c.j.isVisible());
        QVERIFY(!c.j.HDD);
        QCOMPARE(contador.Fechados, contador.Abertos);
        QCOMPARE(ArquivosNaPasta(c.destino.Caminho()), QStringList());
        QCOMPARE(LerDoDisco(c.imagem, {"+DADOS"}).Arquivos.size(), linhas.size());
        QCOMPARE(Defeitos(c.imagem), QStringList());
        QVERIFY(c.caixas.Perguntas.size() == 1);
        QVERIFY(c.erros.Textos.empty());
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TesteComandosArquivo)
#include "test_comandos.moc"
