#include "formPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

#include "Aplicacao.h"
#include "Imagens.h"
#include "NomesPC.h"
#include "TextosRegionais.h"
#include "frm_CriaParticao.h"

namespace tessarine {

TfrmPrincipal* frmPrincipal = nullptr;

namespace {
const char* const kAbrirArquivo = "Open file...    ";

// What a tree node refers to: the object, and whether it is a partition or a folder.
constexpr int PAPEL_OBJETO = Qt::UserRole;
constexpr int PAPEL_CLASSE = Qt::UserRole + 1;
enum TClasseNo { NO_PARTICAO = 1, NO_PASTA = 2 };

// Names on the disk are Windows-1252 bytes.
QString Texto(const std::string& bytesDoDisco) { return QString::fromStdString(Cp1252ParaUtf8(bytesDoDisco)); }

template <class T>
T* ObjetoDoNo(const QTreeWidgetItem* no, TClasseNo classe) {
    if (!no || no->data(0, PAPEL_CLASSE).toInt() != classe) return nullptr;
    return reinterpret_cast<T*>(no->data(0, PAPEL_OBJETO).value<quintptr>());
}

void Referir(QTreeWidgetItem* no, void* objeto, TClasseNo classe) {
    no->setData(0, PAPEL_OBJETO, QVariant::fromValue(reinterpret_cast<quintptr>(objeto)));
    no->setData(0, PAPEL_CLASSE, classe);
}
} // namespace

TfrmPrincipal::TfrmPrincipal(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    LigarEntradas();
    PrepararAparencia();
    PrepararPaineisPC();
    lstArquivos->OnEdited = [this](QTreeWidgetItem* Item, QString& S) { lstArquivosEdited(Item, S); };
    ShellListView1->OnDragOver = [this](QObject* Source, int X, int Y, TEstadoArraste State, bool& Accept) {
        ShellListView1DragOver(ShellListView1, Source, X, Y, State, Accept);
    };
    ShellListView1->OnDragDrop = [this](QObject* Source, int X, int Y) {
        ShellListView1DragDrop(ShellListView1, Source, X, Y);
    };
    FormCreate(this);
}

TfrmPrincipal::~TfrmPrincipal() { FormDestroy(this); }

// Menu, tool bar and popup entries stand for the action they name: they show its enabled
// state and run it; an entry without a caption or picture of its own shows the action's.
void TfrmPrincipal::LigarEntradas() {
    const auto entradas = findChildren<QAction*>();
    for (QAction* e : entradas) {
        QVariant imagem = e->property("ImageIndex");
        if (imagem.isValid()) e->setIcon(img16().Icone(imagem.toInt()));
    }
    for (QAction* e : entradas) {
        const QString nome = e->property("Action").toString();
        if (nome.isEmpty()) continue;
        QAction* acao = findChild<QAction*>(nome);
        if (!acao || acao->property("Action").isValid()) {
            qWarning("TfrmPrincipal: entry %s names no action %s", qPrintable(e->objectName()), qPrintable(nome));
            continue;
        }
        if (e->text().isEmpty()) e->setText(acao->text());
        if (!e->property("ImageIndex").isValid()) e->setIcon(acao->icon());
        e->setEnabled(acao->isEnabled());
        connect(acao, &QAction::changed, e, [e, acao] { e->setEnabled(acao->isEnabled()); });
        connect(e, &QAction::triggered, acao, [acao] {
            if (acao->isEnabled()) acao->trigger();
        });
    }
}

void TfrmPrincipal::PrepararAparencia() {
    setWindowState(Qt::WindowMaximized);
    CarregarRecursos();
    setWindowIcon(QIcon(":/icone/tessarine-48.png"));

    // Maroon on light grey while it can be used; the style's own greys once disabled.
    QPalette p = cmbDiscos->palette();
    for (auto grupo : {QPalette::Active, QPalette::Inactive}) {
        for (auto papel : {QPalette::Button, QPalette::Base}) p.setColor(grupo, papel, QColor(219, 219, 219));
        for (auto papel : {QPalette::ButtonText, QPalette::Text}) p.setColor(grupo, papel, QColor(128, 0, 0));
    }
    cmbDiscos->setPalette(p);

    // The flat "XP" look of the bars: a framed highlight in (226, 225, 219), the selected
    // entry on the button face.
    ActionMainMenuBar1->setStyleSheet(
        "QMenuBar { border-bottom: 1px solid palette(mid); }"
        "QMenuBar::item { padding: 3px 7px; margin: 1px 0px; background: transparent; }"
        "QMenuBar::item:selected { background: rgb(226, 225, 219); border: 1px solid rgb(150, 150, 140); }"
        "QMenuBar::item:pressed { background: palette(button); border: 1px solid rgb(150, 150, 140); }");
    QPalette barras = palette();
    barras.setColor(QPalette::Highlight, QColor(226, 225, 219));
    barras.setColor(QPalette::HighlightedText, barras.color(QPalette::WindowText));
    // Menus are windows of their own and take neither from their bar by themselves.
    for (QMenu* m : findChildren<QMenu*>()) {
        m->setPalette(barras);
        m->setFont(ActionMainMenuBar1->font());
    }
    QApplication::setEffectEnabled(Qt::UI_FadeMenu);

    ActionToolBar1->DefinirFundo(QPixmap::fromImage(FundoBarraFerramentas()));
    // The bar's 26 pixels go to the buttons whole: no frame or padding of the bar's own.
    ActionToolBar1->setStyleSheet("QToolBar { border: 0px; padding: 0px; spacing: 0px; }");

    // The columns' widths in the layout, widened to fit the longest size and a date in the
    // user's format in this font, even before anything is listed.
    std::vector<int> larguras = {230, 100, 100, 80};
    TEntrada maior(nullptr);
    maior.Tamanho = (int64_t{1} << 30) - 1; // the longest size text, just under a gigabyte
    const QString data = QString::fromStdString(FormatarDataHora(0));
    const QString amostras[] = {QString(), QString::fromStdString(maior.TextoTamanho()), data, data};
    const int margem = 2 * (lstArquivos->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lstArquivos) + 1);
    for (int c = 1; c < 4; ++c)
        larguras[c] = std::max(larguras[c], lstArquivos->fontMetrics().horizontalAdvance(amostras[c]) + margem);
    treeParticao->setItemDelegate(new TDelegadoSemFoco(treeParticao));
    lstArquivos->header()->setSectionsClickable(false);
    lstArquivos->header()->setStretchLastSection(false);
    lstArquivos->DefinirLargurasMinimas(larguras);
    connect(lstArquivos, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(lstArquivos->viewport()->mapToGlobal(pos)); });

    // The middle area takes the height and width the fixed regions leave.
    Splitter3->setStretchFactor(0, 0);
    Splitter3->setStretchFactor(1, 1);
    Splitter3->setSizes({249, 545});
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setSizes({300, 247});
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({185, 609});
}

