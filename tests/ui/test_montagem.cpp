// Mounting, browsing and unmounting, on fixture images through the real window.
#include <filesystem>

#include <QtTest>

#include "DiscoJanela.h"
#include "DiscoMontado.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {
// ConferirMontado looks these names up with findChild and uses the result at once, so each must be
// the object name of an existing action. Mounting enables all nine together and unmounting
// disables them.
const QStringList kComandosDeDisco = {"actDesmontarHD",      "actCopiarPara",       "actRenomear",
                                      "actExcluir",          "actNovaPasta",        "actNovoArquivo",
                                      "actFormatarParticao", "actRenomearParticao", "actCriaNovaParticao"};

// Expects one of two whole states: mounted means the mount action and the drive chooser are off
// and the disk commands are on, unmounted is the exact reverse. A failed check here marks the
// running test as failed but returns from this helper alone, so the caller goes on to its next
// line.
void ConferirMontado(TfrmPrincipal& j, bool montado) {
    QCOMPARE(j.actMontarHD->isEnabled(), !montado);
    QCOMPARE(j.cmbDiscos->isEnabled(), !montado);
    for (const QString& a : kComandosDeDisco) QVERIFY2(j.findChild<QAction*>(a)->isEnabled() == montado, qPrintable(a));
}

// The caption a fresh read gives a partition.
QString Legenda(const std::string& imagem, int i) {
    // A second THDD on the same image keeps the expected text independent of what the window holds
    // in memory. An image that does not open gives an empty string, which matches no caption. The
    // result of Montar is not checked: a partition without a PFS has a caption too.
    THDD hdd;
    if (!AbrirParaInspecao(hdd, imagem)) return {};
    TParticao* p = hdd.Particao(i);
    p->Montar();
    return Nome(p->Nome) + " (" + QString::fromStdString(p->TextoTamanhoTotal()) + " / " +
           QString::fromStdString(p->TextoEspacoLivre()) + ")";
}
} // namespace

// Each slot builds its own window and the images it needs. The recorded dialogs are handed over
// through Dialogos before the first mount: they answer from a queue and keep the questions, which
// is how a test chooses an image and later counts what was asked. Objects declared before the
// window outlive it, since locals are destroyed in reverse order.
class TesteMontagem : public QObject {
    Q_OBJECT

private slots:
    void montarPorArquivo() {
        TPastaDrives drives;
        TSeparadoresFixos sep(".", ",");
        TRegistroErros erros;
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        MontarImagem(j, d, imagem);

        // Mounting an image asks one thing, the file. An error box or a confirmation would raise
        // this count.
        QCOMPARE(d.Perguntas.size(), size_t(1));
        QCOMPARE(d.Perguntas[0].Tipo, QString("AbrirArquivos"));
        QCOMPARE(d.Perguntas[0].Titulo, QString("Open File(s)"));
        QCOMPARE(d.Perguntas[0].Texto, QString("Arquivos .Bin|*.bin|All  |*.*"));
        // Imagem tells a disk opened from a chosen file from one opened as a drive; montarUmDrive
        // expects it false for the same content.
        QVERIFY(j.HDD && j.HDD->Aberto() && j.HDD->Imagem);
        ConferirMontado(j, true);

        QCOMPARE(j.treeParticao->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) QCOMPARE(j.treeParticao->topLevelItem(i)->text(0), Legenda(imagem, i));
        // The first 16 characters end just before the free space, which varies with the fixture's
        // files.
        QCOMPARE(j.treeParticao->topLevelItem(0)->text(0).left(16), QString("+DADOS (128MB / "));
        // The partition without a PFS: its name and sizes, nothing free, no folders.
        QCOMPARE(j.treeParticao->topLevelItem(2)->text(0), QString("+CRU (128MB / 0,00MB)"));
        // Folders directly under a partition have nodes right after the mount. Deeper ones, such
        // as A1 under A, appear when their parent is selected.
        QCOMPARE(Filhos(No(j, {"+DADOS"})), (QStringList{"A", "B"}));
        QCOMPARE(Filhos(No(j, {"+VAZIA"})), QStringList());
        QCOMPARE(Filhos(No(j, {"+CRU"})), QStringList());
        // Folder objects hold nothing until their node is selected.
        QCOMPARE(TfrmPrincipal::PastaDoNo(No(j, {"+DADOS", "A"}))->NumeroEntradas(), 0);
        QCOMPARE(TfrmPrincipal::ParticaoDoNo(No(j, {"+DADOS"})), j.HDD->Particao(0));
        // The mount selects nothing and lists nothing.
        QVERIFY(!j.NoSelecionado());
        QVERIFY(!j.PastaAtual());
        QCOMPARE(j.lstArquivos->topLevelItemCount(), 0);
        QVERIFY(erros.Textos.empty());
    }

