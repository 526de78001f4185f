// Draws the program's pictures (the two image lists, the program icon) as PNG files and
// writes the tool bar's background strip as a JPEG with libjpeg. Run it by hand when a
// picture changes; its output is kept in ui/recursos:
//   QT_QPA_PLATFORM=offscreen build/ui/desenhar_recursos ui/recursos
#include <cstdio>
#include <functional>
#include <vector>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <jpeglib.h>

namespace {

// Every picture is drawn on a 16-unit grid and scaled to the size asked for.
using TDesenho = std::function<void(QPainter&)>;

// Colours used by more than one picture; a change here reaches each of them.
const QColor kContorno(70, 70, 70);
const QColor kPapel(255, 255, 255);
const QColor kPastaClara(255, 214, 102);
const QColor kPastaEscura(214, 160, 40);
const QColor kVerde(40, 160, 60);
const QColor kVermelho(210, 40, 40);
const QColor kAzul(60, 110, 190);

// The width is in grid units, so an outline grows with the picture: 1.0 is one pixel at size 16
// and sixteen at 256.
QPen Caneta(const QColor& c, double largura = 1.0) {
    QPen p(c, largura);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}

void Pagina(QPainter& p) {
    QPainterPath folha;
    folha.moveTo(3.5, 1.5);
    folha.lineTo(9.5, 1.5);
    folha.lineTo(12.5, 4.5);
    folha.lineTo(12.5, 14.5);
    folha.lineTo(3.5, 14.5);
    folha.closeSubpath();
    p.setPen(Caneta(kContorno));
    p.setBrush(kPapel);
    p.drawPath(folha);
    // Left open on purpose: filling closes the path by itself, and its diagonal is already
    // outlined by the sheet.
    QPainterPath dobra;
    dobra.moveTo(9.5, 1.5);
    dobra.lineTo(9.5, 4.5);
    dobra.lineTo(12.5, 4.5);
    p.setBrush(QColor(225, 225, 225));
    p.drawPath(dobra);
}

// The base of the delete, rename and add-files pictures, which draw their own mark on top of it.
void PaginaComLinhas(QPainter& p) {
    Pagina(p);
    p.setPen(Caneta(QColor(160, 170, 190)));
    for (double y : {6.5, 8.5, 10.5}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
}

// The tab is painted first and the front over its lower part, which hides the tab's unclosed
// bottom edge.
void Pasta(QPainter& p) {
    p.setPen(Caneta(kPastaEscura.darker(130)));
    QPainterPath aba;
    aba.moveTo(1.5, 4.5);
    aba.lineTo(1.5, 3.0);
    aba.lineTo(2.5, 2.5);
    aba.lineTo(6.0, 2.5);
    aba.lineTo(7.5, 4.0);
    aba.lineTo(14.5, 4.0);
    aba.lineTo(14.5, 5.5);
    p.setBrush(kPastaEscura);
    p.drawPath(aba);
    // Gradients use grid coordinates too. This one runs from y 4 to 14, a little past the front's
    // 5.0 to 13.5.
    QLinearGradient g(0, 4, 0, 14);
    g.setColorAt(0, kPastaClara.lighter(110));
    g.setColorAt(1, kPastaClara.darker(108));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 5.0, 13.0, 8.5), 0.8, 0.8);
}

void PastaAberta(QPainter& p) {
    p.setPen(Caneta(kPastaEscura.darker(130)));
    QPainterPath fundo;
    fundo.moveTo(1.5, 13.5);
    fundo.lineTo(1.5, 3.0);
    fundo.lineTo(2.5, 2.5);
    fundo.lineTo(6.0, 2.5);
    fundo.lineTo(7.5, 4.0);
    fundo.lineTo(13.5, 4.0);
    fundo.lineTo(13.5, 7.0);
    p.setBrush(kPastaEscura);
    p.drawPath(fundo);
    p.setBrush(kPapel);
    p.drawRect(QRectF(3.5, 5.5, 8.0, 4.0));
    QPainterPath frente;
    frente.moveTo(1.5, 13.5);
    frente.lineTo(4.0, 7.5);
    frente.lineTo(15.0, 7.5);
    frente.lineTo(12.5, 13.5);
    frente.closeSubpath();
    QLinearGradient g(0, 7, 0, 14);
    g.setColorAt(0, kPastaClara.lighter(115));
    g.setColorAt(1, kPastaClara);
    p.setBrush(g);
    p.drawPath(frente);
}

