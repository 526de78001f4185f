// Zone allocation: for a new inode and its data, first fit in one run, else gathered runs; and
// the zones a folder grows by. Nothing is marked here; the change marks them in its transaction.
#include <algorithm>

#include "Alteracao.h"
#include "ClassesTessarine.h"

namespace tessarine {

namespace {
constexpr const char* MSG_ALOCAR_ESPACO = "Não foi possível alocar espaço para o arquivo!";
constexpr uint32_t MAX_ZONAS_EXTENSAO = 65535;

// Free runs less the zones already promised in this operation.
std::vector<TPFS_BlockInfo> Subtrair(std::vector<TPFS_BlockInfo> livres, const std::vector<TPFS_BlockInfo>& tomadas) {
    for (const TPFS_BlockInfo& t : tomadas) {
        uint64_t ta = t.Bloco, tb = ta + static_cast<uint16_t>(t.Quantidade);
        if (ta == tb) continue;
        std::vector<TPFS_BlockInfo> r;
        r.reserve(livres.size() + 1);
        for (const TPFS_BlockInfo& x : livres) {
            uint64_t a = x.Bloco, b = a + static_cast<uint16_t>(x.Quantidade);
            uint16_t s = x.Sub;
            if (s != static_cast<uint16_t>(t.Sub) || tb <= a || b <= ta) {
                r.push_back(x);
                continue;
            }
            if (a < ta) r.push_back(BlockInfo(static_cast<uint32_t>(a), s, static_cast<uint16_t>(ta - a)));
            if (tb < b) r.push_back(BlockInfo(static_cast<uint32_t>(tb), s, static_cast<uint16_t>(b - tb)));
        }
        livres = std::move(r);
    }
    return livres;
}

} // namespace

// Every extent of an inode, its own zone included, as zones taken.
std::vector<TPFS_BlockInfo> ZonasDoInode(const TPFS_Inode& inode) {
    const auto s = SegmentosDe(inode);
    return std::vector<TPFS_BlockInfo>(s.begin(), s.end());
}

// Finds `falta` more zones for the folder: the run right behind its last extent, else one
// run large enough, else several runs, each a new extent.
bool AcharCrescimento(TParticao& p, TPFS_Inode& in, uint32_t& n, uint64_t falta,
                      const std::vector<TPFS_BlockInfo>& tomadas, std::vector<TPFS_BlockInfo>& ganhas) {
    std::vector<TPFS_BlockInfo> livres;
    for (int i = 0; i <= p.NumSubs; ++i)
        if (p.Bitmaps[static_cast<size_t>(i)]) p.Bitmaps[static_cast<size_t>(i)]->ListarLivres(livres);
    livres = Subtrair(std::move(livres), tomadas);

    for (uint32_t k = n; k-- > 1;) {
        TPFS_BlockInfo& ultimo = in.Segmentos[k];
        uint16_t q = ultimo.Quantidade;
        if (q == 0) continue;
        uint64_t fim = static_cast<uint64_t>(ultimo.Bloco) + q;
        if (q + falta <= MAX_ZONAS_EXTENSAO) {
            for (const TPFS_BlockInfo& r : livres) {
                if (r.Sub != static_cast<uint16_t>(ultimo.Sub) || r.Bloco != fim || r.Quantidade < falta) continue;
                ganhas.push_back(BlockInfo(static_cast<uint32_t>(fim), ultimo.Sub, static_cast<uint16_t>(falta)));
                ultimo.Quantidade = static_cast<uint16_t>(q + falta);
                return true;
            }
        }
        break;
    }
    if (n >= MAX_SEGMENTOS) return false;
    for (const TPFS_BlockInfo& r : livres) {
        if (r.Quantidade < falta) continue;
        TPFS_BlockInfo e = BlockInfo(r.Bloco, r.Sub, static_cast<uint16_t>(falta));
        in.Segmentos[n++] = e;
        ganhas.push_back(e);
        return true;
    }
    std::vector<TPFS_BlockInfo> novas;
    uint32_t m = n;
    for (const TPFS_BlockInfo& r : livres) {
        if (falta == 0 || m >= MAX_SEGMENTOS) break;
        uint16_t toma = static_cast<uint16_t>(std::min<uint64_t>(r.Quantidade, falta));
        novas.push_back(BlockInfo(r.Bloco, r.Sub, toma));
        ++m;
        falta -= toma;
    }
    if (falta > 0) return false;
    for (const TPFS_BlockInfo& e : novas) in.Segmentos[n++] = e;
    ganhas.insert(ganhas.end(), novas.begin(), novas.end());
    return true;
}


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
