// A partition's total size and free space, and their texts for the partition's caption.
#include "ClassesTessarine.h"

namespace tessarine {

int64_t TParticao::TamanhoTotal() const {
    int64_t total = Tamanho;
    for (int i = 1; i <= NumSubs; ++i) total += TamanhoSub(static_cast<uint8_t>(i));
    return total;
}

int64_t TParticao::EspacoLivre() {
    int64_t livre = TamanhoTotal();
    for (int i = 0; i <= NumSubs; ++i) {
        const auto& b = Bitmaps[static_cast<size_t>(i)];
        // A part without a bitmap has nothing known to be free.
        livre -= b ? static_cast<int64_t>(TAMANHO_BLOCO) * b->ContarOcupados() : TamanhoSub(static_cast<uint8_t>(i));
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
