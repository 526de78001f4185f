// Formatting: the five images, the main-part sequence, fresh sub-partition bitmaps, large parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "DiscoMontado.h"
#include "Fixtures.h"
#include "ImagemPFS.h"
#include "Hex.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// Writes x low byte first at offset o, whatever the host's byte order: 0x50465300 becomes 00 53 46
// 50. There is no bounds check, so o + 4 must fit within v.
void P32(std::vector<uint8_t>& v, size_t o, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[o + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}
// Lays down one eight-byte extent, little-endian throughout: four bytes of block, two of
// sub-partition, two of zone count. Block 0x202, sub 0, count 16 gives 02 02 00 00 00 00 10 00.
void PExt(std::vector<uint8_t>& v, size_t o, uint32_t bloco, uint16_t sub, uint16_t n) {
    P32(v, o, bloco);
    v[o + 4] = static_cast<uint8_t>(sub);
    v[o + 5] = static_cast<uint8_t>(sub >> 8);
    v[o + 6] = static_cast<uint8_t>(n);
    v[o + 7] = static_cast<uint8_t>(n >> 8);
}
// Reverses P32. Read at an extent's second half, it returns the count in the upper 16 bits and the
// sub-partition in the lower 16, which the large-part test relies on.
uint32_t L32(std::span<const uint8_t> v, size_t o) {
    return static_cast<uint32_t>(v[o]) | (static_cast<uint32_t>(v[o + 1]) << 8) |
           (static_cast<uint32_t>(v[o + 2]) << 16) | (static_cast<uint32_t>(v[o + 3]) << 24);
}

// The images as their layout tables give them, written out independently of the model.
std::vector<uint8_t> SuperBlocoEsperado(uint32_t numSubs = 0) {
    std::vector<uint8_t> s(512, 0);
    P32(s, 0x000, 0x50465300);
    P32(s, 0x004, 3);
    P32(s, 0x008, 0x201);
    P32(s, 0x010, 0x2000);
    P32(s, 0x014, numSubs);
    // The log's 16 zones run from 0x202 to 0x211, so the root inode on the next line follows at
    // 0x212 with no gap.
    PExt(s, 0x018, 0x202, 0, 16);
    PExt(s, 0x020, 0x212, 0, 1);
    return s;
}

std::vector<uint8_t> InodeRaizEsperado() {
    std::vector<uint8_t> i(1024, 0);
    // The first four bytes, read little-endian, are the checksum 0x836923AC. They depend on the
    // rest of the record, so changing a field below means changing them too.
    const uint8_t inicio[8] = {0xAC, 0x23, 0x69, 0x83, 0x44, 0x47, 0x45, 0x53};
    std::memcpy(i.data(), inicio, 8);
    // Three extents name the inode's own zone 0x212; the one at 0x030 names 0x213, the zone
    // holding the root folder's records. All four have to shift when a larger bitmap pushes these
    // zones back.
    PExt(i, 0x008, 0x212, 0, 1);
    PExt(i, 0x018, 0x212, 0, 1);
    PExt(i, 0x028, 0x212, 0, 1);
    PExt(i, 0x030, 0x213, 0, 1);
    i[0x3B8] = 0xFF;
    i[0x3B9] = 0x11;
    i[0x3BA] = 0xA0;
    const uint8_t data[8] = {0x00, 0x39, 0x01, 0x08, 0x09, 0x07, 0xD4, 0x07};
    // Three neighbouring slots get the same constant bytes, which is part of why two formats can
    // be compared byte for byte.
    for (size_t o : {0x3C0, 0x3C8, 0x3D0}) std::memcpy(i.data() + o, data, 8);
    P32(i, 0x3D8, 512);
    P32(i, 0x3E0, 2);
    P32(i, 0x3E4, 2);
    P32(i, 0x3E8, 1);
    return i;
}

std::vector<uint8_t> PastaRaizEsperada() {
    std::vector<uint8_t> p(512, 0);
    // Two records, "." at offset 0 and ".." at offset 12. Both begin with the inode's zone, 0x212,
    // because the root is its own parent.
    const uint8_t b[] = {0x12, 0x02, 0, 0, 0, 1, 0x0C, 0x10, '.', 0, 0, 0,
                         0x12, 0x02, 0, 0, 0, 2, 0xF4, 0x11, '.', '.'};
    std::memcpy(p.data(), b, sizeof b);
    return p;
}

// Zones 0x200 to 0x213 of a freshly formatted main part of up to 512 MiB.
std::vector<uint8_t> SequenciaEsperada(uint32_t numSubs = 0) {
    // 320 sectors are 20 zones of 16 sectors, 0x200 to 0x213. Starting from zeros covers the rest
    // of the log and the unused tail of each zone.
    std::vector<uint8_t> s(320 * 512, 0);
    // Turns a zone number into an offset within this buffer, not within the partition: 0x212 gives
    // 18 * 8192 = 147456. Zones below 0x200 would wrap around, as the subtraction is unsigned.
    auto zona = [&](uint32_t z) { return (z - 0x200) * 8192u; };
    auto sb = SuperBlocoEsperado(numSubs);
    std::copy(sb.begin(), sb.end(), s.begin() + zona(0x200));
    // The superblock is held twice, in the first two sectors of zone 0x200, and both copies carry
    // the same sub-partition count.
    std::copy(sb.begin(), sb.end(), s.begin() + zona(0x200) + 512);
    // 0x50 full bytes are 640 bits, and the single bit after them makes 641: zones 0 to 0x280 are
    // in use. Zones 0x214 to 0x280 are thus reserved although the sequence ends before them.
    std::fill_n(s.begin() + zona(0x201), 0x50, 0xFF);
    s[zona(0x201) + 0x50] = 0x01;
    P32(s, zona(0x202), 0x5046534C);
    auto in = InodeRaizEsperado();
    std::copy(in.begin(), in.end(), s.begin() + zona(0x212));
    auto pr = PastaRaizEsperada();
    std::copy(pr.begin(), pr.end(), s.begin() + zona(0x213));
    return s;
}

constexpr int64_t ZONA_SB = 4194304; // zone 0x200, from the main part's start
constexpr int64_t BYTES_SEQ = 320 * 512;

// An image with a master header of 1 MiB and one partition behind it; the metadata area
// and each sub-partition's zone 1 are filled with 0xAA, so written zeros show.
struct TDiscoFormatar {
    // Sizes are in 512-byte sectors, while folga is in bytes and adds room behind the last part.
    // The filler goes in after the header chain is written, so it has to stay clear of the header.
    TDiscoFormatar(uint32_t setoresPrincipal, std::vector<uint32_t> subs = {}, int64_t folga = 1 << 20)
        : img(CalcularTamanho(setoresPrincipal, subs, folga)) {
        cadeia.Mestre(2048).Particao("+A", setoresPrincipal, subs);
        cadeia.Gravar(img);
        // Two zones more than the sequence: one lands just before zone 0x200 and one just after
        // 0x213. They are the guards that reveal a write running over either end.
        std::vector<uint8_t> lixo(BYTES_SEQ + 2 * 8192, 0xAA);
        // The length is cut at the main part's end so the filler can't spill into what follows.
        // The cut takes effect below 533 zones (0x215), the point where the rear guard zone would
        // no longer fit.
        img.Escrever(Base() + ZONA_SB - 8192, std::span<const uint8_t>(lixo).first(
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(lixo.size()),
                                                  static_cast<int64_t>(setoresPrincipal) * 512 - ZONA_SB + 8192))));
        // InicioSubs holds sectors counted from the start of the disk. The filler covers 16 zones
        // from zone 1, more than the largest bitmap formatted here (two zones), so the bytes just
        // past a bitmap are known too.
        for (uint32_t s : cadeia.Pecas[0].InicioSubs) {
            std::vector<uint8_t> z(128 * 1024, 0xAA);
            img.Escrever(static_cast<int64_t>(s) * 512 + 8192, z);
        }
    }
    // Static because it runs in the initializer of img, before the object is complete. For 262144
    // sectors without sub-partitions it gives 1 MiB of header, 128 MiB and 1 MiB of slack, 130 MiB
    // in total.
    static int64_t CalcularTamanho(uint32_t principal, const std::vector<uint32_t>& subs, int64_t folga) {
        int64_t setores = 2048 + principal;
        for (uint32_t s : subs) setores += s;
        return setores * 512 + folga;
    }
    // The cast comes before the multiplication so that the byte position is computed in 64 bits;
    // the same goes for Sub.
    int64_t Base() const { return static_cast<int64_t>(cadeia.Pecas[0].Inicio) * 512; }
    // k counts from 1, in line with the numbering where 0 is the main part. Sub(0) would index out
    // of range.
    int64_t Sub(size_t k) const { return static_cast<int64_t>(cadeia.Pecas[0].InicioSubs[k - 1]) * 512; }
    TImagem img;
    TCadeia cadeia;
};

} // namespace