void Caixa(QPainter& p, const QRectF& r, const QColor& cor) {
    // darker(160) divides the brightness by 1.6, so the outline follows whichever fill is passed.
    p.setPen(Caneta(cor.darker(160)));
    p.setBrush(cor);
    p.drawRect(r);
}

// The connecting lines come before the boxes, which then cover their ends: the stem starts at 6.0,
// the lower edge of the top box, and the branches stop at 10.5, the upper edge of the bottom two.
void Particao(QPainter& p) {
    p.setPen(Caneta(kContorno));
    p.drawLine(QPointF(8.0, 6.0), QPointF(8.0, 8.5));
    p.drawLine(QPointF(4.0, 8.5), QPointF(12.0, 8.5));
    p.drawLine(QPointF(4.0, 8.5), QPointF(4.0, 10.5));
    p.drawLine(QPointF(12.0, 8.5), QPointF(12.0, 10.5));
    Caixa(p, QRectF(5.5, 1.5, 5.0, 4.5), kAzul);
    Caixa(p, QRectF(1.5, 10.5, 5.0, 4.0), QColor(120, 170, 230));
    Caixa(p, QRectF(9.5, 10.5, 5.0, 4.0), QColor(120, 170, 230));
}

// A plus or minus sign in a small disc at the lower right.
void Sinal(QPainter& p, const QColor& cor, bool mais, const QPointF& c = QPointF(11.5, 11.5), double r = 4.0) {
    p.setPen(Caneta(cor.darker(150)));
    p.setBrush(cor);
    p.drawEllipse(c, r, r);
    p.setPen(Caneta(Qt::white, 1.6));
    // The strokes reach 0.55 of the radius: with r at 4.0, b is 2.2 and the bar runs from 9.3 to
    // 13.7, leaving a rim of the disc around it.
    double b = r * 0.55;
    p.drawLine(QPointF(c.x() - b, c.y()), QPointF(c.x() + b, c.y()));
    if (mais) p.drawLine(QPointF(c.x(), c.y() - b), QPointF(c.x(), c.y() + b));
}

// The pencil is drawn upright around its own origin and slanted by the painter. The saved state is
// restored at the end so that the shift and turn don't reach later drawing.
void Lapis(QPainter& p) {
    p.save();
    // The later call acts first on the points: they are turned, then moved. Positive angles turn
    // clockwise on screen, so the tip at (0, 5) lands near (6.5, 11.5), at the lower left.
    p.translate(10.0, 8.0);
    p.rotate(45);
    p.setPen(Caneta(QColor(120, 80, 20)));
    p.setBrush(QColor(240, 180, 50));
    p.drawRect(QRectF(-1.5, -7.0, 3.0, 9.0));
    p.setBrush(QColor(240, 150, 150));
    p.drawRect(QRectF(-1.5, -8.5, 3.0, 1.5));
    QPainterPath ponta;
    ponta.moveTo(-1.5, 2.0);
    ponta.lineTo(1.5, 2.0);
    ponta.lineTo(0.0, 5.0);
    ponta.closeSubpath();
    p.setBrush(QColor(240, 220, 180));
    p.drawPath(ponta);
    p.restore();
}

// The body spans 0.5 to 9.5 both ways from the offset o, with its top right corner cut.
void Disquete(QPainter& p, const QPointF& o, const QColor& cor) {
    p.save();
    p.translate(o);
    QPainterPath corpo;
    corpo.moveTo(0.5, 0.5);
    corpo.lineTo(8.0, 0.5);
    corpo.lineTo(9.5, 2.0);
    corpo.lineTo(9.5, 9.5);
    corpo.lineTo(0.5, 9.5);
    corpo.closeSubpath();
    p.setPen(Caneta(cor.darker(170)));
    p.setBrush(cor);
    p.drawPath(corpo);
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(QRectF(2.5, 0.5, 5.0, 3.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.0, 5.5, 6.0, 4.0));
    p.restore();
}