    void montarUmDrive() {
        TPastaDrives drives;
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        // The drive's file is the fixture image.
        const std::string drive = drives.Adicionar(2, 0);
        // copy_file without options refuses an existing target, so the file made by Adicionar has
        // to go before the image can take its place under the drive's path.
        QVERIFY(std::filesystem::remove(drive));
        std::filesystem::copy_file(imagem, drive);
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        QCOMPARE(j.cmbDiscos->itemText(0).left(6), QString("HDD 2 "));
        j.cmbDiscos->setCurrentIndex(0);
        j.actMontarHD->trigger();
        QVERIFY(d.Perguntas.empty());
        QVERIFY(j.HDD && !j.HDD->Imagem);
        QCOMPARE(j.treeParticao->topLevelItemCount(), 3);
        ConferirMontado(j, true);
    }

    void montarCanceladoOuFalho() {
        TPastaDrives drives;
        TRegistroErros erros;
        TContadorDispositivos contador;
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        j.actMontarHD->trigger(); // the dialog cancelled
        QVERIFY(!j.HDD);
        // A cancelled dialog must stop the mount before a device is opened, so the count is zero
        // and not merely balanced by a close.
        QCOMPARE(contador.Abertos, 0);
        ConferirMontado(j, false);

        // The next dialog takes this queued answer. The path does not exist, so the mount fails on
        // opening, reports through the error log and leaves the window as it was.
        d.Arquivos.push_back(QStringList{"/nao/existe/disco.bin"});
        j.actMontarHD->trigger();
        QCOMPARE(erros.Textos, std::vector<std::string>{MSG_FALHA_ACESSO});
        QVERIFY(!j.HDD);
        QCOMPARE(j.treeParticao->topLevelItemCount(), 0);
        QCOMPARE(j.lstArquivos->topLevelItemCount(), 0);
        ConferirMontado(j, false);
        // The window itself says nothing more.
        QCOMPARE(d.Perguntas.size(), size_t(2));
    }

    // The image dialog opens in the home folder, then in the folder of the image mounted last
    // in this run; a cancelled or failed mount leaves it there. Nothing is chosen in it.
    void dialogoDaImagemComecaNaUltimaPasta() {
        // Slots run in declaration order in one process, and earlier ones have already mounted
        // images. The first step still expects the home folder, so the remembered folder has to
        // belong to the window and not to the process.
        TPastaDrives drives;
        TRegistroErros erros;
        auto disco = DiscoAninhado();
        const QString imagem = QString::fromStdString(disco->Pronto());
        const QString pasta = QFileInfo(imagem).absolutePath();
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        // Both lists are reset, so one answer is waiting and Perguntas[0] is the dialog of this
        // step. An empty optional stands for a cancelled dialog.
        auto montar = [&](std::optional<QStringList> escolha) {
            d.Perguntas.clear();
            d.Arquivos = {escolha};
            j.actMontarHD->trigger();
            QCOMPARE(d.Perguntas.size(), size_t(1));
        };
        // Each pair is the answer given and the folder the dialog must open in before it is given.
        // Step 2 still starts at home because step 1 was cancelled; its success moves the start to
        // the image's folder. Step 4 shows that the failure in step 3 did not move it to
        // /nao/existe.
        const std::pair<std::optional<QStringList>, QString> passos[] = {
            {std::nullopt, QDir::homePath()},
            {QStringList{imagem}, QDir::homePath()},
            {QStringList{"/nao/existe/disco.bin"}, pasta},
            {std::nullopt, pasta},
            {QStringList{imagem}, pasta},
        };
        for (const auto& [escolha, onde] : passos) {
            montar(escolha);
            QCOMPARE(d.Perguntas[0].Pasta, onde);
            QCOMPARE(d.Perguntas[0].Arquivo, QString());
            // After a successful step this enables actMontarHD again, without which the next
            // trigger would do nothing. After a cancelled or failed step the unmount action is
            // disabled and triggering it has no effect.
            j.actDesmontarHD->trigger();
        }
        QCOMPARE(erros.Textos, std::vector<std::string>{MSG_FALHA_ACESSO});
    }

