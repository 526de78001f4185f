// Test-support: one partition laid with the fixed images and opened (mounting is the test's
// own step), with ways to lay inodes, folder records and bitmap bits straight into the image.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Fixtures.h"

namespace tessarine::teste {

// One directory record as the bytes of the disk hold it: head, name, zero bytes to `len`.
inline void AnexarRegistro(std::vector<uint8_t>& d, uint32_t inode, uint8_t sub, const std::string& nome, size_t len,
                           uint16_t tipo, size_t tamanhoNome = std::string::npos) {
    size_t off = d.size();
    d.resize(off + len, 0);
    TPFS_Dentry h{};
    h.Inode = inode;
    h.Sub = sub;
    h.TamanhoNome = static_cast<uint8_t>(tamanhoNome == std::string::npos ? nome.size() : tamanhoNome);
    h.TamanhoRegistro = static_cast<uint16_t>((len & 0xFFF) | tipo);
    std::memcpy(d.data() + off, &h, std::min<size_t>(8, len));
    if (len > 8) std::memcpy(d.data() + off + 8, nome.data(), std::min(nome.size(), len - 8));
}

// Length of a record that is not the last: 8 + name, to a multiple of 4.
inline size_t ComprimentoRegistro(size_t tamanhoNome) { return (8 + tamanhoNome + 3) / 4 * 4; }

struct TRegistroTeste {
    uint32_t Inode;
    uint8_t Sub;
    std::string Nome;
    uint16_t Tipo;
};
// Records laid sector by sector, as the model lays them: none crosses a sector, and the last
// record of each sector runs to its end.
inline std::vector<uint8_t> PastaEmSetores(const std::vector<TRegistroTeste>& regs) {
    std::vector<uint8_t> d;
    size_t ultimo = 0;
    auto fechar = [&] {
        size_t fim = (d.size() + 511) / 512 * 512;
        size_t len = fim - ultimo;
        d.resize(fim, 0);
        uint16_t v = static_cast<uint16_t>((len & 0xFFF) | (d[ultimo + 7] & 0xF0) << 8);
        d[ultimo + 6] = static_cast<uint8_t>(v);
        d[ultimo + 7] = static_cast<uint8_t>(v >> 8);
    };
    for (const auto& r : regs) {
        size_t c = ComprimentoRegistro(r.Nome.size());
        if (!d.empty() && d.size() % 512 + c > 512) fechar();
        ultimo = d.size();
        AnexarRegistro(d, r.Inode, r.Sub, r.Nome, c, r.Tipo);
    }
    if (!d.empty()) fechar();
    return d;
}

inline TPS2_Time Carimbo(int ano, int mes, int dia, int hora, int min, int seg) {
    TPS2_Time t{};
    t.Segundo = static_cast<uint8_t>(seg);
    t.Minuto = static_cast<uint8_t>(min);
    t.Hora = static_cast<uint8_t>(hora);
    t.Dia = static_cast<uint8_t>(dia);
    t.Mes = static_cast<uint8_t>(mes);
    t.Ano = static_cast<uint16_t>(ano);
    return t;
}

class TDiscoMontado {
public:
    explicit TDiscoMontado(uint32_t setores = SETORES_128MIB, std::vector<uint32_t> subs = {}) {
        cadeia.Mestre().Particao("+P", setores, std::move(subs));
        img = std::make_unique<TImagem>(static_cast<int64_t>(cadeia.Fim()) * 512);
        cadeia.Gravar(*img);
        LancarPFS(*img, cadeia);
        if (!hdd.Abrir(img->Caminho())) throw std::runtime_error("cannot open the fixture");
        p = hdd.Particao(0);
    }

    int64_t PosZona(uint8_t s, uint32_t z) const {
        const auto& peca = cadeia.Pecas[0];
        int64_t base = s == 0 ? peca.Inicio : peca.InicioSubs[s - 1u];
        return base * 512 + static_cast<int64_t>(z) * 8192;
    }