// The rear disk covers 6 to 15 across and 1 to 10 down, the front one the reverse. They overlap
// between 6 and 10, where the second one drawn lies on top.
void DoisDisquetes(QPainter& p) {
    Disquete(p, QPointF(5.5, 0.5), QColor(70, 90, 150));
    Disquete(p, QPointF(0.5, 5.5), kAzul);
}

// The prongs reach down to 5.0 and the body starts at 4.5, so the body must follow them to hide
// their roots.
void Tomada(QPainter& p) {
    p.setPen(Caneta(kContorno));
    p.setBrush(QColor(90, 90, 90));
    // Prongs, body, cord.
    p.drawRect(QRectF(5.0, 1.0, 1.5, 4.0));
    p.drawRect(QRectF(9.5, 1.0, 1.5, 4.0));
    QLinearGradient g(4, 0, 12, 0);
    g.setColorAt(0, QColor(235, 235, 235));
    g.setColorAt(1, QColor(170, 170, 170));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(3.5, 4.5, 9.0, 6.0), 1.5, 1.5);
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(QRectF(6.5, 10.5, 3.0, 2.0));
    p.setPen(Caneta(QColor(40, 40, 40), 1.5));
    // Without this the path would be filled between the curve and the straight line joining its
    // ends.
    p.setBrush(Qt::NoBrush);
    QPainterPath fio;
    fio.moveTo(8.0, 12.5);
    fio.cubicTo(8.0, 15.0, 4.0, 13.0, 2.0, 15.0);
    p.drawPath(fio);
}

void DiscoCruz(QPainter& p) {
    // The centre lies up and left of the disc's own (8, 8), which puts the light spot off centre.
    QRadialGradient g(QPointF(6.5, 6.0), 8.0);
    g.setColorAt(0, QColor(250, 110, 100));
    g.setColorAt(1, kVermelho);
    p.setPen(Caneta(kVermelho.darker(150)));
    p.setBrush(g);
    p.drawEllipse(QPointF(8.0, 8.0), 6.5, 6.5);
    p.setPen(Caneta(Qt::white, 2.0));
    p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
    p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
}

// Drawn upright from -7.5 to 7.5 around the middle of the grid, then turned counterclockwise: the
// blade's end at (0, -7.5) lands near (2.7, 2.7) and the handle at the lower right.
void ChaveFenda(QPainter& p) {
    p.save();
    p.translate(8.0, 8.0);
    p.rotate(-45);
    p.setPen(Caneta(QColor(90, 90, 100)));
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(QRectF(-0.75, -7.0, 1.5, 7.5));
    p.setBrush(QColor(190, 200, 210));
    p.drawRect(QRectF(-1.25, -7.5, 2.5, 1.0));
    p.setPen(Caneta(QColor(150, 30, 30)));
    QLinearGradient g(-2.5, 0, 2.5, 0);
    g.setColorAt(0, QColor(240, 80, 60));
    g.setColorAt(1, QColor(170, 30, 20));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(-2.5, 0.5, 5.0, 7.0), 1.5, 1.5);
    p.restore();
}

void MaisVerde(QPainter& p) {
    QPainterPath cruz;
    // Winding fill counts the square where the bars cross as inside; the default rule would leave
    // a hole there. simplified() then merges both into one outline, so no inner edges are stroked
    // across the middle.
    cruz.setFillRule(Qt::WindingFill);
    cruz.addRect(QRectF(6.0, 2.0, 4.0, 12.0));
    cruz.addRect(QRectF(2.0, 6.0, 12.0, 4.0));
    cruz = cruz.simplified();
    p.setPen(Caneta(kVerde.darker(150)));
    QLinearGradient g(0, 2, 0, 14);
    g.setColorAt(0, kVerde.lighter(140));
    g.setColorAt(1, kVerde);
    p.setBrush(g);
    p.drawPath(cruz);
}