// The PC panes: folders only in the tree, the chosen folder's files in the list. Both follow
// the PC's file system as a file manager does, so that a copy shows up by itself.
void TfrmPrincipal::PrepararPaineisPC() {
    auto* pastas = new QFileSystemModel(this);
    pastas->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    pastas->setReadOnly(true);
    pastas->setRootPath(QDir::rootPath());
    ShellTreeView1->setModel(pastas);
    for (int c = 1; c < pastas->columnCount(); ++c) ShellTreeView1->hideColumn(c);

    auto* fonte = new QFileSystemModel(this);
    fonte->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    fonte->setReadOnly(false);
    auto* arquivos = new TArquivosPC(fonte, this);
    ShellListView1->setModel(arquivos);
    ShellListView1->header()->setSectionsClickable(false);
    ShellListView1->header()->resizeSection(0, 250);
    fonte->sort(0, Qt::AscendingOrder);

    connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, pastas, arquivos](const QModelIndex& atual) {
                ShellListView1->setRootIndex(arquivos->DefinirPasta(pastas->filePath(atual)));
            });
    const QModelIndex casa = pastas->index(QDir::homePath());
    ShellTreeView1->setCurrentIndex(casa);
    ShellTreeView1->scrollTo(casa, QAbstractItemView::PositionAtCenter);
}

