// Test-support: the disk of DiscoMontado.h with its bitmap objects made by hand (no mounting),
// and ways to lay a bitmap's bits directly in the image.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "DiscoMontado.h"

namespace tessarine::teste {

class TDiscoPFS : public TDiscoMontado {
public:
    // limitar: the main bitmap is cut at the log or root, as mounting does.
    explicit TDiscoPFS(uint32_t setores, std::vector<uint32_t> subs = {}, bool limitar = true)
        : TDiscoMontado(setores, std::move(subs)) {
        p->Bitmaps[0] = std::make_unique<TFPS_Bitmap>(p, 0x201, 0);
        if (limitar) {
            TPFS_SuperBlock sb{};
            auto v = img->Ler(PosZona(0, 0x200), 512);
            std::memcpy(&sb, v.data(), 512);
            p->Bitmaps[0]->LimitarPeloSuperBloco(sb);
        }
        for (int i = 1; i <= p->NumSubs; ++i)
            p->Bitmaps[static_cast<size_t>(i)] = std::make_unique<TFPS_Bitmap>(p, 1, static_cast<uint8_t>(i));
    }

    int64_t PosBitmap(uint8_t s) const { return PosZona(s, p->Bitmaps[s]->Bloco); }

    // Lays the whole bitmap of part s (L bytes): every zone used but the given ranges
    // [first, first + count).
    void SoLivres(uint8_t s, const std::vector<std::pair<uint32_t, uint32_t>>& livres) {
        std::vector<uint8_t> b(static_cast<size_t>(p->Bitmaps[s]->Comprimento()), 0xFF);
        for (auto [z0, n] : livres)
            for (uint64_t z = z0; z < static_cast<uint64_t>(z0) + n; ++z)
                b[z / 8] = static_cast<uint8_t>(b[z / 8] & ~(1u << (z % 8)));
        img->Escrever(PosBitmap(s), b);
    }
    // Every zone of part s used.
    void Cheio(uint8_t s) { SoLivres(s, {}); }
};

} // namespace tessarine::teste
