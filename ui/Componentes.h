// Controls of our own that the layouts use where Qt has no match.
#pragma once

#include <QPixmap>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>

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

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int min_ = 0;
    int max_ = 100;
    int progresso_ = 0;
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

// The PS2 folder's file list.
class TListaArquivos : public QTreeWidget {
    Q_OBJECT
public:
    explicit TListaArquivos(QWidget* parent = nullptr);
};

// The PC folder's file list.
class TShellListView : public QTreeView {
    Q_OBJECT
public:
    explicit TShellListView(QWidget* parent = nullptr);
};

} // namespace tessarine