// A drum standing for a disk: a cylinder seen a little from above.
void Balde(QPainter& p, double topo = 3.0) {
    // esq and dir are the side walls, topo and base the heights where they start and end, and ry
    // is half the height of the ellipses.
    const double esq = 2.5, dir = 13.5, base = 14.0, ry = 1.8;
    QPainterPath corpo;
    corpo.moveTo(esq, topo);
    corpo.lineTo(esq, base);
    // Angles here are whole degrees, counterclockwise from the right. From 180, the left wall, the
    // arc sweeps 180 through the bottom to the right wall.
    corpo.arcTo(QRectF(esq, base - ry, dir - esq, 2 * ry), 180, 180);
    corpo.lineTo(dir, topo);
    corpo.closeSubpath();
    QLinearGradient g(esq, 0, dir, 0);
    g.setColorAt(0, QColor(140, 150, 165));
    g.setColorAt(0.45, QColor(225, 230, 238));
    g.setColorAt(1, QColor(120, 130, 145));
    p.setPen(Caneta(QColor(70, 75, 85)));
    p.setBrush(g);
    p.drawPath(corpo);
    p.setBrush(QColor(190, 198, 210));
    // The lid comes after the body, whose flat upper edge it covers.
    p.drawEllipse(QRectF(esq, topo - ry, dir - esq, 2 * ry));
    p.setPen(Caneta(QColor(90, 95, 105)));
    p.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, hence the factor. The arc goes from 190 to 350
    // degrees, the front half of an ellipse midway between topo and base, stopping 10 degrees
    // short of each side.
    p.drawArc(QRectF(esq + 0.5, (topo + base) / 2 - ry, dir - esq - 1.0, 2 * ry), 190 * 16, 160 * 16);
}

void BaldeSeta(QPainter& p) {
    // Lowers the lid from the default 3.0 to 5.0 to make room for the arrow, which is drawn
    // afterwards so that its tip, at y 9.0, shows over the drum.
    Balde(p, 5.0);
    QPainterPath seta;
    seta.moveTo(6.5, 0.5);
    seta.lineTo(9.5, 0.5);
    seta.lineTo(9.5, 4.5);
    seta.lineTo(12.0, 4.5);
    seta.lineTo(8.0, 9.0);
    seta.lineTo(4.0, 4.5);
    seta.lineTo(6.5, 4.5);
    seta.closeSubpath();
    p.setPen(Caneta(kVerde.darker(160)));
    p.setBrush(kVerde.lighter(120));
    p.drawPath(seta);
}

// The program's icon: a hard disk drive seen from above, with its platter and arm.
void IconePrograma(QPainter& p) {
    // Layers are painted from the case up to the platter, hub and arm, each over the one before.
    QLinearGradient g(0, 0, 0, 16);
    g.setColorAt(0, QColor(95, 105, 125));
    g.setColorAt(1, QColor(45, 50, 65));
    p.setPen(Caneta(QColor(30, 32, 40), 0.6));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.0, 1.0, 14.0, 14.0), 2.0, 2.0);
    QRadialGradient d(QPointF(6.5, 6.0), 7.0);
    d.setColorAt(0, QColor(245, 248, 255));
    d.setColorAt(0.6, QColor(170, 185, 210));
    d.setColorAt(1, QColor(110, 125, 150));
    p.setBrush(d);
    p.drawEllipse(QPointF(7.5, 7.5), 5.5, 5.5);
    p.setBrush(QColor(60, 65, 80));
    p.drawEllipse(QPointF(7.5, 7.5), 1.1, 1.1);
    p.setPen(Caneta(QColor(230, 190, 60), 1.1));
    // The arm runs from its pivot to a point over the platter; the pivot cap is drawn last to
    // cover the arm's end.
    p.drawLine(QPointF(13.0, 13.0), QPointF(9.5, 5.5));
    p.setBrush(QColor(230, 190, 60));
    p.setPen(Caneta(QColor(150, 110, 20), 0.5));
    p.drawEllipse(QPointF(13.0, 13.0), 1.3, 1.3);
}

