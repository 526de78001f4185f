#include "PFS_TYPE.h"

#include <algorithm>
#include <cstring>

namespace tessarine {

void ChecksumInode(TPFS_Inode& inode) { inode.Checksum = SomaRegistro1024(inode.Bytes()); }

uint16_t ChecksumLog(const TPFS_LogCabecalho& c) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
    uint32_t soma = 0;
    for (size_t w = 2; w < 256; ++w)
        soma += static_cast<uint32_t>(p[4 * w]) | static_cast<uint32_t>(p[4 * w + 1]) << 8 |
                static_cast<uint32_t>(p[4 * w + 2]) << 16 | static_cast<uint32_t>(p[4 * w + 3]) << 24;
    return static_cast<uint16_t>(soma & 0xFFFF);
}

namespace {

void Por32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Por16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PorExtent(uint8_t* p, uint32_t bloco, uint16_t sub, uint16_t n) {
    Por32(p, bloco);
    Por16(p + 4, sub);
    Por16(p + 6, n);
}

std::array<uint8_t, 1024> FazerSuperBlocos() {
    std::array<uint8_t, 1024> a{};
    for (int s = 0; s < 2; ++s) {
        uint8_t* p = a.data() + 512 * s;
        Por32(p + 0x000, MAGICA_SUPERBLOCO);
        Por32(p + 0x004, 3);
        Por32(p + 0x008, 0x201);
        Por32(p + 0x010, 0x2000);
        PorExtent(p + 0x018, 0x202, 0, 16);
        PorExtent(p + 0x020, 0x212, 0, 1);
    }
    return a;
}

// The 0x50 full bytes mark zones 0 to 0x27F (0x50 * 8 = 0x280 zones) and bit 0 of the next byte
// marks zone 0x280, which must stay equal to ULTIMA_USADA_MODELO in Formatar.cpp.
std::array<uint8_t, 512> FazerBitmap() {
    std::array<uint8_t, 512> a{};
    std::memset(a.data(), 0xFF, 0x50);
    a[0x50] = 0x01;
    return a;
}

std::array<uint8_t, 512> FazerLog() {
    std::array<uint8_t, 512> a{};
    Por32(a.data(), MAGICA_LOG);
    return a;
}

std::array<uint8_t, 1024> FazerInodeRaiz() {
    std::array<uint8_t, 1024> a{};
    uint8_t* p = a.data();
    // The checksum is a constant here: SequenciaPrincipal recomputes it only when extra > 0, so a
    // change to any field below needs a new value.
    Por32(p + 0x000, 0x836923AC);
    Por32(p + 0x004, MAGICA_INODE);
    PorExtent(p + 0x008, 0x212, 0, 1);
    PorExtent(p + 0x018, 0x212, 0, 1);
    PorExtent(p + 0x028, 0x212, 0, 1);
    PorExtent(p + 0x030, 0x213, 0, 1);
    Por16(p + 0x3B8, MODO_PASTA);
    Por16(p + 0x3BA, ATRIBUTO_PASTA);
    const uint8_t data[8] = {0x00, 0x39, 0x01, 0x08, 0x09, 0x07, 0xD4, 0x07}; // 2004-07-09 08:01:57
    std::memcpy(p + 0x3C0, data, 8);
    std::memcpy(p + 0x3C8, data, 8);
    std::memcpy(p + 0x3D0, data, 8);
    Por32(p + 0x3D8, 512);
    Por32(p + 0x3E0, 2);
    Por32(p + 0x3E4, 2);
    Por32(p + 0x3E8, 1);
    return a;
}

std::array<uint8_t, 512> FazerPastaRaiz() {
    std::array<uint8_t, 512> a{};
    uint8_t* p = a.data();
    Por32(p + 0x00, 0x212);
    p[0x05] = 1;
    Por16(p + 0x06, 0x100C);
    p[0x08] = '.';
    Por32(p + 0x0C, 0x212);
    p[0x11] = 2;
    // Length 0x1F4 is 500; with the 12 bytes of the first record it fills all 512, so the walk in
    // LerPasta stops exactly at the end.
    Por16(p + 0x12, 0x11F4);
    p[0x14] = '.';
    p[0x15] = '.';
    return a;
}

} // namespace

const std::array<uint8_t, 1024> ModeloSuperBlocos = FazerSuperBlocos();
const std::array<uint8_t, 512> ModeloBitmap = FazerBitmap();
const std::array<uint8_t, 512> ModeloLog = FazerLog();
const std::array<uint8_t, 1024> ModeloInodeRaiz = FazerInodeRaiz();
const std::array<uint8_t, 512> ModeloPastaRaiz = FazerPastaRaiz();

// For 2097152 sectors (1 GiB) there are 131072 zones, 16384 bitmap bytes and 2 bitmap zones, so 3
// bits are set and the first byte is 0x07.
std::vector<uint8_t> BitmapSubNovo(uint32_t setores) {
    int64_t l = ComprimentoBitmap(static_cast<int64_t>(setores) * TAMANHO_SETOR);
    int64_t nSetores = std::max<int64_t>(1, l / TAMANHO_SETOR);
    std::vector<uint8_t> b(static_cast<size_t>(nSetores * TAMANHO_SETOR), 0);
    // Zone 0 (the header) and zones 1 to n (the bitmap itself) never hold data.
    int64_t usadas = 1 + ZonasDoBitmap(l);
    for (int64_t z = 0; z < usadas && z / 8 < static_cast<int64_t>(b.size()); ++z)
        b[static_cast<size_t>(z / 8)] |= static_cast<uint8_t>(1u << (z % 8));
    return b;
}

} // namespace tessarine