    // An error in the middle of a mount leaves nothing mounted and nothing referred to.
    void erroNoMeioDaMontagem() {
        TPastaDrives drives;
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        // Created once the image is ready, so Leituras counts from here on and can be taken as the
        // cost of one mount.
        TContadorDispositivos contador;
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        MontarImagem(j, d, imagem);
        const int leiturasDeUmaMontagem = contador.Leituras;
        j.actDesmontarHD->trigger();
        contador.Leituras = 0;
        // The same mount is repeated with the counter back at zero, so the limit falls near its
        // end, when partitions and nodes may already exist. If one mount took 40 reads, the limit
        // would be 38.
        contador.LancarAPartirDe = leiturasDeUmaMontagem - 2;
        d.Perguntas.clear();
        MontarImagem(j, d, imagem);
        contador.LancarAPartirDe = -1;
        // The image dialog and the error box. The questions of the first mount were cleared above,
        // otherwise they would be counted too.
        QCOMPARE(d.Perguntas.size(), size_t(2));
        QCOMPARE(d.Perguntas[1].Texto, QString("falha simulada do dispositivo"));
        QCOMPARE(d.Perguntas[1].Estilo, MB_ICONERROR);
        QVERIFY(!j.HDD);
        QCOMPARE(j.treeParticao->topLevelItemCount(), 0);
        QVERIFY(j.PastasDosNos.empty());
        QCOMPARE(contador.Fechados, contador.Abertos);
        ConferirMontado(j, false);
        // The same window must be able to mount the same image after the failure, with no nodes
        // left over to add to the three.
        MontarImagem(j, d, imagem);
        QCOMPARE(j.treeParticao->topLevelItemCount(), 3);
    }

    // A file that is no PS2 disk (here random bytes) gets the drive's message and mounts nothing.
    void arquivoQueNaoEDiscoPS2() {
        // Unlike the missing path in montarCanceladoOuFalho, this file exists, so the refusal
        // comes from its content and has a message of its own. Whatever was opened to look at it
        // has to be closed again.
        TPastaDrives drives;
        TRegistroErros erros;
        TPastaTemp pasta;
        const std::string caminho = pasta.Arquivo("fotos.bin");
        EscreverArquivoPC(caminho, BytesAleatorios(100000, 3));
        TContadorDispositivos contador;
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        MontarImagem(j, d, caminho);
        QCOMPARE(erros.Textos, std::vector<std::string>{MSG_NAO_PS2});
        QVERIFY(!j.HDD);
        QCOMPARE(j.treeParticao->topLevelItemCount(), 0);
        QCOMPARE(contador.Fechados, contador.Abertos);
        ConferirMontado(j, false);
    }

    // A lone __mbr header is a valid disk without partitions: 8 << 20 bytes are 16384 sectors of
    // 512, the length written in the header. The window must count as mounted with an empty tree,
    // so the number of nodes cannot decide which actions are enabled.
    void discoSemParticoes() {
        TPastaDrives drives;
        TImagem img(8 << 20);
        GravarHeader(img, 0, NovoHeader("__mbr", 0, 16384, 0, 0));
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        MontarImagem(j, d, img.Caminho());
        QVERIFY(j.HDD);
        QCOMPARE(j.treeParticao->topLevelItemCount(), 0);
        ConferirMontado(j, true);
        j.actDesmontarHD->trigger();
        ConferirMontado(j, false);
    }