TEST(Modelos, BytesDosCincoModelos) {
    auto sb = SuperBlocoEsperado();
    EXPECT_TRUE(BytesIguais(std::span(ModeloSuperBlocos).first(512), sb));
    EXPECT_TRUE(BytesIguais(std::span(ModeloSuperBlocos).last(512), sb));
    std::vector<uint8_t> bitmap(512, 0);
    std::fill_n(bitmap.begin(), 0x50, 0xFF);
    bitmap[0x50] = 0x01;
    EXPECT_TRUE(BytesIguais(ModeloBitmap, bitmap));
    std::vector<uint8_t> log(512, 0);
    const uint8_t lsfp[4] = {0x4C, 0x53, 0x46, 0x50};
    std::memcpy(log.data(), lsfp, 4);
    EXPECT_TRUE(BytesIguais(ModeloLog, log));
    EXPECT_TRUE(BytesIguais(ModeloInodeRaiz, InodeRaizEsperado()));
    EXPECT_TRUE(BytesIguais(ModeloPastaRaiz, PastaRaizEsperada()));
    // The stored checksum is what the rule gives.
    EXPECT_EQ(SomaRegistro1024(std::span<const uint8_t, 1024>(ModeloInodeRaiz)), 0x836923ACu);
}

// Formats the same 128 MiB partition twice. The first round replaces the 0xAA filler, the second
// runs over an already formatted part, and both must write the same 20 zones.
TEST(Formatar, SemSubsEscreve320SetoresENadaMais) {
    TDiscoFormatar d(262144);
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.img.Caminho()));
    const int64_t ini = d.Base() + ZONA_SB;
    std::vector<uint8_t> primeira;
    for (int vez = 0; vez < 2; ++vez) {
        // Without this the second round's checks would also see the first round's writes.
        disp.Escritas.clear();
        hdd.Particao(0)->Formatar();
        EXPECT_TRUE(erros.Textos.empty());
        // The total over the whole disk, the total inside the range and the absence of writes
        // outside it are checked together, so neither a stray write nor a gap goes unnoticed.
        EXPECT_EQ(disp.BytesEscritosEntre(0, d.img.Tamanho()), BYTES_SEQ);
        EXPECT_EQ(disp.BytesEscritosEntre(ini, ini + BYTES_SEQ), BYTES_SEQ);
        EXPECT_FALSE(disp.EscreveuForaDe({{ini, ini + BYTES_SEQ}}));
        auto bytes = d.img.Ler(ini, BYTES_SEQ);
        EXPECT_TRUE(BytesIguais(bytes, SequenciaEsperada(), ini));
        // Formatting twice gives the same bytes: nothing depends on the clock.
        if (vez == 1) {
            EXPECT_EQ(bytes, primeira);
        }
        primeira = bytes;
    }
    // The filler bytes touching the sequence on both sides must have survived.
    EXPECT_EQ(d.img.Ler(ini - 1, 1)[0], 0xAA);
    EXPECT_EQ(d.img.Ler(ini + BYTES_SEQ, 1)[0], 0xAA);
}

