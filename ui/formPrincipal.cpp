#include "formPrincipal.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>

#include "Imagens.h"

namespace tessarine {

TfrmPrincipal* frmPrincipal = nullptr;

namespace {
const char* const kAbrirArquivo = "Open file...    ";
} // namespace

TfrmPrincipal::TfrmPrincipal(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    LigarEntradas();
    PrepararAparencia();
    PrepararPaineisPC();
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

    // Maroon on light grey.
    QPalette p = cmbDiscos->palette();
    for (auto papel : {QPalette::Button, QPalette::Base}) p.setColor(papel, QColor(219, 219, 219));
    for (auto papel : {QPalette::ButtonText, QPalette::Text}) p.setColor(papel, QColor(128, 0, 0));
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

    const int larguras[] = {230, 100, 100, 80};
    for (int c = 0; c < 4; ++c) lstArquivos->header()->resizeSection(c, larguras[c]);
    lstArquivos->header()->setSectionsClickable(false);
    lstArquivos->header()->setStretchLastSection(false);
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

// The PC panes: folders only in the tree, the chosen folder's files in the list; neither
// follows changes on the disk by itself.
void TfrmPrincipal::PrepararPaineisPC() {
    auto* pastas = new QFileSystemModel(this);
    pastas->setOption(QFileSystemModel::DontWatchForChanges);
    pastas->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    pastas->setReadOnly(true);
    pastas->setRootPath(QDir::rootPath());
    ShellTreeView1->setModel(pastas);
    for (int c = 1; c < pastas->columnCount(); ++c) ShellTreeView1->hideColumn(c);

    auto* arquivos = new QFileSystemModel(this);
    arquivos->setOption(QFileSystemModel::DontWatchForChanges);
    arquivos->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    arquivos->setReadOnly(false);
    ShellListView1->setModel(arquivos);
    ShellListView1->header()->setSectionsClickable(false);
    ShellListView1->header()->resizeSection(0, 250);
    arquivos->sort(0, Qt::AscendingOrder);

    connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, pastas, arquivos](const QModelIndex& atual) {
                const QString caminho = pastas->filePath(atual);
                ShellListView1->setRootIndex(arquivos->setRootPath(caminho));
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

// The disk commands; they arrive with the mount, file and partition work.
void TfrmPrincipal::actCopiarParaExecute() {}
void TfrmPrincipal::actRenomearExecute() {}
void TfrmPrincipal::actExcluirExecute() {}
void TfrmPrincipal::actNovaPastaExecute() {}
void TfrmPrincipal::actNovoArquivoExecute() {}
void TfrmPrincipal::actMontarHDExecute() {}
void TfrmPrincipal::actDesmontarHDExecute() {}
void TfrmPrincipal::actFormatarParticaoExecute() {}
void TfrmPrincipal::actRenomearParticaoExecute() {}
void TfrmPrincipal::actCriaNovaParticaoExecute() {}
void TfrmPrincipal::treeParticaoChange() {}

} // namespace tessarine
