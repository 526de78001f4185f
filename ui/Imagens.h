// The windows' pictures: the two image lists and the JPEG decoder.
#pragma once

#include <cstdint>
#include <span>

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

namespace tessarine {

// A list of same-sized pictures addressed by index, from resource folder `pasta`.
class TListaImagens {
public:
    TListaImagens(const QString& pasta, int lado, int quantidade);
    // An empty icon outside 0..Count-1.
    QIcon Icone(int indice) const;
    int Count() const { return quantidade_; }
    QSize Tamanho() const { return QSize(lado_, lado_); }

private:
    QString pasta_;
    int lado_;
    int quantidade_;
};

// 16 x 16: the actions' pictures. 24 x 24: the tree's and the file list's.
const TListaImagens& img16();
const TListaImagens& img24();

// Makes the pictures of the resource file reachable; every reader here calls it.
void CarregarRecursos();

// Decodes JPEG bytes with libjpeg; a null image when they are no JPEG or are damaged.
QImage LerJPEG(std::span<const uint8_t> bytes);
// The tool bar's background picture, from the resources.
QImage FundoBarraFerramentas();

} // namespace tessarine