// The expected length is setores / 65536 rounded down, but at least 1: a sector of bitmap has 4096
// bits, each for a zone of 16 sectors. 300000 / 65536 is 4.57, hence 4. The leading bits mark zone
// 0 and the bitmap's own zones: 20 sectors take two zones, so bits 0 to 2 are set, 0x07; 128
// sectors take eight, so nine bits, FF 01.
TEST(Formatar, BitmapNovoDeSubparticao) {
    struct Caso { uint32_t setores; size_t setoresEscritos; std::vector<uint8_t> inicio; };
    const Caso casos[] = {
        {32, 1, {0x03}},            // no bitmap bits at all: still the one sector
        {131071, 1, {0x03}},        // bitmap under 1024 bytes
        {131072, 2, {0x03}},        // 64 MiB
        {262144, 4, {0x03}},        // 128 MiB: the fresh sector and 3 zero sectors
        {300000, 4, {0x03}},        // not a multiple of 32 MiB: the partial last sector is left
        {524288, 8, {0x03}},        // 256 MiB
        {1048576, 16, {0x03}},      // 512 MiB: the whole of zone 1
        {1310720, 20, {0x07}},      // 640 MiB: the bitmap reaches into zone 2
        {2097152, 32, {0x07}},      // 1 GiB: zones 1 and 2
        {8388608, 128, {0xFF, 0x01}}, // 4 GiB: zones 1 to 8
    };
    for (const Caso& c : casos) {
        std::vector<uint8_t> esperado(c.setoresEscritos * 512, 0);
        std::copy(c.inicio.begin(), c.inicio.end(), esperado.begin());
        EXPECT_TRUE(BytesIguais(BitmapSubNovo(c.setores), esperado)) << c.setores << " sectors";
    }
}

