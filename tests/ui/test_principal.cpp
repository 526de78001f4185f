// The main window's frame: caption, drive chooser, actions and their entries, closing.
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "ApoioJanelas.h"
#include "DiscoJanela.h"
#include "Fixtures.h"
#include "Imagens.h"
#include "formPrincipal.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {
// 64 bits wide, so that products such as 80 * GiB do not overflow an int.
constexpr int64_t GiB = int64_t(1) << 30;

// One line of an entry list: caption, the action it stands for, its picture; "-" a separator.
struct TItem {
    // Texto is compared to the last blank and dot. An empty Acao marks an entry without a command,
    // and Imagem is an index into img16().
    QString Texto;
    QString Acao;
    int Imagem;
};
const TItem kSeparador{"-", "", -1};

// Checks an entry list in order against the expected one. Menus are compared by text; with
// textoIcone the comparison uses iconText, the caption a tool button shows. The size is checked
// first, and a mismatch returns before an index can run past the end.
void CompararEntradas(const QList<QAction*>& entradas, const std::vector<TItem>& esperado, bool textoIcone = false) {
    QCOMPARE(entradas.size(), qsizetype(esperado.size()));
    for (size_t i = 0; i < esperado.size(); ++i) {
        QAction* e = entradas[qsizetype(i)];
        const TItem& x = esperado[i];
        // Position and caption, such as "3: &Delete ", so that a failure in a long table names its
        // entry.
        const QByteArray onde = QByteArray::number(qsizetype(i)) + ": " + x.Texto.toUtf8();
        if (x.Texto == "-") {
            QVERIFY2(e->isSeparator(), onde);
            continue;
        }
        QVERIFY2(!e->isSeparator(), onde);
        QCOMPARE(textoIcone ? e->iconText() : e->text(), x.Texto);
        // The entry stores the name of its action in the dynamic property "Action". An entry
        // without one gives an empty string, equal to the "" in the table.
        QCOMPARE(e->property("Action").toString(), x.Acao);
        QVERIFY2(!e->icon().isNull(), onde);
        // QIcon has no comparison of its own, so both pictures are drawn at 16 pixels and compared
        // as images.
        QCOMPARE(e->icon().pixmap(16).toImage(), img16().Icone(x.Imagem).pixmap(16).toImage());
    }
}

// The enabled state of every action, by name.
std::map<QString, bool> Estados(TfrmPrincipal& j) {
    // The prefix "act" keeps out the menu, toolbar and popup entries, which are QAction objects
    // too. The chooser is added by hand, so two maps can be compared as one whole state.
    std::map<QString, bool> m;
    for (QAction* a : j.findChildren<QAction*>())
        if (a->objectName().startsWith("act")) m[a->objectName()] = a->isEnabled();
    m["cmbDiscos"] = j.cmbDiscos->isEnabled();
    return m;
}

// Enabled while a disk is mounted. actFormatarHD is not among them, because it is expected to be
// disabled with a disk as well as without one.
const QStringList kComandosDeDisco = {"actDesmontarHD",      "actCopiarPara",       "actRenomear",
                                      "actExcluir",          "actNovaPasta",        "actNovoArquivo",
                                      "actFormatarParticao", "actRenomearParticao", "actCriaNovaParticao"};

} // namespace

// Each slot creates a TPastaDrives before its window, so the chooser lists the drives the test has
// added. Most slots look at a window that is never shown; those that depend on visibility call
// show themselves.
class TesteJanelaPrincipal : public QObject {
    Q_OBJECT

    // A disk held by the window as a mount would leave it.
    static void DarDisco(TfrmPrincipal& j, const std::string& caminho) {
        // The disk goes straight into the window, which owns it from here on. The mount itself is
        // skipped, so tree and actions stay as they were.
        j.HDD = std::make_unique<THDD>();
        QVERIFY(j.HDD->Abrir(caminho));
    }

private slots:
    void legendaComAVersao() {
        TPastaDrives drives;
        TfrmPrincipal j;
        // The whole caption is compared, version and blanks included, so a change of version has
        // to be made here too.
        QCOMPARE(j.windowTitle(), QString(":: Tessarine English Translation   - (0.7.0.26b)"));
    }

