#include "Componentes.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

namespace tessarine {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetMinValue(int v) {
    const int p = progresso_, m = max_, pc = porCento_;
    min_ = v;
    max_ = std::max(max_, min_);
    progresso_ = std::clamp(progresso_, min_, max_);
    Mudou(p, m, pc);
}

void TGauge::SetMaxValue(int v) {
    const int p = progresso_, m = max_, pc = porCento_;
    max_ = v;
    min_ = std::min(min_, max_);
    progresso_ = std::clamp(progresso_, min_, max_);
    Mudou(p, m, pc);
}

void TGauge::SetProgress(int v) {
    const int p = progresso_, pc = porCento_;
    progresso_ = std::clamp(v, min_, max_);
    Mudou(p, max_, pc);
}

// A transfer steps the gauge millions of times: it repaints only when the figure shown moves.
void TGauge::Mudou(int antigo, int antigoMax, int antigoPorCento) {
    porCento_ = PercentDone();
    if (porCento_ != antigoPorCento) update();
    if (progresso_ != antigo || max_ != antigoMax) emit ProgressoMudou(progresso_, max_);
}

int TGauge::PercentDone() const {
    if (max_ == min_) return 0;
    return static_cast<int>((static_cast<int64_t>(progresso_) - min_) * 100 / (static_cast<int64_t>(max_) - min_));
}

QSize TGauge::sizeHint() const { return QSize(100, 24); }

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect borda = rect().adjusted(0, 0, -1, -1);
    QRect dentro = rect().adjusted(1, 1, -1, -1);
    p.fillRect(dentro, Qt::white);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(borda);
    QRect cheio = dentro;
    cheio.setWidth(static_cast<int>(static_cast<int64_t>(dentro.width()) * PercentDone() / 100));
    p.fillRect(cheio, Qt::black);
    // The text is black over white and white over black.
    const QString texto = QString::number(PercentDone()) + "%";
    p.setPen(Qt::black);
    p.drawText(dentro, Qt::AlignCenter, texto);
    p.setClipRect(cheio);
    p.setPen(Qt::white);
    p.drawText(dentro, Qt::AlignCenter, texto);
}

TBarraAcoes::TBarraAcoes(QWidget* parent) : QToolBar(parent) {}

void TBarraAcoes::DefinirFundo(const QPixmap& fundo) {
    fundo_ = fundo;
    update();
}

void TBarraAcoes::paintEvent(QPaintEvent* e) {
    if (fundo_.isNull()) {
        QToolBar::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.drawTiledPixmap(rect(), fundo_);
}

void TDelegadoSemFoco::initStyleOption(QStyleOptionViewItem* o, const QModelIndex& i) const {
    QStyledItemDelegate::initStyleOption(o, i);
    if (!(o->state & QStyle::State_Selected)) o->state &= ~QStyle::State_HasFocus;
}

namespace {
// Edits the first column only; a committed text goes through the list's OnEdited first.
class TDelegadoNome : public TDelegadoSemFoco {
public:
    explicit TDelegadoNome(TListaArquivos* lista) : TDelegadoSemFoco(lista), lista_(lista) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        if (i.column() != 0) return nullptr;
        return TDelegadoSemFoco::createEditor(parent, o, i);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& i) const override {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* item = lista_->ItemDoIndice(i);
        // A box shown by the handler takes the focus from the editor: that second commit
        // of the same edit is not a new one.
        if (!edit || !item || emCurso_) return;
        QString S = edit->text();
        emCurso_ = true;
        if (lista_->OnEdited) lista_->OnEdited(item, S);
        emCurso_ = false;
        model->setData(i, S, Qt::EditRole);
    }

private:
    TListaArquivos* lista_;
    mutable bool emCurso_ = false;
};
} // namespace

const char* const TListaArquivos::TipoArraste = "application/x-tessarine-lstarquivos";

TListaArquivos::TListaArquivos(QWidget* parent) : QTreeWidget(parent) {
    setItemDelegate(new TDelegadoNome(this));
}

void TListaArquivos::DefinirLargurasMinimas(const std::vector<int>& larguras) {
    minimas_ = larguras;
    AjustarColunas();
}

void TListaArquivos::AjustarColunas() {
    QHeaderView* h = header();
    const int n = std::min(columnCount(), static_cast<int>(minimas_.size()));
    if (n == 0) return;
    int outras = 0;
    for (int c = 1; c < n; ++c) {
        const int w = std::max({minimas_[c], sizeHintForColumn(c), h->sectionSizeHint(c)});
        h->resizeSection(c, w);
        outras += w;
    }
    h->resizeSection(0, std::max({minimas_[0], h->sectionSizeHint(0), viewport()->width() - outras}));
}

void TListaArquivos::resizeEvent(QResizeEvent* e) {
    QTreeWidget::resizeEvent(e);
    AjustarColunas();
}

QStringList TListaArquivos::mimeTypes() const { return {TipoArraste}; }

QMimeData* TListaArquivos::mimeData(const QList<QTreeWidgetItem*>& items) const {
    // The drop target copies what is selected when the drop happens; the rows' names only
    // say what is on its way.
    QStringList nomes;
    for (const QTreeWidgetItem* i : items) nomes << i->text(0);
    auto* dados = new QMimeData;
    dados->setData(TipoArraste, nomes.join('\n').toUtf8());
    return dados;
}

TShellListView::TShellListView(QWidget* parent) : QTreeView(parent) {}

bool TShellListView::Aceita(QDropEvent* e, TEstadoArraste estado) {
    bool aceitar = false;
    const QPoint pos = e->position().toPoint();
    if (OnDragOver) OnDragOver(e->source(), pos.x(), pos.y(), estado, aceitar);
    if (aceitar) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
    return aceitar;
}

void TShellListView::dragEnterEvent(QDragEnterEvent* e) { Aceita(e, dsDragEnter); }

void TShellListView::dragMoveEvent(QDragMoveEvent* e) { Aceita(e, dsDragMove); }

void TShellListView::dropEvent(QDropEvent* e) {
    // Only what the handlers accept lands; the file model never takes a drop itself.
    if (!Aceita(e, dsDragMove)) return;
    const QPoint pos = e->position().toPoint();
    if (OnDragDrop) OnDragDrop(e->source(), pos.x(), pos.y());
}

TArquivosPC::TArquivosPC(QFileSystemModel* fonte, QObject* parent) : QSortFilterProxyModel(parent) {
    setSourceModel(fonte);
}

QFileSystemModel* TArquivosPC::Fonte() const { return static_cast<QFileSystemModel*>(sourceModel()); }

QModelIndex TArquivosPC::DefinirPasta(const QString& caminho) {
    pasta_ = Fonte()->setRootPath(caminho);
    invalidateFilter();
    return mapFromSource(pasta_);
}

// The folders above the shown one stay, or it would have no index here.
bool TArquivosPC::filterAcceptsRow(int linha, const QModelIndex& pai) const {
    return pai != pasta_ || !Fonte()->isDir(Fonte()->index(linha, 0, pai));
}

} // namespace tessarine
