// A partition's total size and free space, and their texts for the partition's caption.
#include <algorithm>

#include "ClassesTessarine.h"

namespace tessarine {

namespace {

// The bytes of a part that lie on the disk: a recorded length that runs past the disk's end
// (a damaged header, a cut image) holds no room there.
int64_t NoDisco(const TParticao& p, uint8_t sub) {
    const int64_t tamanho = p.TamanhoSub(sub);
    if (!p.HDD || !p.HDD->Aberto()) return tamanho;
    return std::clamp<int64_t>(p.HDD->TamanhoDispositivo() - p.InicioParte(sub), 0, tamanho);
}

} // namespace

int64_t TParticao::TamanhoTotal() const {
    int64_t total = 0;
    for (int i = 0; i <= NumSubs; ++i) total += NoDisco(*this, static_cast<uint8_t>(i));
    return total;
}

int64_t TParticao::EspacoLivre() {
    int64_t livre = 0;
    for (int i = 0; i <= NumSubs; ++i) {
        const auto& b = Bitmaps[static_cast<size_t>(i)];
        // A part without a bitmap has nothing known to be free. Zones past the disk's end count
        // as used (Montar limits the bitmap there).
        if (!b) continue;
        const int64_t ocupados = static_cast<int64_t>(TAMANHO_BLOCO) * b->ContarOcupados();
        livre += std::clamp<int64_t>(TamanhoSub(static_cast<uint8_t>(i)) - ocupados, 0,
                                     NoDisco(*this, static_cast<uint8_t>(i)));
    }
    return livre;
}

std::string TParticao::TextoTamanhoTotal() const {
    double m = static_cast<double>(TamanhoTotal()) / 1024 / 1024;
    if (m < 1024) return FormatarNumero(m, 0) + "MB";
    return FormatarNumero(m / 1024, 1) + "GB";
}

std::string TParticao::TextoEspacoLivre() {
    double m = static_cast<double>(EspacoLivre()) / 1024 / 1024;
    if (m < 1024) return FormatarNumero(m, 2) + "MB";
    return FormatarNumero(m / 1024, 2) + "GB";
}

} // namespace tessarine