    void seletorSemDrives() {
        TPastaDrives drives;
        TfrmPrincipal j;
        // Without drives the line for opening a file is still there and is the current one, so a
        // mount asks for an image at once.
        QCOMPARE(j.cmbDiscos->count(), 1);
        QCOMPARE(j.cmbDiscos->itemText(0), QString("Open file...    "));
        QCOMPARE(j.cmbDiscos->currentIndex(), 0);
        QVERIFY(!j.cmbDiscos->isEditable());
    }

    void seletorComDrivesZeroEDois() {
        TPastaDrives drives;
        TSeparadoresFixos sep(".", ",");
        drives.Adicionar(0, 4 * GiB);
        // 80.5 GiB is expected as 81GB: sizes are rounded to whole units with the half going up.
        // Cutting off the fraction, or rounding a half to the even number, would give 80.
        drives.Adicionar(2, 80 * GiB + GiB / 2);
        TfrmPrincipal j;
        QStringList linhas;
        for (int i = 0; i < j.cmbDiscos->count(); ++i) linhas << j.cmbDiscos->itemText(i);
        // Number 1 is missing, so the caption has to use the drive's number and not its row: HDD 2
        // stands in row 1. The line for opening a file comes last.
        QCOMPARE(linhas, (QStringList{"HDD 0 - (4GB)", "HDD 2 - (81GB)", "Open file...    "}));
        QCOMPARE(j.cmbDiscos->currentIndex(), 0);
    }

    void estadoInicial() {
        TPastaDrives drives;
        TfrmPrincipal j;
        auto e = Estados(j);
        QVERIFY(e["cmbDiscos"]);
        QVERIFY(e["actMontarHD"]);
        QVERIFY(e["actSair"]);
        QVERIFY(!e["actFormatarHD"]);
        for (const QString& a : kComandosDeDisco) QVERIFY2(!e[a], qPrintable(a));
        // The window has not been shown, so isVisible would be false whatever the bar's own state.
        // isVisibleTo asks whether it would appear together with the window.
        QVERIFY(!j.Prog->isVisibleTo(&j));
        QCOMPARE(j.Prog->MinValue(), 0);
        QCOMPARE(j.Prog->MaxValue(), 100);
        QCOMPARE(j.treeParticao->topLevelItemCount(), 0);
        QCOMPARE(j.lstArquivos->topLevelItemCount(), 0);
    }

    // Mounted means actMontarHD disabled; the rule derives all the rest from it.
    void regraDeHabilitacao() {
        TPastaDrives drives;
        TfrmPrincipal j;
        const auto inicio = Estados(j);
        // Sets the mounted state by hand, without a disk, and lets AtualizaAcoes work out the
        // rest. The rule therefore reads actMontarHD and not HDD, and a mount has to change that
        // action before it calls the rule.
        j.actMontarHD->setEnabled(false);
        j.AtualizaAcoes();
        auto e = Estados(j);
        QVERIFY(!e["cmbDiscos"]);
        QVERIFY(e["actSair"]);
        QVERIFY(!e["actFormatarHD"]);
        for (const QString& a : kComandosDeDisco) QVERIFY2(e[a], qPrintable(a));
        // Entries follow their actions.
        QVERIFY(j.tbCopiarPara->isEnabled());
        QVERIFY(j.Criarnova1->isEnabled());
        QVERIFY(!j.tbMontarHD->isEnabled());
        QVERIFY(!j.mnuFormatarHD->isEnabled());
        j.actMontarHD->setEnabled(true);
        j.AtualizaAcoes();
        // Comparing whole maps shows that the rule works in both directions and leaves no action
        // in the state of the mounted disk.
        QVERIFY(Estados(j) == inicio);
        QVERIFY(!j.tbCopiarPara->isEnabled());
    }