TEST(Formatar, SubparticoesRecebemBitmapEContagemNoSuperbloco) {
    TDiscoFormatar d(262144, {262144, 2097152});
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.img.Caminho()));
    hdd.Particao(0)->Formatar();
    EXPECT_TRUE(erros.Textos.empty());
    const int64_t ini = d.Base() + ZONA_SB;
    const int64_t b1 = d.Sub(1) + 8192, b2 = d.Sub(2) + 8192;
    // Each bitmap starts at zone 1 of its sub-partition. 262144 sectors need 4 bitmap sectors and
    // 2097152 need 32, so together with the sequence exactly 320 + 36 sectors are written.
    EXPECT_FALSE(disp.EscreveuForaDe({{ini, ini + BYTES_SEQ}, {b1, b1 + 4 * 512}, {b2, b2 + 32 * 512}}));
    EXPECT_EQ(disp.BytesEscritosEntre(0, d.img.Tamanho()), BYTES_SEQ + 36 * 512);
    // The superblock counts the sub-partitions, in both sectors; all else is the image.
    EXPECT_TRUE(BytesIguais(d.img.Ler(ini, BYTES_SEQ), SequenciaEsperada(2), ini));
    std::vector<uint8_t> bm1(4 * 512, 0), bm2(32 * 512, 0);
    bm1[0] = 0x03;
    bm2[0] = 0x07; // the 1 GiB sub-partition's bitmap fills zones 1 and 2
    EXPECT_TRUE(BytesIguais(d.img.Ler(b1, bm1.size()), bm1, b1));
    EXPECT_TRUE(BytesIguais(d.img.Ler(b2, bm2.size()), bm2, b2));
    // The filler right behind each bitmap is intact, so the write stopped at the bitmap's length
    // and wasn't rounded up to a whole zone in the first case.
    EXPECT_EQ(d.img.Ler(b1 + 4 * 512, 1)[0], 0xAA);
    EXPECT_EQ(d.img.Ler(b2 + 32 * 512, 1)[0], 0xAA);
}