void TfrmPrincipal::FormCreate(QObject* /*Sender*/) {
    setWindowTitle(windowTitle() + " - (" + VersaoArquivo(QCoreApplication::applicationFilePath()) + "b)");
    CarregaDiscos();
    actMontarHD->setEnabled(true);
    AtualizaAcoes();
}

void TfrmPrincipal::FormDestroy(QObject* /*Sender*/) {
    if (HDD) HDD->Fechar();
}

void TfrmPrincipal::CarregaDiscos() {
    std::vector<std::string> linhas;
    THDD::ListarDiscos(linhas);
    linhas.push_back(kAbrirArquivo);
    QStringList itens;
    for (const std::string& l : linhas) itens << QString::fromStdString(l);
    cmbDiscos->clear();
    cmbDiscos->addItems(itens);
    cmbDiscos->setCurrentIndex(0);
}

// Each step reads the state the step before it set.
void TfrmPrincipal::AtualizaAcoes() {
    cmbDiscos->setEnabled(actMontarHD->isEnabled());
    actDesmontarHD->setEnabled(!actMontarHD->isEnabled());
    actRenomear->setEnabled(actDesmontarHD->isEnabled());
    for (QAction* a : {actCopiarPara, actExcluir, actNovaPasta, actNovoArquivo, actFormatarParticao,
                       actRenomearParticao, actCriaNovaParticao})
        a->setEnabled(actRenomear->isEnabled());
}

void TfrmPrincipal::actSairExecute() { close(); }

