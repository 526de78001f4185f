// Formatting: a fresh, empty PFS over a listed partition.
#include <algorithm>
#include <cstring>

#include "ClassesTessarine.h"
#include "ImagemPFS.h"
#include "NomesPC.h"

namespace tessarine {

namespace {

// Bitmap zones beyond the one the fixed images set aside.
uint32_t ZonasExtras(int64_t tamanho) {
    return static_cast<uint32_t>(ZonasDoBitmap(ComprimentoBitmap(tamanho)) - 1);
}

// Zones 0 to 0x280 are what the fixed bitmap marks used: the metadata up to 0x213 and a
// margin behind it. A larger layout keeps that margin behind its moved root folder.
constexpr uint32_t ULTIMA_USADA_MODELO = 0x280;

// The pieces (start, end in bytes) of the chain's headers that are not this partition's own:
// a damaged length or table must not lead formatting over another partition. A recorded
// length that runs over a later header ends there: what lies behind it is that header's.
std::vector<std::pair<int64_t, int64_t>> PecasAlheias(THDD& hdd, const TParticao& p) {
    struct TPeca {
        int64_t ini, fim;
        bool propria;
    };
    std::vector<TPeca> pecas;
    TPasseioCadeia passeio(hdd);
    TAPA_Header h{};
    if (passeio.Primeiro(h)) {
        do {
            const int64_t pos = passeio.Posicao();
            bool propria = pos == p.Posicao;
            // Only a sub-partition that names a part of this partition owns the header there.
            for (int i = 1; i <= p.NumSubs && !propria; ++i)
                propria = p.SubValida(static_cast<uint32_t>(i)) &&
                          pos == p.InicioParte(static_cast<uint8_t>(i));
            const int64_t tamanho = static_cast<int64_t>(static_cast<uint32_t>(h.Tamanho)) * 512;
            pecas.push_back({pos, pos + std::max<int64_t>(1024, tamanho), propria});
        } while (passeio.Proximo(h));
    }
    std::vector<std::pair<int64_t, int64_t>> r;
    for (const TPeca& a : pecas) {
        if (a.propria) continue;
        int64_t fim = a.fim;
        for (const TPeca& b : pecas)
            if (b.ini > a.ini) fim = std::min(fim, b.ini);
        r.push_back({a.ini, fim});
    }
    return r;
}

bool Sobrepoe(const std::vector<std::pair<int64_t, int64_t>>& pecas, int64_t ini, int64_t fim) {
    return std::any_of(pecas.begin(), pecas.end(), [&](const auto& q) { return ini < q.second && q.first < fim; });
}

} // namespace

uint32_t ZonasMinimasPrincipal(int64_t tamanho) { return ULTIMA_USADA_MODELO + 1 + ZonasExtras(tamanho); }

std::vector<uint8_t> SequenciaPrincipal(int64_t tamanho, uint32_t numSubs) {
    const uint32_t extra = ZonasExtras(tamanho);
    const uint32_t zLog = 0x202 + extra, zInode = 0x212 + extra, zPasta = 0x213 + extra;
    std::vector<uint8_t> seq(static_cast<size_t>(zPasta + 1 - BLOCO_SUPERBLOCO) * TAMANHO_BLOCO, 0);
    auto zona = [&](uint32_t z) { return seq.data() + static_cast<size_t>(z - BLOCO_SUPERBLOCO) * TAMANHO_BLOCO; };

    // Superblock pair: the same sector twice.
    std::memcpy(zona(BLOCO_SUPERBLOCO), ModeloSuperBlocos.data(), ModeloSuperBlocos.size());
    for (int s = 0; s < 2; ++s) {
        TPFS_SuperBlock sb{};
        uint8_t* p = zona(BLOCO_SUPERBLOCO) + s * TAMANHO_SETOR;
        std::memcpy(&sb, p, sizeof sb);
        // A peer that reads this count takes sub-partitions it does not count as new ones.
        sb.NumSubs = numSubs;
        sb.Log = BlockInfo(zLog, 0, 16);
        sb.Raiz = BlockInfo(zInode, 0, 1);
        std::memcpy(p, &sb, sizeof sb);
    }

    // Bitmap: the fixed image's bits first, then the extra metadata zones.
    uint8_t* bitmap = zona(0x201);
    std::memcpy(bitmap, ModeloBitmap.data(), ModeloBitmap.size());
    for (uint32_t z = ULTIMA_USADA_MODELO + 1; z <= ULTIMA_USADA_MODELO + extra; ++z)
        bitmap[z / 8] |= static_cast<uint8_t>(1u << (z % 8));

    std::memcpy(zona(zLog), ModeloLog.data(), ModeloLog.size());

    TPFS_Inode raiz{};
    std::memcpy(&raiz, ModeloInodeRaiz.data(), sizeof raiz);
    if (extra > 0) {
        raiz.Proprio = BlockInfo(zInode, 0, 1);
        raiz.Reservado18 = BlockInfo(zInode, 0, 1);
        raiz.Segmentos[0] = BlockInfo(zInode, 0, 1);
        raiz.Segmentos[1] = BlockInfo(zPasta, 0, 1);
        ChecksumInode(raiz);
    }
    std::memcpy(zona(zInode), &raiz, sizeof raiz);

    // "." and ".." of the root both name the root inode.
    uint8_t* pasta = zona(zPasta);
    std::memcpy(pasta, ModeloPastaRaiz.data(), ModeloPastaRaiz.size());
    U32LE inode{};
    inode = zInode;
    std::memcpy(pasta + 0x00, &inode, 4);
    std::memcpy(pasta + 0x0C, &inode, 4);
    return seq;
}

// ---------------------------------------------------------------------------------------------
namespace {

// What formatting writes: the main-part sequence from zone 0x200 and each sub-partition's
// fresh bitmap.
struct TPlanoFormatacao {
    std::vector<uint8_t> Seq;
    int64_t InicioSeq = 0;
    std::vector<std::vector<uint8_t>> Bitmaps;
};

// The message that refuses formatting, or "" when it may go ahead (then the plan is filled).
// Reads the chain; writes nothing.
std::string PlanejarFormatacao(TParticao& p, TPlanoFormatacao& plano) {
    const std::string prefixo = "A partição " + NomeEmMensagem(p.Nome) + " não pode ser formatada: ";
    const int64_t fimDisco = p.HDD->TamanhoDispositivo();

    const uint32_t minimo = ZonasMinimasPrincipal(p.Tamanho);
    if (p.Tamanho / TAMANHO_BLOCO < minimo)
        return prefixo + "sua parte principal tem " + FormatarNumero(static_cast<double>(p.Tamanho / 1024), 0) +
               " KB e precisa de pelo menos " + FormatarNumero(static_cast<double>(minimo) * TAMANHO_BLOCO / 1024, 0) +
               " KB.";
    plano.Seq = SequenciaPrincipal(p.Tamanho, p.NumSubs);
    plano.InicioSeq = p.Posicao + static_cast<int64_t>(BLOCO_SUPERBLOCO) * TAMANHO_BLOCO;
    const int64_t fimSeq = plano.InicioSeq + static_cast<int64_t>(plano.Seq.size());
    if (fimSeq > fimDisco) return prefixo + "ela termina além do fim do disco.";
    const auto alheias = PecasAlheias(*p.HDD, p);
    if (Sobrepoe(alheias, plano.InicioSeq, fimSeq))
        return prefixo + "o tamanho registrado da sua parte principal a faz avançar sobre outra partição.";

    // A damaged sub-partition table must not send a bitmap over other data.
    for (int i = 1; i <= p.NumSubs; ++i) {
        const TAPA_Sub& sub = p.Subs[static_cast<size_t>(i)];
        const uint32_t setores = sub.Tamanho;
        const int64_t inicio = p.InicioParte(static_cast<uint8_t>(i));
        const int64_t fim = inicio + static_cast<int64_t>(setores) * 512;
        std::vector<uint8_t> b = BitmapSubNovo(setores);
        const int64_t precisa = (1 + ZonasDoBitmap(ComprimentoBitmap(static_cast<int64_t>(setores) * 512))) *
                                static_cast<int64_t>(TAMANHO_BLOCO);
        std::string motivo;
        if (!p.SubValida(static_cast<uint32_t>(i)))
            motivo = "sua tabela a coloca sobre outra peça do disco";
        else if (inicio == 0 || (inicio < p.Posicao + p.Tamanho && fim > p.Posicao))
            motivo = "sua tabela a coloca sobre o início do disco ou sobre a parte principal";
        else if (fim - inicio < precisa)
            motivo = "ela é pequena demais para o seu mapa de zonas";
        else if (inicio + TAMANHO_BLOCO + static_cast<int64_t>(b.size()) > fimDisco)
            motivo = "ela termina além do fim do disco";
        else if (Sobrepoe(alheias, inicio + TAMANHO_BLOCO, inicio + TAMANHO_BLOCO + static_cast<int64_t>(b.size())))
            motivo = "ela avança sobre outra partição";
        if (!motivo.empty()) return prefixo + "a subpartição " + std::to_string(i) + " é inválida (" + motivo + ").";
        plano.Bitmaps.push_back(std::move(b));
    }
    return "";
}

} // namespace

std::string TParticao::ImpedimentoFormatacao() {
    TPlanoFormatacao plano;
    return PlanejarFormatacao(*this, plano);
}

void TParticao::Formatar() {
    HDD->LimparFalhas();
    TPlanoFormatacao plano;
    const std::string impedimento = PlanejarFormatacao(*this, plano);
    if (!impedimento.empty()) {
        MostrarErro(impedimento);
        return;
    }
    auto falha = [&] {
        MostrarErro("Falha ao formatar a partição " + NomeEmMensagem(Nome) + ": " + HDD->UltimaFalha() +
                    ". A partição pode ter ficado inutilizável; formate-a de novo.");
    };

    // The superblock goes last, after a flush: until it lands, the old one still names an old
    // root over the old bitmaps, or the new root, which lists nothing, over the new ones. An
    // interruption then leaves unreferenced zones at worst, never old records over free zones.
    const uint32_t extra = ZonasExtras(Tamanho);
    const uint32_t zInode = 0x212 + extra, zPasta = 0x213 + extra;
    auto escreverZonas = [&](uint32_t de, uint32_t ate) {
        const size_t ini = static_cast<size_t>(de - BLOCO_SUPERBLOCO) * TAMANHO_BLOCO;
        const size_t n = static_cast<size_t>(ate - de) * TAMANHO_BLOCO;
        HDD->Posicionar(plano.InicioSeq + static_cast<int64_t>(ini), FILE_BEGIN);
        HDD->Escrever(std::span<const uint8_t>(plano.Seq.data() + ini, n), static_cast<uint32_t>(n));
    };
    // The root folder, then the inode that points at it.
    escreverZonas(zPasta, zPasta + 1);
    escreverZonas(zInode, zPasta);
    // The bitmaps and the log.
    escreverZonas(BLOCO_SUPERBLOCO + 1, zInode);
    for (int i = 1; i <= NumSubs; ++i) {
        HDD->Posicionar(PosicaoBloco(1, static_cast<uint8_t>(i)), FILE_BEGIN);
        const auto& b = plano.Bitmaps[static_cast<size_t>(i - 1)];
        HDD->Escrever(b, static_cast<uint32_t>(b.size()));
    }
    if (!HDD->Concluir()) {
        falha();
        return;
    }
    escreverZonas(BLOCO_SUPERBLOCO, BLOCO_SUPERBLOCO + 1);
    if (!HDD->Concluir()) falha();
}

} // namespace tessarine