    // An inode as the system makes them, with the given data extents.
    static TPFS_Inode NovoInode(uint8_t s, uint32_t z, bool arquivo, int64_t tamanho,
                                const std::vector<TPFS_BlockInfo>& dados) {
        TPFS_Inode i{};
        i.Magica = MAGICA_INODE;
        i.Proprio = BlockInfo(z, s, 1);
        i.Segmentos[0] = i.Proprio;
        uint32_t zonas = 0;
        for (size_t k = 0; k < dados.size(); ++k) {
            i.Segmentos[k + 1] = dados[k];
            zonas += dados[k].Quantidade;
        }
        i.NumSegmentos = static_cast<uint32_t>(dados.size() + 1);
        i.NumBlocos = zonas;
        i.SubProprio = s;
        i.Atributo = arquivo ? ATRIBUTO_ARQUIVO : ATRIBUTO_PASTA;
        i.Modo = arquivo ? MODO_ARQUIVO : MODO_PASTA;
        i.Um = 1;
        i.Tamanho = static_cast<uint64_t>(tamanho);
        return i;
    }
    void EscreverInode(TPFS_Inode i) {
        ChecksumInode(i);
        uint8_t s = static_cast<uint8_t>(static_cast<uint16_t>(i.Proprio.Sub));
        img->Escrever(PosZona(s, i.Proprio.Bloco), i.Bytes());
    }
    // A file inode with its data, every zone marked used.
    void Arquivo(uint8_t s, uint32_t z, const std::vector<uint8_t>& dados, const std::vector<TPFS_BlockInfo>& extentes,
                 bool marcar = true) {
        EscreverInode(NovoInode(s, z, true, static_cast<int64_t>(dados.size()), extentes));
        LancarDados(dados, extentes, [&](uint8_t, uint32_t) { return marcar; });
        if (marcar) Marcar(s, z, 1);
    }
    // The root folder's records replaced: its inode gets this size and these extents, the
    // data are laid across them.
    void Raiz(const std::vector<uint8_t>& dados, std::vector<TPFS_BlockInfo> extentes = {},
              int64_t tamanho = -1) {
        if (extentes.empty()) extentes = {BlockInfo(0x213, 0, 1)};
        TPFS_Inode i = NovoInode(0, 0x212, false, tamanho < 0 ? static_cast<int64_t>(dados.size()) : tamanho,
                                 extentes);
        i.NumBlocos = 2;
        EscreverInode(i);
        LancarDados(dados, extentes, [](uint8_t es, uint32_t z) { return es != 0 || z != 0x213; });
    }
    // Lays the data across the extents in order; marks the extents `marcar` names (by part and
    // first zone) used.
    void LancarDados(const std::vector<uint8_t>& dados, const std::vector<TPFS_BlockInfo>& extentes,
                     const std::function<bool(uint8_t, uint32_t)>& marcar) {
        size_t off = 0;
        for (const auto& e : extentes) {
            uint8_t es = static_cast<uint8_t>(static_cast<uint16_t>(e.Sub));
            size_t n = std::min(dados.size() - off, static_cast<size_t>(e.Quantidade) * 8192);
            if (n > 0) img->Escrever(PosZona(es, e.Bloco), std::span<const uint8_t>(dados.data() + off, n));
            off += n;
            if (marcar(es, e.Bloco)) Marcar(es, e.Bloco, e.Quantidade);
        }
    }
    // Sets the bits of zones [z, z + n) of part s in the image.
    void Marcar(uint8_t s, uint32_t z, uint32_t n, bool ocupar = true) {
        if (n == 0) return;
        int64_t base = PosZona(s, s == 0 ? 0x201 : 1);
        int64_t b0 = z / 8, b1 = (static_cast<int64_t>(z) + n - 1) / 8;
        auto b = img->Ler(base + b0, static_cast<size_t>(b1 - b0 + 1));
        for (uint64_t k = z; k < static_cast<uint64_t>(z) + n; ++k) {
            uint8_t m = static_cast<uint8_t>(1u << (k % 8));
            auto& x = b[static_cast<size_t>(static_cast<int64_t>(k / 8) - b0)];
            x = static_cast<uint8_t>(ocupar ? (x | m) : (x & ~m));
        }
        img->Escrever(base + b0, b);
    }
    bool Marcada(uint8_t s, uint32_t z) const {
        auto b = img->Ler(PosZona(s, s == 0 ? 0x201 : 1) + z / 8, 1);
        return b[0] >> (z % 8) & 1;
    }
    std::vector<std::string> Nomes(const TPasta& pasta) const {
        std::vector<std::string> r;
        for (const auto& e : pasta.Entradas) r.push_back(e->Nome);
        return r;
    }

    TCadeia cadeia;
    std::unique_ptr<TImagem> img;
    THDD hdd;
    TParticao* p = nullptr;
};

} // namespace tessarine::teste
