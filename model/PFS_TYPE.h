// PFS records, their checksum and the fixed images that formatting lays down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ps2hdd_h.h"

namespace tessarine {

struct TPFS_BlockInfo {
    U32LE Bloco;
    U16LE Sub;
    U16LE Quantidade;
};
static_assert(sizeof(TPFS_BlockInfo) == 8);
static_assert(offsetof(TPFS_BlockInfo, Sub) == 4 && offsetof(TPFS_BlockInfo, Quantidade) == 6);

// Builds an extent value {zone, sub-partition index, count}.
inline TPFS_BlockInfo BlockInfo(uint32_t bloco, uint16_t sub, uint16_t quantidade) {
    TPFS_BlockInfo b{};
    b.Bloco = bloco;
    b.Sub = sub;
    b.Quantidade = quantidade;
    return b;
}

// The part an extent lies in: the low byte of its Sub (the high byte is ignored wherever a
// position is formed).
inline uint8_t SubDe(const TPFS_BlockInfo& b) { return static_cast<uint8_t>(static_cast<uint16_t>(b.Sub) & 0xFF); }

constexpr uint32_t MAGICA_SUPERBLOCO = 0x50465300;
constexpr uint32_t MAGICA_INODE = 0x53454744;   // "DGES"
constexpr uint32_t MAGICA_LOG = 0x5046534C;     // "LSFP"
constexpr uint32_t BLOCO_SUPERBLOCO = 0x200;    // 4 MiB into the main part
constexpr uint32_t MAX_SEGMENTOS = 114;
constexpr uint16_t ATRIBUTO_ARQUIVO = 0x0080;
constexpr uint16_t ATRIBUTO_PASTA = 0x00A0;
constexpr uint16_t MODO_ARQUIVO = 0x21FF;
constexpr uint16_t MODO_PASTA = 0x11FF;

struct TPFS_SuperBlock {
    U32LE Magica;
    U32LE Versao;          // 0x004, as formatting writes it
    U32LE BlocoBitmap;     // 0x008
    U32LE Reservado0C;
    U32LE TamanhoBloco;
    U32LE NumSubs;
    TPFS_BlockInfo Log;
    TPFS_BlockInfo Raiz;
    uint8_t Reservado[472];
};
static_assert(sizeof(TPFS_SuperBlock) == 512);
static_assert(offsetof(TPFS_SuperBlock, BlocoBitmap) == 0x008);
static_assert(offsetof(TPFS_SuperBlock, TamanhoBloco) == 0x010);
static_assert(offsetof(TPFS_SuperBlock, NumSubs) == 0x014);
static_assert(offsetof(TPFS_SuperBlock, Log) == 0x018);
static_assert(offsetof(TPFS_SuperBlock, Raiz) == 0x020);

struct TPFS_Inode {
    U32LE Checksum;
    U32LE Magica;
    TPFS_BlockInfo Proprio;
    uint8_t Reservado10[8];
    TPFS_BlockInfo Reservado18;
    uint8_t Reservado20[8];
    TPFS_BlockInfo Segmentos[MAX_SEGMENTOS];
    U16LE Modo;
    U16LE Atributo;
    U16LE Reservado3BC[2];
    TPS2_Time Data1;
    TPS2_Time Data2;
    TPS2_Time Data3;
    U64LE Tamanho;
    U32LE NumBlocos;
    U32LE NumSegmentos;
    U32LE Um;              // 0x3E8, always 1
    U32LE SubProprio;
    uint8_t Reservado3F0[16];

