// Zone bitmaps: one bit per zone, bit z%8 of byte z/8, 1 = used. The disk holds the only copy.
#include <algorithm>
#include <bit>
#include <cstring>

#include "ClassesTessarine.h"

namespace tessarine {

namespace {

constexpr uint32_t MAX_RUN = 65535;

int64_t SetoresInteiros(int64_t bytes) { return static_cast<int64_t>(ArredondarSetor(static_cast<uint64_t>(bytes))); }

// Sets or clears the bits of zones [a, b).
void AplicarFaixa(std::vector<uint8_t>& MS, uint64_t a, uint64_t b, bool ocupar) {
    auto bit = [&](uint64_t z) {
        uint8_t m = static_cast<uint8_t>(1u << (z % 8));
        if (ocupar) MS[z / 8] |= m;
        else MS[z / 8] &= static_cast<uint8_t>(~m);
    };
    while (a < b && a % 8 != 0) bit(a++);
    if (b - a >= 8) {
        uint64_t bytes = (b - a) / 8;
        std::memset(MS.data() + a / 8, ocupar ? 0xFF : 0x00, bytes);
        a += bytes * 8;
    }
    while (a < b) bit(a++);
}

// Bits of value 1 in bytes [ini, fim).
uint64_t ContarBits(const uint8_t* p, size_t ini, size_t fim) {
    uint64_t n = 0;
    size_t k = ini;
    for (; k + 8 <= fim; k += 8) {
        uint64_t w;
        std::memcpy(&w, p + k, 8);
        n += static_cast<uint64_t>(std::popcount(w));
    }
    for (; k < fim; ++k) n += static_cast<uint64_t>(std::popcount(p[k]));
    return n;
}

} // namespace

TFPS_Bitmap::TFPS_Bitmap(TParticao* particao, uint32_t bloco, uint8_t sub)
    : Particao(particao), Sub(sub), Bloco(bloco) {}

int64_t TFPS_Bitmap::Comprimento() const { return Particao->TamanhoSub(Sub) / TAMANHO_BLOCO / 8; }

void TFPS_Bitmap::LimitarA(uint32_t primeiraZonaAlheia) {
    if (primeiraZonaAlheia <= Bloco) return;
    int64_t l = static_cast<int64_t>(primeiraZonaAlheia - Bloco) * TAMANHO_BLOCO;
    Limite = Limite < 0 ? l : std::min(Limite, l);
}

void TFPS_Bitmap::LimitarPeloSuperBloco(const TPFS_SuperBlock& sb) {
    for (const TPFS_BlockInfo& b : {sb.Log, sb.Raiz})
        if (SubDe(b) == Sub) LimitarA(b.Bloco);
    // A damaged bitmap may show the log or the root inode free: handing them out would put a
    // file over them.
    if (SubDe(sb.Log) == Sub && sb.Log.Bloco > Bloco)
        MetadadosAte = std::max<uint64_t>(MetadadosAte, static_cast<uint64_t>(sb.Log.Bloco) + static_cast<uint16_t>(sb.Log.Quantidade));
    if (SubDe(sb.Raiz) == Sub && sb.Raiz.Bloco > Bloco)
        MetadadosAte = std::max<uint64_t>(MetadadosAte, static_cast<uint64_t>(sb.Raiz.Bloco) + 1);
}

int64_t TFPS_Bitmap::ComprimentoUtil() const {
    int64_t l = Comprimento();
    return Limite < 0 ? l : std::min(l, Limite);
}

uint64_t TFPS_Bitmap::ZonasReservadas() const {
    int64_t util = ComprimentoUtil();
    // The bitmap lies right behind the part's header area (and, in the main part, the superblock).
    uint64_t fim = static_cast<uint64_t>(Bloco) + static_cast<uint64_t>((util + TAMANHO_BLOCO - 1) / TAMANHO_BLOCO);
    return std::min(fim, static_cast<uint64_t>(util) * 8);
}

bool TFPS_Bitmap::Carregar(std::vector<uint8_t>& MS) {
    int64_t n = SetoresInteiros(ComprimentoUtil());
    MS.assign(static_cast<size_t>(n), 0xFF);
    // No usable bytes (a part that holds nothing usable): nothing to read, wherever it lies.
    if (n == 0) return true;
    int64_t pos = Particao->PosicaoBloco(Bloco, Sub);
    if (pos < 0) return false;
    THDD* hdd = Particao->HDD;
    hdd->Posicionar(pos, FILE_BEGIN);
    int64_t r = std::clamp<int64_t>(hdd->Ler(MS, static_cast<uint32_t>(n)), 0, n);
    // What the disk did not deliver is no bitmap: it must never read as free.
    std::fill(MS.begin() + r, MS.end(), 0xFF);
    return r == n;
}

bool TFPS_Bitmap::Gravar(const std::vector<uint8_t>& MS, TTransacao& T) {
    const int64_t n = SetoresInteiros(ComprimentoUtil());
    if (static_cast<int64_t>(MS.size()) != n || (n > 0 && Particao->PosicaoBloco(Bloco, Sub) < 0)) {
        Particao->HDD->RegistrarFalha("bitmap da sub-partição " + std::to_string(Sub) + " não gravado");
        return false;
    }
    if (n == 0) return true;
    std::vector<uint8_t> antes(MS.size());
    if (!T.Ler(Sub, static_cast<uint64_t>(Bloco) * TAMANHO_BLOCO, antes)) {
        Particao->HDD->RegistrarFalha("bitmap da sub-partição " + std::to_string(Sub) + " não gravado");
        return false;
    }
    return JuntarMudancas(MS, antes, T);
}

bool TFPS_Bitmap::JuntarMudancas(const std::vector<uint8_t>& MS, const std::vector<uint8_t>& antes, TTransacao& T) {
    const uint64_t inicio = static_cast<uint64_t>(Bloco) * TAMANHO_BLOCO;
    for (size_t s = 0; s < MS.size(); s += TAMANHO_SETOR) {
        if (std::memcmp(MS.data() + s, antes.data() + s, TAMANHO_SETOR) == 0) continue;
        if (!T.Alterar(Sub, inicio + s, std::span<const uint8_t>(MS.data() + s, TAMANHO_SETOR))) {
            Particao->HDD->RegistrarFalha("o bitmap da sub-partição " + std::to_string(Sub) + " não pôde ser marcado");
            return false;
        }
    }
    return true;
}

void TFPS_Bitmap::AplicarInode(std::vector<uint8_t>& MS, const TPFS_Inode& Inode, bool Ocupar) const {
    uint64_t bits = static_cast<uint64_t>(ComprimentoUtil()) * 8;
    uint64_t reservadas = ZonasReservadas();
    for (const TPFS_BlockInfo& e : SegmentosDe(Inode)) {
        if (SubDe(e) != Sub) continue;
        uint64_t a = e.Bloco;
        uint64_t b = std::min<uint64_t>(a + static_cast<uint16_t>(e.Quantidade), bits);
        // Header and bitmap zones stay used whatever an inode claims.
        if (!Ocupar) a = std::max(a, reservadas);
        if (a < b) AplicarFaixa(MS, a, b, Ocupar);
    }
}

bool TFPS_Bitmap::Marcar(const TPFS_Inode& Inode, bool Ocupar, TTransacao& T) {
    const int64_t n = SetoresInteiros(ComprimentoUtil());
    if (n == 0) return true;
    const uint64_t inicio = static_cast<uint64_t>(Bloco) * TAMANHO_BLOCO;
    std::vector<uint8_t> MS(static_cast<size_t>(n));
    if (!T.Ler(Sub, inicio, MS)) {
        Particao->HDD->RegistrarFalha("o bitmap da sub-partição " + std::to_string(Sub) +
                                      " não pôde ser lido inteiro; nada foi marcado");
        return false;
    }
    const std::vector<uint8_t> antes = MS;
    AplicarInode(MS, Inode, Ocupar);
    return JuntarMudancas(MS, antes, T);
}

void TFPS_Bitmap::ListarLivres(std::vector<TPFS_BlockInfo>& Lista) {
    std::vector<uint8_t> MS;
    Carregar(MS); // undelivered bytes read as used
    uint64_t total = static_cast<uint64_t>(ComprimentoUtil()) * 8;
    // Nor are the log and root inode behind the bitmap, whatever their bits say.
    uint64_t inicio = std::min(std::max(ZonasReservadas(), MetadadosAte), total);
    // A stretch of free zones goes out in runs of at most 65,535.
    auto emitir = [&](uint64_t z, uint64_t n) {
        while (n > 0) {
            uint32_t q = static_cast<uint32_t>(std::min<uint64_t>(n, MAX_RUN));
            Lista.push_back(BlockInfo(static_cast<uint32_t>(z), Sub, static_cast<uint16_t>(q)));
            z += q;
            n -= q;
        }
    };
    bool emTrecho = false;
    uint64_t ini = 0;
    for (uint64_t k = inicio / 8; k < total / 8; ++k) {
        uint8_t v = MS[k];
        if (k == inicio / 8) v |= static_cast<uint8_t>((1u << (inicio % 8)) - 1);
        if (v == 0xFF) {
            if (emTrecho) emitir(ini, k * 8 - ini);
            emTrecho = false;
        } else if (v == 0x00) {
            if (!emTrecho) ini = k * 8;
            emTrecho = true;
        } else {
            for (uint64_t b = 0; b < 8; ++b) {
                uint64_t z = k * 8 + b;
                if (v >> b & 1) {
                    if (emTrecho) emitir(ini, z - ini);
                    emTrecho = false;
                } else if (!emTrecho) {
                    ini = z;
                    emTrecho = true;
                }
            }
        }
    }
    if (emTrecho) emitir(ini, total - ini);
}

int32_t TFPS_Bitmap::ContarOcupados() {
    std::vector<uint8_t> MS;
    Carregar(MS); // undelivered bytes read as used
    int64_t util = ComprimentoUtil();
    uint64_t reservadas = ZonasReservadas();
    // Reserved zones count whatever their bits say; zones past the usable bytes are used.
    uint64_t n = reservadas + static_cast<uint64_t>(Comprimento() - util) * 8;
    size_t k = static_cast<size_t>(reservadas / 8);
    if (reservadas % 8 != 0) {
        uint8_t mascara = static_cast<uint8_t>(0xFF << (reservadas % 8));
        n += static_cast<uint64_t>(std::popcount(static_cast<uint8_t>(MS[k] & mascara)));
        ++k;
    }
    n += ContarBits(MS.data(), k, static_cast<size_t>(util));
    return static_cast<int32_t>(n);
}

} // namespace tessarine