// One bitmap zone has 65536 bits and so covers 512 MiB. Beyond that, extra more zones are needed,
// and the log, root inode and root folder move back by as many. For 10 GiB the bitmap takes 20
// zones, so extra is 19 and the log starts at 0x215.
TEST(Formatar, ParteGrandeTemBitmapInteiroEMetadadosDeslocados) {
    struct Caso { int64_t tamanho; uint32_t extra; };
    const Caso casos[] = {
        {5251072, 0},                  // the smallest main part: 641 zones
        {128LL << 20, 0},
        {512LL << 20, 0},              // exactly one bitmap zone: the fixed images
        {600LL << 20, 1},              // a bitmap of 1.17 zones
        {1LL << 30, 1},
        {10LL << 30, 19},              // the bitmap would reach past the root inode's old zone
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tamanho);
        auto seq = SequenciaPrincipal(c.tamanho, 3);
        ASSERT_EQ(seq.size(), (20 + c.extra) * 8192u);
        EXPECT_EQ(ZonasMinimasPrincipal(c.tamanho), 641 + c.extra);
        if (c.extra == 0) {
            EXPECT_TRUE(BytesIguais(seq, SequenciaEsperada(3)));
            continue;
        }
        const uint32_t zLog = 0x202 + c.extra, zInode = 0x212 + c.extra, zPasta = 0x213 + c.extra;
        auto zona = [&](uint32_t z) { return std::span<const uint8_t>(seq).subspan((z - 0x200) * 8192u, 8192); };
        for (int s = 0; s < 2; ++s) {
            auto sb = zona(0x200).subspan(static_cast<size_t>(s) * 512, 512);
            EXPECT_EQ(L32(sb, 0x008), 0x201u);
            EXPECT_EQ(L32(sb, 0x014), 3u);
            EXPECT_EQ(L32(sb, 0x018), zLog);
            // The upper half of the extent: count 16 shifted above a sub-partition number of 0.
            EXPECT_EQ(L32(sb, 0x01C), 16u << 16);
            EXPECT_EQ(L32(sb, 0x020), zInode);
            EXPECT_EQ(L32(sb, 0x024), 1u << 16);
        }
        // The bitmap: zones 0 to 0x280 + extra used, every other bit of all its zones clear.
        const uint32_t usadas = 0x281 + c.extra;
        int64_t bits = 0;
        bool soOsPrimeiros = true;
        // Runs over the bitmap's full zones, even past the part's last zone. At 600 MiB there are
        // 76800 zones but 131072 bits, and the surplus bits must be clear as well.
        for (uint32_t z = 0; z < (1 + c.extra) * 8192 * 8; ++z) {
            // The lowest bit of a byte stands for the lowest zone: zone 9 is bit 1 of byte 1.
            bool b = (seq[8192 + z / 8] >> (z % 8)) & 1;
            bits += b;
            // The count alone would accept a hole made up for by a stray bit further on; this
            // comparison pins down the position of each bit.
            if (b != (z < usadas)) soOsPrimeiros = false;
        }
        EXPECT_EQ(bits, usadas);
        EXPECT_TRUE(soOsPrimeiros);
        EXPECT_EQ(L32(zona(zLog), 0), 0x5046534Cu);
        TPFS_Inode raiz{};
        std::memcpy(&raiz, zona(zInode).data(), 1024);
        EXPECT_EQ(static_cast<uint32_t>(raiz.Proprio.Bloco), zInode);
        EXPECT_EQ(static_cast<uint32_t>(raiz.Reservado18.Bloco), zInode);
        EXPECT_EQ(static_cast<uint32_t>(raiz.Segmentos[0].Bloco), zInode);
        EXPECT_EQ(static_cast<uint32_t>(raiz.Segmentos[1].Bloco), zPasta);
        EXPECT_EQ(static_cast<uint16_t>(raiz.Segmentos[1].Quantidade), 1);
        // The moved zone numbers change the record's contents, so the checksum has to be computed
        // anew and can't be taken over from the fixed image.
        EXPECT_EQ(static_cast<uint32_t>(raiz.Checksum), SomaRegistro1024(raiz.Bytes()));
        // From 0x3B8 on the record holds nothing that depends on the layout, so it must equal the
        // fixed image to its end.
        EXPECT_EQ(0, std::memcmp(raiz.Bytes().data() + 0x3B8, ModeloInodeRaiz.data() + 0x3B8, 1024 - 0x3B8));
        auto pasta = zona(zPasta);
        EXPECT_EQ(L32(pasta, 0x00), zInode);
        EXPECT_EQ(L32(pasta, 0x0C), zInode);
        // The two comparisons skip just the zone numbers at 0x00 and 0x0C; with the two checks
        // above they account for the whole 512-byte sector.
        EXPECT_EQ(0, std::memcmp(pasta.data() + 4, ModeloPastaRaiz.data() + 4, 8));
        EXPECT_EQ(0, std::memcmp(pasta.data() + 0x10, ModeloPastaRaiz.data() + 0x10, 512 - 0x10));
    }
}

