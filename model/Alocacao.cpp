// Zone allocation for a new inode and its data: first fit in one run, else gathered runs.
// Nothing is marked here; the caller marks after writing.
#include <algorithm>

#include "ClassesTessarine.h"

namespace tessarine {

namespace {
constexpr const char* MSG_ALOCAR_ESPACO = "Não foi possível alocar espaço para o arquivo!";
} // namespace

bool TParticao::AlocarBlocos(TPFS_Inode& Inode) {
    std::vector<TPFS_BlockInfo> Lista;
    for (int i = 0; i <= NumSubs; ++i)
        if (Bitmaps[static_cast<size_t>(i)]) Bitmaps[static_cast<size_t>(i)]->ListarLivres(Lista);
    if (Lista.empty()) {
        MostrarErro(MSG_ALOCAR_ESPACO);
        return false;
    }

    Inode.Proprio = BlockInfo(0, 0, 0);
    uint64_t tamanho = Inode.Tamanho;
    uint64_t blocos = tamanho / TAMANHO_BLOCO + (tamanho % TAMANHO_BLOCO > 0 ? 1 : 0);
    Inode.NumBlocos = static_cast<uint32_t>(blocos);
    // The need comes from the full count, so a size past 32 bits never shrinks it.
    uint64_t falta = blocos + 1;

    // Pass 1: the inode and all its data in the first run large enough.
    for (const TPFS_BlockInfo& r : Lista) {
        if (r.Quantidade < falta) continue;
        uint32_t b = r.Bloco;
        uint16_t s = r.Sub;
        Inode.Proprio = BlockInfo(b, s, 1);
        Inode.SubProprio = s;
        Inode.Segmentos[0] = BlockInfo(b, s, 1);
        Inode.Segmentos[1] = BlockInfo(b + 1, s, static_cast<uint16_t>(blocos));
        Inode.NumSegmentos = 2;
        break;
    }
    if (Inode.Proprio.Bloco != 0) return true;

    // Pass 2: whole runs of 3 zones or more in list order, the last one cut to the need.
    uint32_t k = 0;
    for (size_t i = 0; i < Lista.size() && k < MAX_SEGMENTOS - 1 && falta > 0; ++i) {
        const TPFS_BlockInfo& r = Lista[i];
        if (r.Quantidade <= 2) continue;
        uint16_t toma = static_cast<uint16_t>(std::min<uint64_t>(r.Quantidade, falta));
        ++k;
        Inode.Segmentos[k] = BlockInfo(r.Bloco, r.Sub, toma);
        falta -= toma;
    }
    if (falta == 0) {
        TPFS_BlockInfo& primeiro = Inode.Segmentos[1];
        Inode.Segmentos[0] = BlockInfo(primeiro.Bloco, primeiro.Sub, 1);
        primeiro.Bloco = primeiro.Bloco + 1;
        primeiro.Quantidade = static_cast<uint16_t>(primeiro.Quantidade - 1);
        Inode.Proprio = Inode.Segmentos[0];
        Inode.SubProprio = static_cast<uint16_t>(Inode.Segmentos[0].Sub);
        Inode.NumSegmentos = k + 1;
    }
    return Inode.Proprio.Bloco != 0;
}

} // namespace tessarine
