// Controls of our own that the layouts use where Qt has no match.
#pragma once

#include <functional>
#include <vector>

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

class QFileSystemModel;

namespace tessarine {

// A progress gauge: its percentage as text over a black bar on white. Progress stays within
// MinValue..MaxValue; a range of zero width shows 0 %.
class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Progress() const { return progresso_; }
    void SetMinValue(int v);
    void SetMaxValue(int v);
    void SetProgress(int v);
    int PercentDone() const;

    QSize sizeHint() const override;

signals:
    // The position or the range changed (not sent when a step is held at the maximum).
    void ProgressoMudou(int Progress, int MaxValue);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Mudou(int antigo, int antigoMax, int antigoPorCento);
    int min_ = 0;
    int max_ = 100;
    int progresso_ = 0;
    int porCento_ = 0; // PercentDone as last computed
};

// A tool bar whose background is a picture tiled over its whole area.
class TBarraAcoes : public QToolBar {
    Q_OBJECT
public:
    explicit TBarraAcoes(QWidget* parent = nullptr);
    void DefinirFundo(const QPixmap& fundo);
    const QPixmap& Fundo() const { return fundo_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap fundo_;
};

// Draws no focus frame on an item that is not selected: the frame alone reads as a
// selection, and a command would then find nothing selected.
class TDelegadoSemFoco : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& i) const override;
};

// The PS2 folder's file list: rows are dragged out under a private type, and only the first
// column is edited in place.
class TListaArquivos : public QTreeWidget {
    Q_OBJECT
public:
    explicit TListaArquivos(QWidget* parent = nullptr);
    // The type of the rows dragged out of the list.
    static const char* const TipoArraste;
    // An in-place edit of a row's text ended with the text S (not when cancelled); the row
    // then takes the text S holds.
    std::function<void(QTreeWidgetItem* Item, QString& S)> OnEdited;
    QTreeWidgetItem* ItemDoIndice(const QModelIndex& i) const { return itemFromIndex(i); }

    // The least width of each column; every column but the first also widens to its
    // widest text, and the first takes the width the others leave.
    void DefinirLargurasMinimas(const std::vector<int>& larguras);
    void AjustarColunas();

protected:
    void resizeEvent(QResizeEvent* e) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

private:
    std::vector<int> minimas_;
};

// The states of a drag over a control, passed to its drag-over handler.
enum TEstadoArraste { dsDragEnter, dsDragLeave, dsDragMove };

// The PC folder's file list, a drop target whose handlers decide: OnDragOver sets Accept,
// OnDragDrop takes an accepted drop. Nothing else is dropped on it.
class TShellListView : public QTreeView {
    Q_OBJECT
public:
    explicit TShellListView(QWidget* parent = nullptr);
    std::function<void(QObject* Source, int X, int Y, TEstadoArraste State, bool& Accept)> OnDragOver;
    std::function<void(QObject* Source, int X, int Y)> OnDragDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool Aceita(QDropEvent* e, TEstadoArraste estado);
};

// The files of one PC folder, from a file system model. Such a model shows every folder on
// the way to a path it was once asked for (a former root, the working folder it starts in)
// whatever its filter says, so the folders of the shown folder are dropped here.
class TArquivosPC : public QSortFilterProxyModel {
    Q_OBJECT
public:
    TArquivosPC(QFileSystemModel* fonte, QObject* parent);
    QFileSystemModel* Fonte() const;
    // Lists `caminho`; the folder's index, as the view's root.
    QModelIndex DefinirPasta(const QString& caminho);

protected:
    bool filterAcceptsRow(int linha, const QModelIndex& pai) const override;

private:
    QPersistentModelIndex pasta_;
};

} // namespace tessarine