    void menus() {
        TPastaDrives drives;
        TfrmPrincipal j;
        // Menus in bar order with their entries. "&Remove " has a picture but no action, and
        // "&Tools" opens an empty menu; both are expected that way.
        const std::vector<std::pair<QString, std::vector<TItem>>> esperado = {
            {"&File   ", {{"&Exit", "actSair", 8}}},
            {"&Edit  ",
             {{"&Copy files....", "actCopiarPara", 7},
              {"&Rename  ", "actRenomear", 6},
              kSeparador,
              {"&Delete ", "actExcluir", 5},
              kSeparador,
              {"Create new folder", "actNovaPasta", 4},
              {"&Add new files....", "actNovoArquivo", 9}}},
            {"&HDD",
             {{"&Mount ", "actMontarHD", 13}, {"&Unmount  ", "actDesmontarHD", 14}, kSeparador,
              {"&Format  ", "actFormatarHD", 11}}},
            {"&Partition ",
             {{"&Create new", "actCriaNovaParticao", 12},
              {"&Remove ", "", 10},
              kSeparador,
              {"Rename...", "actRenomearParticao", 6},
              {"&Format  ", "actFormatarParticao", 11}}},
            {"&Tools      ", {}},
        };
        const QList<QAction*> barra = j.ActionMainMenuBar1->actions();
        QCOMPARE(barra.size(), qsizetype(esperado.size()));
        for (size_t i = 0; i < esperado.size(); ++i) {
            QMenu* m = barra[qsizetype(i)]->menu();
            QVERIFY(m);
            QCOMPARE(m->title(), esperado[i].first);
            CompararEntradas(m->actions(), esperado[i].second);
        }
    }