TEST(Formatar, ParteGrandeNoDisco) {
    // 10 GiB main part: 20 bitmap zones; the whole run from zone 0x200 is written.
    TDiscoFormatar d(20971520);
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.img.Caminho()));
    hdd.Particao(0)->Formatar();
    EXPECT_TRUE(erros.Textos.empty());
    // 39 zones: one for the superblocks, 20 of bitmap, 16 of log, one for the inode and one for
    // the folder.
    const int64_t ini = d.Base() + ZONA_SB, n = (20 + 19) * 8192;
    EXPECT_FALSE(disp.EscreveuForaDe({{ini, ini + n}}));
    EXPECT_EQ(disp.BytesEscritosEntre(ini, ini + n), n);
    EXPECT_TRUE(BytesIguais(d.img.Ler(ini, static_cast<size_t>(n)), SequenciaPrincipal(10LL << 30, 0), ini));
    // Read as a reader finds it: the bitmap ends where the moved log begins.
    const auto ocupadas = ZonasOcupadas(hdd, *hdd.Particao(0));
    // 660 occupied zones with 659 as the last one: an unbroken run from zone 0, without log bytes
    // being mistaken for bitmap bits.
    EXPECT_EQ(ocupadas[0].size(), 0x281u + 19);
    EXPECT_EQ(*ocupadas[0].rbegin(), 0x280u + 19);
    EXPECT_EQ(ComprimentoBitmapUtil(hdd, *hdd.Particao(0), 0), ComprimentoBitmap(10LL << 30));
    EXPECT_EQ(VerificarSolidez(hdd, *hdd.Particao(0)), std::vector<std::string>{});
}

// Tries both sides of the limit. The bitmap marks zones 0 to 0x280 as used, so a part of 640 zones
// would lack the last zone it reserves, while 641 is just enough.
TEST(Formatar, RecusaParteMenorQue641Zonas) {
    for (uint32_t zonas : {640u, 641u}) {
        TDiscoFormatar d(zonas * 16);
        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.img.Caminho()));
        hdd.Particao(0)->Formatar();
        if (zonas == 640) {
            ASSERT_EQ(erros.Textos.size(), 1u);
            EXPECT_NE(erros.Textos[0].find("não pode ser formatada"), std::string::npos) << erros.Textos[0];
            // The refusal has to come before the first write, so the old contents stay as they
            // were.
            EXPECT_TRUE(disp.Escritas.empty());
        } else {
            EXPECT_TRUE(erros.Textos.empty());
            EXPECT_EQ(disp.BytesEscritosEntre(0, d.img.Tamanho()), BYTES_SEQ);
        }
    }
}

TEST(Formatar, RecusaTabelaDeSubsDanificada) {
    TDiscoFormatar d(262144, {262144});
    const uint32_t principal = d.cadeia.Pecas[0].Inicio;
    struct Caso { const char* o; uint32_t inicio, setores; };
    // The disk's last 16 sectors are a single zone, so in the final case zone 1, where the bitmap
    // belongs, would begin exactly at the disk's end. In the third, 31 sectors are one short of
    // two zones.
    const Caso casos[] = {
        {"start 0: the master header's zone", 0, 262144},
        {"inside the main part", principal + 4096, 262144},
        {"too small for zones 0 and 1", principal + 262144, 31},
        {"bitmap past the disk's end", static_cast<uint32_t>(d.img.Tamanho() / 512) - 16, 262144},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.img.Caminho()));
        TParticao* p = hdd.Particao(0);
        // The damage is done to the table in memory after opening, so the header on disk stays
        // valid and it is Formatar that has to catch it. Index 1 is the first sub-partition.
        p->Subs[1].Inicio = c.inicio;
        p->Subs[1].Tamanho = c.setores;
        p->Formatar();
        ASSERT_EQ(erros.Textos.size(), 1u);
        EXPECT_NE(erros.Textos[0].find("subpartição 1"), std::string::npos) << erros.Textos[0];
        // Although the main part is sound, it isn't written either: the sub-partitions are checked
        // before anything is changed.
        EXPECT_TRUE(disp.Escritas.empty());
    }
}