QImage Desenhar(const TDesenho& desenho, int tamanho) {
    QImage img(tamanho, tamanho, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before painting.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid onto the image: at size 24 a unit is 1.5 pixels. The divisor is a
    // double, as integer division would give 1 there.
    p.scale(tamanho / 16.0, tamanho / 16.0);
    desenho(p);
    // The painter must let go of the image before it is returned.
    p.end();
    return img;
}

// A failure is reported and returned, not fatal, so the caller can go on to the next picture.
bool Salvar(const QImage& img, const QString& caminho) {
    if (!img.save(caminho, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(caminho));
        return false;
    }
    return true;
}

// The tool bar's background: a 5 x 31 strip shading from light to a warm grey.
bool GravarFundo(const QString& caminho) {
    const int l = 5, a = 31;
    std::vector<unsigned char> px(static_cast<size_t>(l * a * 3));
    for (int y = 0; y < a; ++y) {
        // Dividing by a - 1 makes t exactly 0 in the top row and 1 in the bottom one. The colour
        // goes from (252, 252, 250) to (222, 221, 212); in row 15, t is 0.5 and gives (237, 236,
        // 231).
        double t = y / double(a - 1);
        int r = int(252 - 30 * t), gg = int(252 - 31 * t), b = int(250 - 38 * t);
        for (int x = 0; x < l; ++x) {
            unsigned char* c = &px[static_cast<size_t>((y * l + x) * 3)];
            c[0] = static_cast<unsigned char>(r);
            c[1] = static_cast<unsigned char>(gg);
            c[2] = static_cast<unsigned char>(b);
        }
    }
    FILE* f = std::fopen(qPrintable(caminho), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error manager must be in place before jpeg_create_compress, which can already report
    // through it. The standard one ends the program on a fatal error, so the calls below return no
    // failure to test.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = l;
    cinfo.image_height = a;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the colour space set above, and the quality adjusts the tables they
    // install, so this order matters.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // The write itself advances next_scanline, so one row per call ends the loop after 31 rows.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW linha = &px[static_cast<size_t>(cinfo.next_scanline * l * 3)];
        jpeg_write_scanlines(&cinfo, &linha, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // fclose flushes what is still buffered, so its result counts as part of the write.
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: desenhar_recursos <folder>\n");
        return 2;
    }
    QDir saida(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates the output folder itself when it is missing, and accepts one that
    // exists.
    saida.mkpath("img16");
    saida.mkpath("img24");
    saida.mkpath("icone");

    // The image lists: index -> picture.
    const std::vector<TDesenho> lista = {
        Particao,                                    // 0 partition
        Pasta,                                       // 1 folder
        PastaAberta,                                 // 2 open folder
        Pagina,                                      // 3 file
        [](QPainter& p) { Pasta(p); Sinal(p, kVerde, true); },          // 4 new folder
        [](QPainter& p) { PaginaComLinhas(p); Sinal(p, kVermelho, false); }, // 5 delete
        [](QPainter& p) { PaginaComLinhas(p); Lapis(p); },              // 6 rename
        DoisDisquetes,                               // 7 copy out
        Tomada,                                      // 8 exit
        [](QPainter& p) { PaginaComLinhas(p); Sinal(p, kVerde, true); }, // 9 add files
        DiscoCruz,                                   // 10 remove
        ChaveFenda,                                  // 11 format
        MaisVerde,                                   // 12 create
        BaldeSeta,                                   // 13 mount
        [](QPainter& p) { Balde(p); },               // 14 unmount
    };
    bool ok = true;
    // The position in the list becomes the file name: entry 4 is written as 04.png, and
    // TListaImagens looks it up by that index. Reordering entries therefore changes the pictures
    // the windows show, and a new one also needs the count in img16() raised.
    for (size_t i = 0; i < lista.size(); ++i) {
        QString nome = QString("%1.png").arg(i, 2, 10, QChar('0'));
        // &= evaluates its right side even after a failure, so the remaining pictures are still
        // written and the exit code becomes 1.
        ok &= Salvar(Desenhar(lista[i], 16), saida.filePath("img16/" + nome));
        // The 24-pixel list holds just the first four pictures, matching the count given in
        // img24().
        if (i < 4) ok &= Salvar(Desenhar(lista[i], 24), saida.filePath("img24/" + nome));
    }
    // Each size is drawn afresh from the shapes rather than resized from one bitmap.
    for (int t : {16, 24, 32, 48, 64, 128, 256})
        ok &= Salvar(Desenhar(IconePrograma, t), saida.filePath(QString("icone/tessarine-%1.png").arg(t)));
    ok &= GravarFundo(saida.filePath("fundo_barra.jpg"));
    return ok ? 0 : 1;
}