    std::span<uint8_t, 1024> Bytes() { return std::span<uint8_t, 1024>(reinterpret_cast<uint8_t*>(this), 1024); }
    std::span<const uint8_t, 1024> Bytes() const {
        return std::span<const uint8_t, 1024>(reinterpret_cast<const uint8_t*>(this), 1024);
    }
};
static_assert(sizeof(TPFS_Inode) == 1024);

// The inode's extent table as far as NumSegmentos says, never past the table's 114 entries:
// entry 0 is the inode's own zone, the data extents follow in file order.
inline std::span<const TPFS_BlockInfo> SegmentosDe(const TPFS_Inode& in) {
    const uint32_t n = in.NumSegmentos;
    return std::span<const TPFS_BlockInfo>(in.Segmentos, n < MAX_SEGMENTOS ? n : MAX_SEGMENTOS);
}
// The data extents alone.
inline std::span<const TPFS_BlockInfo> ExtensoesDe(const TPFS_Inode& in) {
    const auto s = SegmentosDe(in);
    return s.empty() ? s : s.subspan(1);
}
static_assert(offsetof(TPFS_Inode, Proprio) == 0x008);
static_assert(offsetof(TPFS_Inode, Reservado18) == 0x018);
static_assert(offsetof(TPFS_Inode, Segmentos) == 0x028);
static_assert(offsetof(TPFS_Inode, Modo) == 0x3B8);
static_assert(offsetof(TPFS_Inode, Atributo) == 0x3BA);
static_assert(offsetof(TPFS_Inode, Data1) == 0x3C0);
static_assert(offsetof(TPFS_Inode, Data2) == 0x3C8);
static_assert(offsetof(TPFS_Inode, Data3) == 0x3D0);
static_assert(offsetof(TPFS_Inode, Tamanho) == 0x3D8);
static_assert(offsetof(TPFS_Inode, NumBlocos) == 0x3E0);
static_assert(offsetof(TPFS_Inode, NumSegmentos) == 0x3E4);
static_assert(offsetof(TPFS_Inode, Um) == 0x3E8);
static_assert(offsetof(TPFS_Inode, SubProprio) == 0x3EC);

// Head of a directory record; the name and its zero padding follow it.
struct TPFS_Dentry {
    U32LE Inode;
    uint8_t Sub;
    uint8_t TamanhoNome;
    U16LE TamanhoRegistro; // bits 0-11 length, 12-15 kind (1 folder, 2 file)
};
static_assert(sizeof(TPFS_Dentry) == 8);
static_assert(offsetof(TPFS_Dentry, TamanhoRegistro) == 6);

constexpr uint16_t TIPO_DENTRY_PASTA = 0x1000;
constexpr uint16_t TIPO_DENTRY_ARQUIVO = 0x2000;

void ChecksumInode(TPFS_Inode& inode);

// The log area's header, its first 1 KiB: the metadata blocks of one pending change, each
// 1 KiB copied from its slot in the log area to its place at the next mount.
constexpr uint32_t MAX_ENTRADAS_LOG = 127;
struct TPFS_LogEntrada {
    U32LE Setor;    // 512-byte sector within part Sub where the block belongs (even)
    U16LE Sub;      // 0 the main part, k sub-partition k
    U16LE SetorLog; // where the block lies, in sectors from the log area's start
};
static_assert(sizeof(TPFS_LogEntrada) == 8);
struct TPFS_LogCabecalho {
    U32LE Magica;
    U16LE Num;
    U16LE Checksum; // low 16 bits of the sum of words 2 to 255
    TPFS_LogEntrada Entradas[MAX_ENTRADAS_LOG];
};
static_assert(sizeof(TPFS_LogCabecalho) == 1024);
static_assert(offsetof(TPFS_LogCabecalho, Entradas) == 8);
uint16_t ChecksumLog(const TPFS_LogCabecalho& c);

// The fixed images of a fresh PFS.
extern const std::array<uint8_t, 1024> ModeloSuperBlocos;
extern const std::array<uint8_t, 512> ModeloBitmap;
extern const std::array<uint8_t, 512> ModeloLog;
extern const std::array<uint8_t, 1024> ModeloInodeRaiz;
extern const std::array<uint8_t, 512> ModeloPastaRaiz;

// Zone bitmap length in bytes for a main part or sub-partition of `bytes`.
constexpr int64_t ComprimentoBitmap(int64_t bytes) { return (bytes / TAMANHO_BLOCO) / 8; }
// Zones that a bitmap of that length occupies (at least one).
constexpr int64_t ZonasDoBitmap(int64_t comprimento) {
    return comprimento <= TAMANHO_BLOCO ? 1 : (comprimento + TAMANHO_BLOCO - 1) / TAMANHO_BLOCO;
}

// The fresh bitmap of a sub-partition of `setores` sectors, as written from its zone 1:
// zone 0 and every zone the bitmap occupies marked used, the rest free. It covers the
// bitmap's whole sectors, never fewer than one.
std::vector<uint8_t> BitmapSubNovo(uint32_t setores);

} // namespace tessarine