TEST(Formatar, RecusaParteAlemDoFimDoDisco) {
    // The header claims 128 MiB, but the image ends 4 MiB into the partition.
    TImagem img(2048 * 512 + ZONA_SB);
    TCadeia c;
    c.Mestre(2048).Particao("+A", 262144);
    c.Gravar(img);
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    // Opening succeeds in spite of the oversized partition; the size against the disk is what
    // Formatar must check. The image ends exactly where zone 0x200 would start.
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    hdd.Particao(0)->Formatar();
    ASSERT_EQ(erros.Textos.size(), 1u);
    EXPECT_NE(erros.Textos[0].find("além do fim do disco"), std::string::npos);
    EXPECT_TRUE(disp.Escritas.empty());
}

TEST(Formatar, FalhaDeEscritaApareceNaCaixa) {
    TDiscoFormatar d(262144);
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.img.Caminho()));
    // Set after opening, so the failure hits the writes of Formatar.
    disp.FalharEscritas = true;
    hdd.Particao(0)->Formatar();
    ASSERT_EQ(erros.Textos.size(), 1u);
    // rfind with position 0 tests for a prefix, leaving open what the message says after the
    // system's error text.
    EXPECT_EQ(erros.Textos[0].rfind("Falha ao formatar a partição +A: Input/output error", 0), 0u) << erros.Textos[0];
}

// An interruption must never leave an old root folder over fresh (all free) bitmaps: the root
// folder and its inode go first, then the bitmaps and the log, then a flush, and the
// superblock last, followed by its own flush.
TEST(Formatar, OrdemRaizMapasDescargaSuperbloco) {
    struct Caso {
        const char* o;
        uint32_t setores;
        std::vector<uint32_t> subs;
        uint32_t extra; // bitmap zones beyond the first
    };
    const Caso casos[] = {
        {"128 MiB with a sub-partition", 262144, {262144}, 0},
        {"1 GiB main part", 2097152, {}, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TDiscoFormatar d(c.setores, c.subs);
        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.img.Caminho()));
        hdd.Particao(0)->Formatar();
        ASSERT_TRUE(erros.Textos.empty()) << erros.Textos.front();

        // The values follow the required order of writing, so a sorted list of parts proves the
        // order.
        enum TParte { RAIZ, MAPAS, SUPERBLOCO };
        auto zona = [&](uint32_t z) { return d.Base() + static_cast<int64_t>(z) * 8192; };
        // Half-open byte ranges. The bitmap and the log count as one part, since their order among
        // themselves doesn't matter; the range grows with extra while the root zones move behind
        // it.
        std::vector<std::pair<std::pair<int64_t, int64_t>, TParte>> partes = {
            {{zona(0x212 + c.extra), zona(0x214 + c.extra)}, RAIZ},
            {{zona(0x201), zona(0x212 + c.extra)}, MAPAS},
            {{zona(0x200), zona(0x201)}, SUPERBLOCO},
        };
        // One zone is enough for a sub-partition of up to 512 MiB; a larger one in the cases above
        // would need a wider range.
        for (size_t k = 1; k <= c.subs.size(); ++k) partes.push_back({{d.Sub(k) + 8192, d.Sub(k) + 16384}, MAPAS});
        std::vector<TParte> ordem;
        for (const TEscrita& e : disp.Escritas) {
            int achada = -1;
            // A write must lie wholly within one part. One write of the whole sequence would match
            // none and leave -1, and rightly so, as it would give no order between root, maps and
            // superblock.
            for (const auto& [faixa, parte] : partes)
                if (e.Pos >= faixa.first && e.Pos + e.Tamanho <= faixa.second) achada = parte;
            ASSERT_GE(achada, 0) << "a write at " << e.Pos << " of " << e.Tamanho << " bytes spans parts";
            ordem.push_back(static_cast<TParte>(achada));
        }
        ASSERT_GE(ordem.size(), 3u);
        EXPECT_TRUE(std::is_sorted(ordem.begin(), ordem.end()));
        EXPECT_EQ(ordem.front(), RAIZ);
        EXPECT_EQ(std::count(ordem.begin(), ordem.end(), SUPERBLOCO), 1);
        ASSERT_EQ(ordem.back(), SUPERBLOCO);
        // A flush between the last other write and the superblock, and one after it.
        const auto& descargas = disp.EscritasAntesDaDescarga;
        // Each entry is the number of writes made before a flush. With 5 writes in all, there must
        // be a 4, a flush just before the superblock, and the last entry must be 5.
        EXPECT_NE(std::find(descargas.begin(), descargas.end(), ordem.size() - 1), descargas.end());
        EXPECT_EQ(descargas.back(), ordem.size());
        EXPECT_TRUE(BytesIguais(d.img.Ler(zona(0x200), static_cast<size_t>(zona(0x214 + c.extra) - zona(0x200))),
                                SequenciaPrincipal(static_cast<int64_t>(c.setores) * 512, static_cast<uint32_t>(c.subs.size())),
                                zona(0x200)));
    }
}

