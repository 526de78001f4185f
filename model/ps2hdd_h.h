// APA partition header records, as they lie on the disk (little-endian).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessarine {

// Little-endian integers stored as bytes, so the records have no padding and read
// the same on any host.
struct U16LE {
    uint8_t b[2];
    // Bytes 34 12 read as 0x1234.
    constexpr operator uint16_t() const { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
    constexpr U16LE& operator=(uint16_t v) {
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
        return *this;
    }
};

struct U32LE {
    uint8_t b[4];
    constexpr operator uint32_t() const {
        // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would
        // be shifted into the sign bit.
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    constexpr U32LE& operator=(uint32_t v) {
        // The cast keeps the low 8 bits of each shift, so b[0] gets the lowest byte.
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
};

struct U64LE {
    uint8_t b[8];
    constexpr operator uint64_t() const {
        uint64_t v = 0;
        // Runs from the highest byte down, so b[0] is shifted in last and ends up lowest.
        for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
        return v;
    }
    constexpr U64LE& operator=(uint64_t v) {
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
};

// Records are copied to and from raw disk bytes with memcpy, so a size that differed would shift
// every field behind it.
static_assert(sizeof(U16LE) == 2 && sizeof(U32LE) == 4 && sizeof(U64LE) == 8);

constexpr uint32_t TAMANHO_SETOR = 512;
// One block is 16 sectors.
constexpr uint32_t TAMANHO_BLOCO = 8192;
// n bytes raised to whole sectors.
constexpr uint64_t ArredondarSetor(uint64_t n) { return (n + TAMANHO_SETOR - 1) / TAMANHO_SETOR * TAMANHO_SETOR; }

struct TPS2_Time {
    uint8_t Reservado;
    uint8_t Segundo;
    uint8_t Minuto;
    uint8_t Hora;
    uint8_t Dia;
    uint8_t Mes;
    U16LE Ano;
};
static_assert(sizeof(TPS2_Time) == 8);
static_assert(offsetof(TPS2_Time, Ano) == 6);

struct TAPA_Sub {
    U32LE Inicio;
    U32LE Tamanho;
};
static_assert(sizeof(TAPA_Sub) == 8);

constexpr uint32_t MAGICA_APA = 0x00415041; // "APA\0"
// TAPA_Header.Flags of a sub-partition's own header.
constexpr uint16_t FLAG_SUBPARTICAO = 0x0001;

// The fields up to Constante end at 0x062; 414 reserved bytes fill up to 0x200, and 64 entries of
// 8 bytes bring the record to 1024. A field added or resized must be paid for in the reserved
// bytes, or the checks below fail to compile.
struct TAPA_Header {
    U32LE Checksum;
    U32LE Magica;
    U32LE Proximo;
    U32LE Anterior;
    uint8_t Nome[32];
    uint8_t Reservado1[16];
    U32LE Inicio;
    U32LE Tamanho;
    U16LE Tipo;
    U16LE Flags;
    U32LE NumSubs;
    TPS2_Time Criacao;
    U32LE Principal;
    U32LE Numero;
    U16LE Constante;
    uint8_t Reservado2[414];
    // There is room for 64 entries, while NumSubs is a 32-bit number from the disk: an index taken
    // from it has to be bounded by 64 as well.
    TAPA_Sub Subs[64];

    // A view of the header itself, not a copy: writing through it changes the fields, and it must
    // not outlive the header. Its fixed length is the one SomaRegistro1024 takes.
    std::span<uint8_t, 1024> Bytes() { return std::span<uint8_t, 1024>(reinterpret_cast<uint8_t*>(this), 1024); }
    std::span<const uint8_t, 1024> Bytes() const {
        return std::span<const uint8_t, 1024>(reinterpret_cast<const uint8_t*>(this), 1024);
    }
    // The name: bytes up to the first zero, at most the 32 of the field.
    std::string TextoNome() const;
    // Compares the signature alone; it says nothing about the checksum.
    bool MagicaConfere() const { return Magica == MAGICA_APA; }
};
static_assert(sizeof(TAPA_Header) == 1024);
static_assert(offsetof(TAPA_Header, Proximo) == 0x008);
static_assert(offsetof(TAPA_Header, Anterior) == 0x00C);
static_assert(offsetof(TAPA_Header, Nome) == 0x010);
static_assert(offsetof(TAPA_Header, Reservado1) == 0x030);
static_assert(offsetof(TAPA_Header, Inicio) == 0x040);
static_assert(offsetof(TAPA_Header, Tamanho) == 0x044);
static_assert(offsetof(TAPA_Header, Tipo) == 0x048);
static_assert(offsetof(TAPA_Header, Flags) == 0x04A);
static_assert(offsetof(TAPA_Header, NumSubs) == 0x04C);
static_assert(offsetof(TAPA_Header, Criacao) == 0x050);
static_assert(offsetof(TAPA_Header, Principal) == 0x058);
static_assert(offsetof(TAPA_Header, Numero) == 0x05C);
static_assert(offsetof(TAPA_Header, Constante) == 0x060);
static_assert(offsetof(TAPA_Header, Reservado2) == 0x062);
static_assert(offsetof(TAPA_Header, Subs) == 0x200);

// Word 0 := sum of words 1 to 255 (mod 2^32) of a 1024-byte record.
uint32_t SomaRegistro1024(std::span<const uint8_t, 1024> registro);
// Checksum is word 0, which the sum leaves out, so the value stored there does not affect the
// result. Changing a later field can make a stored sum stale.
void ChecksumAPA(TAPA_Header& header);

} // namespace tessarine
