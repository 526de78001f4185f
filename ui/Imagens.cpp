/*
 * Serves icons from the compiled-in resources by index and decodes JPEG data from memory. Readers
 * register the resources before building a path into them; the tool bar background is read whole
 * and passed through LerJPEG. libjpeg reports fatal errors through a callback, which here jumps
 * back into Decodificar, so damaged data ends as a null image.
 */
#include "Imagens.h"

#include <csetjmp>
#include <cstdio>

#include <QFile>

#include <jpeglib.h>

// Resources of a static library are linked in only when named.
static void IniciarRecursos() { Q_INIT_RESOURCE(recursos); }

namespace tessarine {

void CarregarRecursos() {
    // The static initialiser runs the registration on the first call only.
    static const bool feito = (IniciarRecursos(), true);
    (void)feito;
}

TListaImagens::TListaImagens(const QString& pasta, int lado, int quantidade)
    : pasta_(pasta), lado_(lado), quantidade_(quantidade) {}

QIcon TListaImagens::Icone(int indice) const {
    CarregarRecursos();
    if (indice < 0 || indice >= quantidade_) return QIcon();
    // The index is padded to two digits: 3 in ":/img16" gives ":/img16/03.png".
    return QIcon(QString("%1/%2.png").arg(pasta_).arg(indice, 2, 10, QChar('0')));
}

const TListaImagens& img16() {
    static const TListaImagens l(":/img16", 16, 15);
    return l;
}

const TListaImagens& img24() {
    static const TListaImagens l(":/img24", 24, 4);
    return l;
}

namespace {
// libjpeg's default handler ends the process; this one jumps back to the decoder.
struct TErroJPEG {
    // Must stay the first member: SairComErro casts the pointer to it back to the whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf volta;
};

[[noreturn]] void SairComErro(j_common_ptr cinfo) {
    auto* erro = reinterpret_cast<TErroJPEG*>(cinfo->err);
    std::longjmp(erro->volta, 1);
}

void IgnorarMensagem(j_common_ptr) {}

// Nothing but C state lives across the jump: the image is the caller's.
bool Decodificar(std::span<const uint8_t> bytes, QImage& img) {
    jpeg_decompress_struct cinfo;
    TErroJPEG erro;
    cinfo.err = jpeg_std_error(&erro.mgr);
    erro.mgr.error_exit = SairComErro;
    erro.mgr.output_message = IgnorarMensagem;
    // Gives 0 when set and 1 after SairComErro jumps, so it must come before the libjpeg calls
    // that can fail.
    if (setjmp(erro.volta)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header, which picks a default, and before the start; it matches
    // Format_RGB888's three bytes per pixel.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    img = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                 QImage::Format_RGB888);
    if (img.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // QImage pads its rows to four bytes, so each address comes from scanLine, not from width
        // times 3.
        JSAMPROW linha = img.scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &linha, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}
} // namespace

QImage LerJPEG(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return QImage();
    QImage img;
    if (!Decodificar(bytes, img)) return QImage();
    return img;
}

QImage FundoBarraFerramentas() {
    CarregarRecursos();
    QFile f(":/fundo_barra.jpg");
    if (!f.open(QIODevice::ReadOnly)) return QImage();
    QByteArray dados = f.readAll();
    return LerJPEG(std::span(reinterpret_cast<const uint8_t*>(dados.constData()), static_cast<size_t>(dados.size())));
}

} // namespace tessarine
