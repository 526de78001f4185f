#include "Componentes.h"

#include <algorithm>

#include <QPainter>

namespace tessarine {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetMinValue(int v) {
    min_ = v;
    max_ = std::max(max_, min_);
    SetProgress(progresso_);
}

void TGauge::SetMaxValue(int v) {
    max_ = v;
    min_ = std::min(min_, max_);
    SetProgress(progresso_);
}

void TGauge::SetProgress(int v) {
    progresso_ = std::clamp(v, min_, max_);
    update();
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

TListaArquivos::TListaArquivos(QWidget* parent) : QTreeWidget(parent) {}

TShellListView::TShellListView(QWidget* parent) : QTreeView(parent) {}

} // namespace tessarine