    void navegar() {
        TPastaDrives drives;
        // The last three separators show up below: a comma in the size, hyphens in the date and a
        // dot between hours and minutes.
        TSeparadoresFixos sep(".", ",", "-", ".");
        TRegistroErros erros;
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        TContadorDispositivos contador;
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        MontarImagem(j, d, imagem);

        Selecionar(j, {"+DADOS"});
        QCOMPARE(j.PastaAtual(), j.HDD->Particao(0)->Raiz.get());
        QCOMPARE(Linhas(j), (QStringList{"r1.txt", "r2.bin"}));
        ConferirComODisco(j, imagem);
        // With false as its second argument Linhas gives whole rows joined by " | ", so field 1 is
        // the size and field 2 the creation date.
        const QStringList r2 = Linhas(j, false)[1].split(" | ");
        QCOMPARE(r2[1], QString("19,53KB"));
        // Today's date and time in the fixed separators.
        QVERIFY2(QRegularExpression("^\\d\\d-\\d\\d-\\d{4} \\d\\d\\.\\d\\d$").match(r2[2]).hasMatch(), qPrintable(r2[2]));
        QTreeWidgetItem* l = j.lstArquivos->topLevelItem(1);
        QCOMPARE(l->textAlignment(1) & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        // The row carries its own entry, because row and entry numbers differ: r2.bin is row 1 but
        // entry 5, after ".", "..", the two folders and r1.txt.
        QCOMPARE(TfrmPrincipal::EntradaDaLinha(l), j.HDD->Particao(0)->Raiz->Entrada(5));

        // The first selection reads the folder and builds its sub-folder nodes.
        QTreeWidgetItem* a = Selecionar(j, {"+DADOS", "A"});
        TPasta* fa = TfrmPrincipal::PastaDoNo(a);
        QCOMPARE(j.PastaAtual(), fa);
        QCOMPARE(Filhos(a), QStringList{"A1"});
        QCOMPARE(Linhas(j), QStringList{"a.txt"});
        ConferirComODisco(j, imagem);
        // A1 has a node only because A was selected before, and A2 needs A1 in the same way. The
        // path has to be walked from the top.
        Selecionar(j, {"+DADOS", "A", "A1"});
        QCOMPARE(Linhas(j), QStringList{"a1.bin"});
        Selecionar(j, {"+DADOS", "A", "A1", "A2"});
        QCOMPARE(Linhas(j), QStringList{"fundo.txt"});
        ConferirComODisco(j, imagem);

        // Again later: no reading, no second set of nodes.
        const int leituras = contador.Leituras;
        Selecionar(j, {"+DADOS", "A"});
        QCOMPARE(contador.Leituras, leituras);
        QCOMPARE(Filhos(a), QStringList{"A1"});
        QCOMPARE(Linhas(j), QStringList{"a.txt"});
        // The partition node lists its root again without reading it.
        Selecionar(j, {"+DADOS"});
        QCOMPARE(contador.Leituras, leituras);
        QCOMPARE(Linhas(j), (QStringList{"r1.txt", "r2.bin"}));

        // A folder of only "." and ".." is read every time it is selected.
        Selecionar(j, {"+DADOS", "B"});
        const int depoisB = contador.Leituras;
        QVERIFY(depoisB > leituras);
        QCOMPARE(Linhas(j), QStringList());
        QCOMPARE(Filhos(No(j, {"+DADOS", "B"})), QStringList());
        // Going to another node and back makes the second selection of B a real change of
        // selection.
        Selecionar(j, {"+DADOS"});
        Selecionar(j, {"+DADOS", "B"});
        QVERIFY(contador.Leituras > depoisB);

        // An empty root, and a partition without a PFS: no rows.
        Selecionar(j, {"+VAZIA"});
        QCOMPARE(Linhas(j), QStringList());
        // Fills the list again first, so that the empty list after "+CRU" proves that the old rows
        // were removed.
        Selecionar(j, {"+DADOS"});
        Selecionar(j, {"+CRU"});
        QCOMPARE(Linhas(j), QStringList());
        QVERIFY(!j.PastaAtual());

        // Clicking off the selection leaves no current folder.
        j.treeParticao->clearSelection();
        QVERIFY(!j.PastaAtual());
        QVERIFY(erros.Textos.empty());
    }

    // Entries 0 and 1 are "." and ".." whatever their names; dates that are no date show as 0.
    void entradasZeroEUmEDataZero() {
        TPastaDrives drives;
        TSeparadoresFixos sep(".", ",", "/", ":");
        TDiscoMontado m;
        // Entry 1 names a file and entry 0 a folder: shown, they would be a row and a node.
        m.Arquivo(0, 0x220, BytesAleatorios(5000, 1), {BlockInfo(0x221, 0, 1)});
        m.EscreverInode(TDiscoMontado::NovoInode(0, 0x230, false, 512, {BlockInfo(0x231, 0, 1)}));
        std::vector<uint8_t> d;
        AnexarRegistro(d, 0x212, 0, "XX", ComprimentoRegistro(2), TIPO_DENTRY_PASTA);
        AnexarRegistro(d, 0x220, 0, "YY", ComprimentoRegistro(2), TIPO_DENTRY_ARQUIVO);
        AnexarRegistro(d, 0x220, 0, "f.txt", ComprimentoRegistro(5), TIPO_DENTRY_ARQUIVO);
        // d.size() is taken before the call appends, so the last record fills the folder's 512
        // bytes exactly: with 40 bytes used it would be 472 long.
        AnexarRegistro(d, 0x230, 0, "D", 512 - d.size() - 0, TIPO_DENTRY_PASTA);
        m.Raiz(d);
        // The fixture's own disk is closed before the window opens the same image file.
        m.hdd.Fechar();
        TfrmPrincipal j;
        TDialogosGravados g;
        j.Dialogos = g.Ganchos();
        MontarImagem(j, g, m.img->Caminho());
        QCOMPARE(Filhos(No(j, {"+P"})), QStringList{"D"});
        Selecionar(j, {"+P"});
        // 5000 bytes / 1024 = 4.88, hence 4,88KB. A date of 0 counts days from 30/12/1899, so it
        // appears as that day at midnight.
        QCOMPARE(Linhas(j, false), QStringList{"f.txt | 4,88KB | 30/12/1899 00:00 | 30/12/1899 00:00"});
    }

    void nomesEmWindows1252() {
        TPastaDrives drives;
        TDiscoJanela disco({"+JOGOS"});
        // Names on the disk are single bytes: C7 and C3 are Ç and Ã. A hex escape takes in every
        // hex digit that follows, so the letter after \xC3 must not be one of A to F; O ends it.
        disco.NovaPasta(disco.Raiz(0), "A\xC7\xC3O");                       // AÇÃO
        // 80 is the euro sign in Windows-1252 but a control character in Latin-1, so this name
        // tells the two decodings apart.
        disco.Arquivo(disco.Raiz(0), "caf\xE9 \x80.txt", BytesAleatorios(10, 1)); // café €.txt
        const std::string imagem = disco.Pronto();
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        MontarImagem(j, d, imagem);
        QCOMPARE(Filhos(No(j, {"+JOGOS"})), QStringList{QString::fromUtf8("AÇÃO")});
        Selecionar(j, {"+JOGOS"});
        QCOMPARE(Linhas(j), QStringList{QString::fromUtf8("café €.txt")});
    }

    // Two records naming one folder (a damaged disk) share one folder object, and a record
    // naming the root shares the root's: a write through one node never undoes another's.
    void pastaNomeadaDuasVezes() {
        TPastaDrives drives;
        TDiscoMontado m;
        m.EscreverInode(TDiscoMontado::NovoInode(0, 0x230, false, 512, {BlockInfo(0x231, 0, 1)}));
        std::vector<uint8_t> sub;
        AnexarRegistro(sub, 0x230, 0, ".", 12, TIPO_DENTRY_PASTA);
        AnexarRegistro(sub, 0x212, 0, "..", 500, TIPO_DENTRY_PASTA);
        m.img->Escrever(m.PosZona(0, 0x231), sub);
        m.Marcar(0, 0x230, 2);
        std::vector<uint8_t> d;
        AnexarRegistro(d, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
        AnexarRegistro(d, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
        AnexarRegistro(d, 0x230, 0, "D", 12, TIPO_DENTRY_PASTA);
        AnexarRegistro(d, 0x230, 0, "E", 12, TIPO_DENTRY_PASTA);
        // Four records of 12 bytes use 48, so the last takes the remaining 464 of the folder's
        // 512. Its inode 0x212 is the root's own.
        AnexarRegistro(d, 0x212, 0, "R", 512 - 48, TIPO_DENTRY_PASTA);
        m.Raiz(d);
        m.hdd.Fechar();
        TfrmPrincipal j;
        TDialogosGravados g;
        j.Dialogos = g.Ganchos();
        MontarImagem(j, g, m.img->Caminho());
        // Each record keeps a node of its own; what D and E share is the folder object behind
        // them.
        QCOMPARE(Filhos(No(j, {"+P"})), (QStringList{"D", "E", "R"}));
        QCOMPARE(TfrmPrincipal::PastaDoNo(No(j, {"+P", "D"})), TfrmPrincipal::PastaDoNo(No(j, {"+P", "E"})));
        QCOMPARE(TfrmPrincipal::PastaDoNo(No(j, {"+P", "R"})), j.HDD->Particao(0)->Raiz.get());
        // Three nodes but one stored folder: D and E use the same one, and R points to the
        // partition's Raiz, which is not stored here.
        QCOMPARE(j.PastasDosNos.size(), size_t(1));
    }

    void desmontarEMontarDeNovo() {
        TPastaDrives drives;
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        TContadorDispositivos contador;
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        // With nothing mounted, the unmount closes nothing.
        j.actDesmontarHDExecute();
        ConferirMontado(j, false);

        MontarImagem(j, d, imagem);
        // A has not been read yet, so A1 has no node to select and the list stays empty.
        Selecionar(j, {"+DADOS", "A", "A1"});
        QCOMPARE(j.lstArquivos->topLevelItemCount(), 0);
        Selecionar(j, {"+DADOS", "A"});
        Selecionar(j, {"+DADOS", "A", "A1"});
        QCOMPARE(j.lstArquivos->topLevelItemCount(), 1);
        QVERIFY(!j.PastasDosNos.empty());
        j.actDesmontarHD->trigger();
        QCOMPARE(contador.Fechados, contador.Abertos);
        QVERIFY(!j.HDD);
        QCOMPARE(j.treeParticao->topLevelItemCount(), 0);
        QCOMPARE(j.lstArquivos->topLevelItemCount(), 0);
        // Both maps refer to folders of the disk just closed. An entry left behind could be found
        // again at the next mount, when the same inode numbers return.
        QVERIFY(j.PastasDosNos.empty());
        QVERIFY(j.pastasPorInode_.empty());
        ConferirMontado(j, false);

        MontarImagem(j, d, imagem);
        QCOMPARE(j.treeParticao->topLevelItemCount(), 3);
        QCOMPARE(Filhos(No(j, {"+DADOS"})), (QStringList{"A", "B"}));
        // A had been read before the unmount, so zero entries and no child nodes show that the
        // second mount works with new folder objects.
        QCOMPARE(TfrmPrincipal::PastaDoNo(No(j, {"+DADOS", "A"}))->NumeroEntradas(), 0);
        QCOMPARE(Filhos(No(j, {"+DADOS", "A"})), QStringList());
        QCOMPARE(j.PastasDosNos.size(), size_t(2));
        QVERIFY(!j.NoSelecionado());
    }

    // The caption of the partition above a node three levels down is the only one renewed.
    void legendaDaParticao() {
        TPastaDrives drives;
        TSeparadoresFixos sep(".", ",");
        auto disco = DiscoAninhado();
        const std::string imagem = disco->Pronto();
        TfrmPrincipal j;
        TDialogosGravados d;
        j.Dialogos = d.Ganchos();
        MontarImagem(j, d, imagem);
        // Selecting each folder in turn creates the node for the next one, down to A2.
        Selecionar(j, {"+DADOS", "A"});
        Selecionar(j, {"+DADOS", "A", "A1"});
        QTreeWidgetItem* a2 = Selecionar(j, {"+DADOS", "A", "A1", "A2"});
        const QString antes = j.treeParticao->topLevelItem(0)->text(0);
        const QString outra = j.treeParticao->topLevelItem(1)->text(0);
        {
            // 5 MiB taken behind the window's back.
            THDD outro;
            QVERIFY(AbrirParaInspecao(outro, imagem));
            outro.Particao(0)->Montar();
            TPastaTemp pc;
            EscreverArquivoPC(pc.Arquivo("grande.bin"), BytesAleatorios(5 << 20, 9));
            QVERIFY(outro.Particao(0)->Raiz->AdicionarArquivo(pc.Arquivo("grande.bin"), nullptr));
            outro.Fechar();
        }
        // No node means no partition to renew. The caption is still the old one although the image
        // has changed, so it does not follow the disk by itself.
        j.AtualizaTextoParticao(nullptr);
        QCOMPARE(j.treeParticao->topLevelItem(0)->text(0), antes);
        // The way up from A2 passes A1 and A before it reaches +DADOS. This window mounted before
        // the 5 MiB were written, so the caption changes only if the free space is worked out
        // again.
        j.AtualizaTextoParticao(a2);
        QVERIFY(j.treeParticao->topLevelItem(0)->text(0) != antes);
        QCOMPARE(j.treeParticao->topLevelItem(0)->text(0), Legenda(imagem, 0));
        QCOMPARE(j.treeParticao->topLevelItem(1)->text(0), outra);
        // The nodes passed on the way up must keep their folder names; only the top one carries a
        // caption with sizes.
        QCOMPARE(a2->text(0), QString("A2"));
        QCOMPARE(No(j, {"+DADOS", "A"})->text(0), QString("A"));
    }
};

// Supplies the main function with the application object that widgets need. The .moc include after
// it is required because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TesteMontagem)
#include "test_montagem.moc"