    void barraDeFerramentas() {
        TPastaDrives drives;
        TfrmPrincipal j;
        // The final true selects iconText. Qt derives that text from the caption without its dots
        // when none is set, so captions such as "Add new files...." have to be set explicitly.
        CompararEntradas(j.ActionToolBar1->actions(),
                         {{"&Mount HDD ", "actMontarHD", 13},
                          {"Unmount HDD  ", "actDesmontarHD", 14},
                          kSeparador,
                          {"Add new folder  ", "actNovaPasta", 4},
                          kSeparador,
                          {"Add new files....", "actNovoArquivo", 9},
                          {"Rename  ", "actRenomear", 6},
                          {"Delete ", "actExcluir", 5},
                          {"Copy Files....", "actCopiarPara", 7}},
                         true);
        // Every button shows its picture and its caption, dots and blanks kept.
        QCOMPARE(j.ActionToolBar1->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // The button is a widget the toolbar creates for the action, so it is found through the
        // toolbar and its text is checked separately.
        auto* botao = qobject_cast<QToolButton*>(j.ActionToolBar1->widgetForAction(j.tbNovoArquivo));
        QVERIFY(botao);
        QCOMPARE(botao->text(), QString("Add new files...."));
        // The background picture is tiled behind the buttons.
        QCOMPARE(j.ActionToolBar1->Fundo().size(), QSize(5, 31));
    }

    void menuDaLista() {
        TPastaDrives drives;
        TfrmPrincipal j;
        // With this policy the list only emits a signal on a right click, and the window's own
        // code has to open PopupMenu1.
        QCOMPARE(j.lstArquivos->contextMenuPolicy(), Qt::CustomContextMenu);
        // Both lists run in step with the menu; an empty string marks a separator in each.
        const QStringList nomes = {"Copiarparaapasta1", "Renomear1", "", "Excluir1", "", "Criarnova1",
                                   "Adicionararquivo1"};
        const QStringList acoes = {"actCopiarPara", "actRenomear", "", "actExcluir", "", "actNovaPasta",
                                   "actNovoArquivo"};
        const QList<QAction*> entradas = j.PopupMenu1->actions();
        QCOMPARE(entradas.size(), nomes.size());
        for (qsizetype i = 0; i < entradas.size(); ++i) {
            QAction* e = entradas[i];
            if (nomes[i].isEmpty()) {
                QVERIFY(e->isSeparator());
                continue;
            }
            QCOMPARE(e->objectName(), nomes[i]);
            // Caption and picture are the action's own.
            auto* acao = j.findChild<QAction*>(acoes[i]);
            QVERIFY(acao);
            // Compared with the action and not with a fixed text, so the caption may change in one
            // place and this check still holds.
            QCOMPARE(e->text(), acao->text());
            QCOMPARE(e->icon().pixmap(16).toImage(), acao->icon().pixmap(16).toImage());
        }
    }

    void colunasDaLista() {
        TPastaDrives drives;
        TfrmPrincipal j;
        struct TColuna {
            const char* texto;
            int largura;
            Qt::Alignment alinhamento;
        };
        const TColuna colunas[] = {{"File   ", 230, Qt::AlignLeft},
                                   {"Size   ", 100, Qt::AlignRight},
                                   {"Created  ", 100, Qt::AlignHCenter},
                                   {"Modified     ", 80, Qt::AlignHCenter}};
        QTreeWidgetItem* cab = j.lstArquivos->headerItem();
        QCOMPARE(j.lstArquivos->columnCount(), 4);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(cab->text(c), QString(colunas[c].texto));
            // At least the layout's width; wider where a size or a date needs it.
            QVERIFY(j.lstArquivos->header()->sectionSize(c) >= colunas[c].largura);
            // The header's alignment may also carry a vertical part, so that is masked out before
            // comparing.
            const auto a = Qt::Alignment(cab->textAlignment(c)) & Qt::AlignHorizontal_Mask;
            QCOMPARE(a, colunas[c].alinhamento);
        }
        QCOMPARE(j.lstArquivos->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Sorting and clickable headers are off, so a click on a column title cannot change the
        // order of the rows.
        QVERIFY(!j.lstArquivos->isSortingEnabled());
        QVERIFY(!j.lstArquivos->header()->sectionsClickable());
        QVERIFY(j.lstArquivos->dragEnabled());
        QVERIFY(j.treeParticao->editTriggers() == QAbstractItemView::NoEditTriggers);
        QCOMPARE(j.treeParticao->indentation(), 27);
    }

    void caixaAbrir() {
        TPastaDrives drives;
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        QCOMPARE(j.Cx_Abrir.Title, QString("Open File(s)"));
        QCOMPARE(j.Cx_Abrir.Filter, QString("Arquivos .Bin|*.bin|All  |*.*"));
        // The filter alternates caption and pattern, divided by "|". Each pair becomes "caption
        // (pattern)"; the caption "All  " keeps its two blanks, which makes three before the
        // bracket.
        QCOMPARE(FiltrosDialogo(j.Cx_Abrir.Filter), (QStringList{"Arquivos .Bin (*.bin)", "All   (*.*)"}));
        QVERIFY(FiltrosDialogo("").isEmpty());

        // No answer is queued, so the dialog counts as cancelled and Execute returns false. The
        // question is recorded all the same, which is why two are counted below.
        QVERIFY(!j.Cx_Abrir.Execute(j.Dialogos, &j));
        d.Arquivos.push_back(QStringList{"/x/a.bin", "/x/b.bin"});
        QVERIFY(j.Cx_Abrir.Execute(j.Dialogos, &j));
        // FileName is the first of the chosen files; Files holds them all.
        QCOMPARE(j.Cx_Abrir.FileName, QString("/x/a.bin"));
        QCOMPARE(j.Cx_Abrir.Files.size(), 2);
        QCOMPARE(d.Perguntas.size(), size_t(2));
        QCOMPARE(d.Perguntas[0].Titulo, QString("Open File(s)"));
        QCOMPARE(d.Perguntas[0].Texto, j.Cx_Abrir.Filter);
    }

    // An entry runs its action; a disabled action, or the entries with no command, do nothing.
    void entradasExecutamSuasAcoes() {
        TPastaDrives drives;
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        // The spies watch the actions, not the entries, so a count of 2 shows that the toolbar
        // entry and the menu entry reach the same action.
        QSignalSpy montar(j.actMontarHD, &QAction::triggered);
        QSignalSpy formatarHD(j.actFormatarHD, &QAction::triggered);
        j.tbMontarHD->trigger();
        j.mnuMontarHD->trigger();
        QCOMPARE(montar.count(), 2);
        // Each mount asked for an image (the chooser's only line) and was cancelled.
        QCOMPARE(d.Perguntas.size(), size_t(2));
        for (const TPergunta& p : d.Perguntas) QCOMPARE(p.Tipo, QString("AbrirArquivos"));
        d.Perguntas.clear();

        const auto antes = Estados(j);
        // The window has to be visible here, or the later check that neither entry closed it would
        // say nothing.
        j.show();
        j.mnuFormatarHD->trigger();
        j.mnuRemoverParticao->trigger();
        QCOMPARE(formatarHD.count(), 0);
        QVERIFY(Estados(j) == antes);
        QVERIFY(j.isVisible());
        QVERIFY(d.Perguntas.empty());
    }

    void sairFechaAJanelaEODisco() {
        TPastaDrives drives;
        TImagem img(64 * 1024 * 1024);
        TCadeia cadeia;
        cadeia.Mestre(16384).Particao("+DADOS", 65536);
        cadeia.Gravar(img);
        TContadorDispositivos contador;
        // On the heap, so that closing and destroying the window are two separate moments and the
        // device can be checked after each.
        auto* j = new TfrmPrincipal;
        DarDisco(*j, img.Caminho());
        QCOMPARE(contador.Abertos, 1);
        j->show();
        // Closing the main window ends the message loop.
        QTimer::singleShot(0, j->actSair, &QAction::trigger);
        QTimer guarda;
        guarda.setSingleShot(true);
        // If closing does not end the loop, it leaves after ten seconds with 99, and the
        // comparison with 0 fails instead of hanging the run.
        connect(&guarda, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guarda.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!j->isVisible());
        // Closing hides the window but keeps the disk open. The device is closed when the window
        // is deleted and HDD goes with it.
        QCOMPARE(contador.Fechados, 0);
        delete j;
        QCOMPARE(contador.Fechados, 1);
    }

    // The PC panes: folders in the tree, the chosen folder's files in the list, by name.
    void paineisDoPC() {
        TPastaDrives drives;
        TPastaTemp pasta;
        QDir raiz(QString::fromStdString(pasta.Caminho()));
        raiz.mkdir("sub");
        // The mixed case matters: a.txt, B.dat, c.bin is an order that ignores case, while plain
        // character order would put B.dat first.
        for (const char* n : {"c.bin", "a.txt", "B.dat"}) EscreverArquivoPC(pasta.Arquivo(n), std::vector<uint8_t>{1});
        TfrmPrincipal j;
        auto* pastas = qobject_cast<QFileSystemModel*>(j.ShellTreeView1->model());
        auto* lista = qobject_cast<TArquivosPC*>(j.ShellListView1->model());
        QVERIFY(pastas && lista);
        // The list view works on a proxy, so its indexes must go through mapToSource before the
        // file system model behind it can use them.
        QFileSystemModel* arquivos = lista->Fonte();
        // Both models must watch the disk, or the changes made at the end of this test would not
        // show.
        QVERIFY(!(pastas->options() & QFileSystemModel::DontWatchForChanges));
        QVERIFY(!(arquivos->options() & QFileSystemModel::DontWatchForChanges));

        const QModelIndex noArvore = pastas->index(raiz.path());
        j.ShellTreeView1->setCurrentIndex(noArvore);
        // The model reads a folder lazily and in the background, so the rows are requested here
        // and then waited for. One row is expected: the tree leaves the three files out.
        pastas->fetchMore(noArvore);
        QTRY_COMPARE(pastas->rowCount(noArvore), 1);
        QCOMPARE(pastas->index(0, 0, noArvore).data().toString(), QString("sub"));

        const QModelIndex naLista = j.ShellListView1->rootIndex();
        QCOMPARE(arquivos->filePath(lista->mapToSource(naLista)), raiz.path());
        // Rows arrive from a background reader and are sorted once they are all in.
        auto nomes = [&] {
            QStringList n;
            // Fetched again on each call, because rows and indexes may change while QTRY_COMPARE
            // keeps trying.
            const QModelIndex pai = j.ShellListView1->rootIndex();
            for (int r = 0; r < lista->rowCount(pai); ++r) n << lista->index(r, 0, pai).data().toString();
            return n;
        };
        QTRY_COMPARE(nomes(), (QStringList{"a.txt", "B.dat", "c.bin"}));

        // Files and folders that appear or go show without the folder being chosen again.
        EscreverArquivoPC(pasta.Arquivo("d.txt"), std::vector<uint8_t>{2});
        raiz.mkdir("novo");
        QTRY_COMPARE(nomes(), (QStringList{"a.txt", "B.dat", "c.bin", "d.txt"}));
        QTRY_COMPARE(pastas->rowCount(noArvore), 2);
        QVERIFY(raiz.remove("c.bin"));
        QTRY_COMPARE(nomes(), (QStringList{"a.txt", "B.dat", "d.txt"}));
    }

    // The PC list holds files only, whatever folder the tree shows: also one on the way to the
    // working folder, or to a folder shown before.
    void listaDoPCSoArquivos() {
        TPastaDrives drives;
        TPastaTemp pasta;
        QDir raiz(QString::fromStdString(pasta.Caminho()));
        QVERIFY(raiz.mkpath("a/b/c") && raiz.mkdir("d"));
        for (const char* n : {"f0.txt", "a/f1.txt", "a/b/f2.txt", "d/f3.txt"})
            EscreverArquivoPC(pasta.Arquivo(n), std::vector<uint8_t>{1});
        const QString trabalho = QDir::currentPath();
        // The working folder is moved before the window is built, so the first folders shown lie
        // on the way down to it.
        QVERIFY(QDir::setCurrent(raiz.filePath("a/b/c")));
        struct TVolta {
            QString p;
            // Restores the working folder even when a failed check returns early. Being declared
            // after pasta, it runs before the temporary folder is destroyed.
            ~TVolta() { QDir::setCurrent(p); }
        } volta{trabalho};

        TfrmPrincipal j;
        auto* pastas = qobject_cast<QFileSystemModel*>(j.ShellTreeView1->model());
        QVERIFY(pastas);
        auto nomes = [&] {
            QStringList n;
            const QAbstractItemModel* m = j.ShellListView1->model();
            const QModelIndex r = j.ShellListView1->rootIndex();
            for (int i = 0; i < m->rowCount(r); ++i) n << m->index(i, 0, r).data().toString();
            return n;
        };
        // The order is part of the test: a and the root come back after deeper folders were shown,
        // when their sub-folders are already known to the model. a/b/c holds no files, so its list
        // is empty.
        const std::pair<const char*, QStringList> casos[] = {
            {"", {"f0.txt"}},  {"a", {"f1.txt"}},   {"a/b", {"f2.txt"}}, {"a/b/c", {}},
            {"a", {"f1.txt"}}, {"d", {"f3.txt"}},   {"", {"f0.txt"}},
        };
        for (const auto& [onde, esperado] : casos) {
            const QString caminho = QDir::cleanPath(raiz.filePath(onde));
            j.ShellTreeView1->setCurrentIndex(pastas->index(caminho));
            // The folder change is waited for first; until it has arrived the list may still hold
            // the previous folder's files.
            QTRY_COMPARE(j.PastaDoPC(), caminho);
            QTRY_COMPARE(nomes(), esperado);
        }
    }
};

QTEST_MAIN(TesteJanelaPrincipal)
#include "test_principal.moc"