TEST(Formatar, RaizVaziaDepoisDeMontarDeNovo) {
    // A PFS holding files, and a partition whose zone 0x200 holds no PFS at all (formatting
    // is how a user mends it): both mount again with an empty root.
    for (bool comPFS : {true, false}) {
        SCOPED_TRACE(comPFS);
        TDiscoMontado d(262144, {262144, 524288});
        const auto dados = BytesAleatorios(20000, 7);
        if (comPFS) {
            // 20000 bytes take three zones, so the data occupy zones 701 to 703, right behind the
            // inode zone 700. The second file does the same in sub-partition 2.
            d.Arquivo(0, 700, dados, {BlockInfo(701, 0, 3)});
            d.Arquivo(2, 5, dados, {BlockInfo(6, 2, 3)});
            std::vector<uint8_t> r;
            AnexarRegistro(r, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
            AnexarRegistro(r, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
            AnexarRegistro(r, 700, 0, "a", 12, TIPO_DENTRY_ARQUIVO);
            // The last record takes what the three of 12 bytes before it leave, so the records
            // fill the 512-byte sector exactly.
            AnexarRegistro(r, 5, 2, "b", 512 - 36, TIPO_DENTRY_ARQUIVO);
            d.Raiz(r);
        } else {
            d.img->Escrever(d.PosZona(0, 0x200), std::vector<uint8_t>(8192, 0xAA));
        }
        d.p->Montar();
        // With zone 0x200 overwritten the mount must fail, and formatting must still work from
        // that unmounted state.
        ASSERT_EQ(d.p->Montada, comPFS);
        if (comPFS) {
            ASSERT_EQ(d.p->Raiz->NumeroEntradas(), 4);
        }
        TRegistroErros erros;
        d.p->Formatar();
        EXPECT_TRUE(erros.Textos.empty());

        // A second disk object reads the image afresh, so the result can't come from what d.p
        // still holds in memory.
        THDD hdd;
        ASSERT_TRUE(AbrirParaInspecao(hdd, d.img->Caminho()));
        TParticao* p = hdd.Particao(0);
        p->Montar();
        ASSERT_TRUE(p->Montada) << p->ErroMontagem;
        EXPECT_EQ(d.Nomes(*p->Raiz), (std::vector<std::string>{".", ".."}));
        // What remains in use is 641 zones of the main part and two in each sub-partition, zone 0
        // and the one bitmap zone: 645 zones, 5283840 bytes.
        EXPECT_EQ(p->EspacoLivre(), p->TamanhoTotal() - 8192LL * (641 + 2 + 2));
        EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{});
        // Old data stay where they were, referenced by nothing.
        if (comPFS) {
            EXPECT_EQ(d.img->Ler(d.PosZona(2, 6), dados.size()), dados);
        }
    }
}