// A transfer at work is stopped at its next piece; the window closes once it has ended.
void TfrmPrincipal::closeEvent(QCloseEvent* e) {
    if (transferindo_) {
        fecharPedido_ = true;
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

// The framework's standard error box: the message under the application's title.
void TfrmPrincipal::MostrarExcecao(const std::string& texto) {
    Dialogos.CaixaMensagem(this, QString::fromUtf8(texto.c_str()), Aplicacao().Title, MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------------------------------------
// Mounting and browsing.

void TfrmPrincipal::actMontarHDExecute() {
    if (transferindo_) return;
    Protegido([this] { Montar(); });
}

void TfrmPrincipal::actDesmontarHDExecute() {
    if (transferindo_) return;
    Protegido([this] { Desmontar(); });
}

void TfrmPrincipal::Montar() {
    // It runs only while nothing is mounted.
    if (!actMontarHD->isEnabled()) return;
    const int linha = cmbDiscos->currentIndex();
    if (linha < 0) return;
    std::string caminho;
    QString imagem;
    if (linha == cmbDiscos->count() - 1) {
        Cx_Abrir.InitialDir = ultimaImagem_.isEmpty() ? QDir::homePath() : QFileInfo(ultimaImagem_).absolutePath();
        Cx_Abrir.FileName = remontando_ ? ultimaImagem_ : QString();
        if (!Cx_Abrir.Execute(Dialogos, this)) return;
        imagem = Cx_Abrir.FileName;
        caminho = imagem.toStdString();
    } else {
        // The fifth character of "HDD %d - (...)" is the drive digit.
        const QString texto = cmbDiscos->itemText(linha);
        if (texto.size() < 5 || !texto.at(4).isDigit()) return;
        caminho = CaminhoDrive(texto.at(4).digitValue());
    }

    HDD = std::make_unique<THDD>();
    try {
        if (!HDD->Abrir(caminho)) {
            // The model has shown its message.
            HDD.reset();
            return;
        }
        if (!imagem.isEmpty()) ultimaImagem_ = imagem;
        for (int32_t i = 0; i < HDD->NumeroParticoes(); ++i) {
            TParticao* p = HDD->Particao(i);
            auto* no = new QTreeWidgetItem(treeParticao);
            no->setText(0, Texto(p->Nome));
            no->setIcon(0, img24().Icone(0));
            Referir(no, p, NO_PARTICAO);
            p->Montar();
            CaptionParticao(no, p);
            // A partition without a PFS keeps its node, with no folders.
            if (p->Raiz) AdicionarNosDePastas(no, p->Raiz.get());
        }
    } catch (...) {
        // A mount cut short leaves nothing behind: no node refers to what goes with the disk.
        Desmontar();
        throw;
    }
    actMontarHD->setEnabled(false);
    AtualizaAcoes();
}

void TfrmPrincipal::Desmontar() {
    if (HDD) HDD->Fechar();
    actMontarHD->setEnabled(true);
    treeParticao->clear();
    lstArquivos->clear();
    // The views are empty: no node or row refers to what is released now.
    pastasPorInode_.clear();
    PastasDosNos.clear();
    HDD.reset();
    AtualizaAcoes();
}

void TfrmPrincipal::CaptionParticao(QTreeWidgetItem* no, TParticao* p) {
    no->setText(0, Texto(p->Nome) + " (" + QString::fromStdString(p->TextoTamanhoTotal()) + " / " +
                       QString::fromStdString(p->TextoEspacoLivre()) + ")");
}

// A child node per folder entry of `pasta` (entries 0 and 1 are "." and "..").
void TfrmPrincipal::AdicionarNosDePastas(QTreeWidgetItem* pai, TPasta* pasta) {
    for (int32_t j = 2; j < pasta->NumeroEntradas(); ++j) {
        const TEntrada* e = pasta->Entrada(j);
        if (e->Arquivo == 0) NovoNoDePasta(pai, *e);
    }
}

QTreeWidgetItem* TfrmPrincipal::NovoNoDePasta(QTreeWidgetItem* pai, const TEntrada& e) {
    TParticao* p = e.Particao;
    const auto chave = std::make_tuple(p, e.Sub, e.Inode);
    TPasta* pasta = nullptr;
    if (p->Raiz && p->Raiz->Inode == e.Inode && p->Raiz->Sub == e.Sub) {
        pasta = p->Raiz.get();
    } else if (auto i = pastasPorInode_.find(chave); i != pastasPorInode_.end()) {
        pasta = i->second;
    } else {
        PastasDosNos.push_back(std::make_unique<TPasta>(p, e.Inode, e.Nome, e.Sub));
        pasta = PastasDosNos.back().get();
        pastasPorInode_[chave] = pasta;
    }
    auto* no = new QTreeWidgetItem(pai);
    no->setText(0, Texto(e.Nome));
    // The open folder shows for the selected node.
    QIcon icone;
    icone.addPixmap(img24().Icone(1).pixmap(24), QIcon::Normal);
    icone.addPixmap(img24().Icone(2).pixmap(24), QIcon::Selected);
    no->setIcon(0, icone);
    Referir(no, pasta, NO_PASTA);
    return no;
}

TParticao* TfrmPrincipal::ParticaoDoNo(const QTreeWidgetItem* no) { return ObjetoDoNo<TParticao>(no, NO_PARTICAO); }

TPasta* TfrmPrincipal::PastaDoNo(const QTreeWidgetItem* no) { return ObjetoDoNo<TPasta>(no, NO_PASTA); }

TEntrada* TfrmPrincipal::EntradaDaLinha(const QTreeWidgetItem* linha) {
    return linha ? reinterpret_cast<TEntrada*>(linha->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* TfrmPrincipal::NoSelecionado() const {
    const QList<QTreeWidgetItem*> s = treeParticao->selectedItems();
    return s.isEmpty() ? nullptr : s.first();
}

void TfrmPrincipal::treeParticaoChange() {
    if (transferindo_) return;
    Protegido([this] { treeParticaoClick(); });
}

void TfrmPrincipal::treeParticaoClick() {
    QTreeWidgetItem* no = NoSelecionado();
    if (!no || !HDD) return;
    if (TParticao* p = ParticaoDoNo(no)) {
        ListaArquivos(p->Raiz.get());
        return;
    }
    TPasta* f = PastaDoNo(no);
    if (!f) return;
    if (f->NumeroEntradas() < 3) {
        // Reading frees the folder's old entries: no row may refer to them meanwhile.
        lstArquivos->clear();
        f->Particao->LerPasta(f);
    }
    if (no->childCount() == 0) AdicionarNosDePastas(no, f);
    ListaArquivos(f);
}

void TfrmPrincipal::ListaArquivos(TPasta* pasta) {
    lstArquivos->clear();
    if (!pasta) return;
    const QIcon arquivo = img24().Icone(3);
    QList<QTreeWidgetItem*> linhas;
    for (int32_t j = 2; j < pasta->NumeroEntradas(); ++j) {
        TEntrada* e = pasta->Entrada(j);
        if (e->Arquivo != 1) continue;
        auto* l = new QTreeWidgetItem;
        l->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                    Qt::ItemNeverHasChildren);
        l->setText(0, Texto(e->Nome));
        l->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(e)));
        l->setIcon(0, arquivo);
        l->setText(1, QString::fromStdString(e->TextoTamanho()));
        l->setText(2, QString::fromStdString(FormatarDataHora(e->DataCriacao)));
        l->setText(3, QString::fromStdString(FormatarDataHora(e->DataModificacao)));
        l->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        l->setTextAlignment(2, Qt::AlignHCenter | Qt::AlignVCenter);
        l->setTextAlignment(3, Qt::AlignHCenter | Qt::AlignVCenter);
        linhas << l;
    }
    lstArquivos->addTopLevelItems(linhas);
    lstArquivos->AjustarColunas();
}

TPasta* TfrmPrincipal::PastaAtual() {
    QTreeWidgetItem* no = NoSelecionado();
    if (TParticao* p = ParticaoDoNo(no)) return p->Raiz.get();
    return PastaDoNo(no);
}

void TfrmPrincipal::AtualizaTextoParticao(QTreeWidgetItem* no) {
    if (!no) return;
    while (no->parent()) no = no->parent();
    if (TParticao* p = ParticaoDoNo(no)) CaptionParticao(no, p);
}

// ---------------------------------------------------------------------------------------------
// Partition commands. Each change is followed by a fresh mount, which rebuilds the tree from
// what the disk now holds.

namespace {
// The partition a command acts on: the selected node's; a folder node stands for its own.
TParticao* ParticaoAlvo(const QTreeWidgetItem* no) {
    if (TPasta* f = TfrmPrincipal::PastaDoNo(no)) return f->Particao;
    return TfrmPrincipal::ParticaoDoNo(no);
}

// Blanks and control characters at either end of a typed name go.
QString Aparado(const QString& s) {
    qsizetype ini = 0, fim = s.size();
    while (ini < fim && s.at(ini).unicode() <= ' ') ++ini;
    while (fim > ini && s.at(fim - 1).unicode() <= ' ') --fim;
    return s.mid(ini, fim - ini);
}
} // namespace

// The unmount, then a mount of the same chooser line: the same drive again, or for an image
// file the open dialog again.
void TfrmPrincipal::Remontar() {
    actDesmontarHDExecute();
    // The image just mounted comes chosen: Return mounts it again.
    remontando_ = true;
    actMontarHDExecute();
    remontando_ = false;
}

void TfrmPrincipal::actFormatarParticaoExecute() {
    if (transferindo_) return;
    Protegido([this] {
        TParticao* p = ParticaoAlvo(NoSelecionado());
        if (!p) return;
        if (Dialogos.CaixaMensagem(this, "Are you sure you want to format partition?  ", "Confirm    ",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        p->Formatar();
        Remontar();
    });
}

void TfrmPrincipal::actRenomearParticaoExecute() {
    if (transferindo_) return;
    Protegido([this] {
        TParticao* p = ParticaoAlvo(NoSelecionado());
        if (!p) return;
        // The console finds its boot partition by that name.
        if (p->Nome == "__boot") {
            Dialogos.Aviso(this, "Can not rename partion because it will create errors when reading HDD.      ");
            return;
        }
        const QString nome =
            Aparado(Dialogos.InputBox(this, "Rename partition ", "Type in new name for partition:      ", QString()));
        if (nome.isEmpty()) return;
        std::string bytes;
        if (!NomeParaDisco(nome, bytes)) return;
        // A rename that wrote nothing leaves the tree and its selection as they were.
        if (p->Renomear(bytes)) Remontar();
    });
}

// The dialog borrows the disk and asks for the remount itself, after a creation.
void TfrmPrincipal::actCriaNovaParticaoExecute() {
    if (transferindo_ || !HDD) return;
    frm_CriarParticao = new Tfrm_CriarParticao(this);
    frm_CriarParticao->HDD = HDD.get();
    frm_CriarParticao->Dialogos = Dialogos;
    frm_CriarParticao->Remontar = [this] { Remontar(); };
    frm_CriarParticao->exec();
}

} // namespace tessarine
