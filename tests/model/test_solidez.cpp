// The soundness check of the test-support library finds what it is meant to find.
#include <gtest/gtest.h>

#include <cstring>

#include "Fixtures.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// In sectors of 512 bytes, so 2097152 is 1 GiB or 131072 zones of 8192 bytes. One bit per zone
// makes a bitmap of 16384 bytes, which is two zones; the tests below lean on that second zone.
constexpr uint32_t SETORES_1GIB = 2097152;

// A PFS laid by hand: inodes and folder records written straight into the image.
class SolidezTeste : public ::testing::Test {
protected:
    // Meant to run once per test, before the other helpers. Gravar fills in the start sectors that
    // LancarPFS and Pos read, and the image is laid completely before hdd opens it.
    void Lancar(std::vector<uint32_t> subs = {}) {
        cadeia.Mestre().Particao("+P", SETORES_128MIB, std::move(subs));
        img = std::make_unique<TImagem>(static_cast<int64_t>(cadeia.Fim()) * 512);
        cadeia.Gravar(*img);
        LancarPFS(*img, cadeia);
        ASSERT_TRUE(hdd.Abrir(img->Caminho()));
        p = hdd.Particao(0);
    }
    // Byte position in the image of zone z of part s: 0 is the main part, s >= 1 takes
    // InicioSubs[s - 1]. Zone 0x213 of the main part lies 531 * 8192 = 4349952 bytes after its
    // start.
    int64_t Pos(uint8_t s, uint32_t z) const {
        const auto& peca = cadeia.Pecas[0];
        int64_t base = s == 0 ? peca.Inicio : peca.InicioSubs[s - 1];
        return base * 512 + static_cast<int64_t>(z) * 8192;
    }
    // Lays an inode at zone z of part s with the given data extents. No bitmap bit is set here; a
    // test that wants a sound image must call Marcar for the inode's zone and for its data.
    void Inode(uint8_t s, uint32_t z, bool arquivo, int64_t tamanho, std::vector<TPFS_BlockInfo> dados) {
        TPFS_Inode i{};
        i.Magica = MAGICA_INODE;
        i.Proprio = BlockInfo(z, s, 1);
        // Segment 0 describes the inode's own zone, so data extents start at index 1 and the
        // segment count is one more than their number.
        i.Segmentos[0] = i.Proprio;
        for (size_t k = 0; k < dados.size(); ++k) i.Segmentos[k + 1] = dados[k];
        i.NumSegmentos = static_cast<uint32_t>(dados.size() + 1);
        i.SubProprio = s;
        i.Atributo = arquivo ? ATRIBUTO_ARQUIVO : ATRIBUTO_PASTA;
        i.Tamanho = static_cast<uint64_t>(tamanho);
        // Summed last, once every field has its final value; a later change to the inode would
        // leave the sum wrong.
        ChecksumInode(i);
        img->Escrever(Pos(s, z), i.Bytes());
    }
    // Appends one record of len bytes to d. The caller must give len >= 8 + the name's length, or
    // the name would be copied past the end of the buffer.
    static void Registro(std::vector<uint8_t>& d, uint32_t inode, uint8_t sub, const std::string& nome, size_t len,
                         uint16_t tipo) {
        size_t off = d.size();
        d.resize(off + len, 0);
        TPFS_Dentry h{};
        h.Inode = inode;
        h.Sub = sub;
        h.TamanhoNome = static_cast<uint8_t>(nome.size());
        // The length shares its field with the type bits: the low 12 bits hold len, so it has to
        // stay below 4096.
        h.TamanhoRegistro = static_cast<uint16_t>(len | tipo);
        std::memcpy(d.data() + off, &h, 8);
        std::memcpy(d.data() + off + 8, nome.data(), nome.size());
    }
    // Rewrites the root folder's records: ".", "..", then the given ones, the last to 512.
    void Raiz(const std::vector<std::pair<std::string, uint32_t>>& filhos, uint16_t tipo = TIPO_DENTRY_ARQUIVO,
              uint8_t sub = 0) {
        std::vector<uint8_t> d;
        Registro(d, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
        // With no children ".." is the last record and stretches to the end of the sector: 12 +
        // 500 = 512.
        Registro(d, 0x212, 0, "..", filhos.empty() ? 500 : 12, TIPO_DENTRY_PASTA);
        for (size_t k = 0; k < filhos.size(); ++k) {
            // Head and name rounded up to a multiple of 4: "a.bin" gives (8 + 5 + 3) / 4 * 4 = 16.
            // The last record takes what is left instead, so "b.bin" after it gets 512 - 40 = 472.
            size_t len = (8 + filhos[k].first.size() + 3) / 4 * 4;
            if (k + 1 == filhos.size()) len = 512 - d.size();
            Registro(d, filhos[k].second, sub, filhos[k].first, len, tipo);
        }
        // Replaces the folder's data only; the root inode keeps the size and extents it already
        // has.
        img->Escrever(Pos(0, 0x213), d);
    }
    // Reads the byte, sets one bit and writes it back, so neighbouring zones keep their state. The
    // bitmap starts at zone 0x201 of the main part and at zone 1 of a sub. Zone 0x303 (771) is bit
    // 3 of byte 96.
    void Marcar(uint8_t s, uint32_t z) {
        uint32_t bloco = s == 0 ? 0x201 : 1;
        auto b = img->Ler(Pos(s, bloco) + z / 8, 1);
        b[0] = static_cast<uint8_t>(b[0] | (1u << (z % 8)));
        img->Escrever(Pos(s, bloco) + z / 8, b);
    }
    bool Contem(const std::vector<std::string>& erros, const std::string& trecho) {
        for (const auto& e : erros)
            if (e.find(trecho) != std::string::npos) return true;
        return false;
    }

    TCadeia cadeia;
    // Declared before hdd and therefore destroyed after it: the temporary file outlives the disk
    // object that opened it.
    std::unique_ptr<TImagem> img;
    THDD hdd;
    TParticao* p = nullptr;
};

} // namespace

TEST_F(SolidezTeste, FreshLayoutIsSound) {
    Lancar({SETORES_128MIB, SETORES_1GIB});
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // messages themselves.
    EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{});
    auto usadas = ZonasOcupadas(hdd, *p);
    ASSERT_EQ(usadas.size(), 3u);
    // Zones 0 to 640 (0x280) are taken by the fresh layout, which is why the tests put their own
    // inodes and data at 0x300 and above.
    EXPECT_EQ(usadas[0].size(), 641u);
    EXPECT_EQ(*usadas[0].rbegin(), 640u);
    // The two bits that LancarPFS sets in each sub-partition's bitmap.
    EXPECT_EQ(usadas[1], (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(usadas[2], (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(ComprimentoBitmapUtil(hdd, *p, 2), 16384);
    EXPECT_FALSE(hdd.HouveFalha());
}

TEST_F(SolidezTeste, FileZonesMustBeMarkedAndOwnedOnce) {
    Lancar();
    // 20000 bytes need three zones of 8192, here 0x301 to 0x303; with the inode at 0x300 the file
    // owns four, all still free in the bitmap.
    Inode(0, 0x300, true, 20000, {BlockInfo(0x301, 0, 3)});
    Raiz({{"a.bin", 0x300}});
    auto erros = VerificarSolidez(hdd, *p);
    EXPECT_TRUE(Contem(erros, "zone 0x300 of part 0 of Root/a.bin is marked free")) << erros.size();
    EXPECT_TRUE(Contem(erros, "zone 0x303 of part 0 of Root/a.bin is marked free"));
    for (uint32_t z = 0x300; z <= 0x303; ++z) Marcar(0, z);
    EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{});

    // A second file over the first one's last zone.
    Inode(0, 0x310, true, 8192, {BlockInfo(0x303, 0, 1)});
    Marcar(0, 0x310);
    Raiz({{"a.bin", 0x300}, {"b.bin", 0x310}});
    erros = VerificarSolidez(hdd, *p);
    // Every zone involved is marked by now, so the shared zone is the only thing left to report.
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_TRUE(Contem(erros, "zone 0x303 of part 0 belongs to both Root/a.bin and Root/b.bin")) << erros[0];
}

TEST_F(SolidezTeste, MetadataZonesAreNotForFiles) {
    Lancar({SETORES_1GIB});
    // Data over the log, and over the second zone of the sub-partition's bitmap.
    Inode(0, 0x300, true, 8192, {BlockInfo(0x205, 0, 1)});
    // The bitmap of the 1 GiB sub fills zones 1 and 2 of part 1, so data at zone 2 lie on its
    // second half.
    Inode(1, 5, true, 8192, {BlockInfo(2, 1, 1)});
    Marcar(0, 0x300);
    Marcar(1, 5);
    Marcar(1, 2);
    Raiz({{"a", 0x300}});
    auto erros = VerificarSolidez(hdd, *p);
    EXPECT_TRUE(Contem(erros, "zone 0x205 of part 0 belongs to both the log and Root/a"));
    // Replaces the record of "a", so this walk meets only the inode at zone 5 of part 1; the last
    // argument puts the sub number in the record.
    Raiz({{"b", 5}}, TIPO_DENTRY_ARQUIVO, 1);
    erros = VerificarSolidez(hdd, *p);
    EXPECT_TRUE(Contem(erros, "zone 0x2 of part 1 belongs to both the bitmap and Root/b"));
}

TEST_F(SolidezTeste, MainBitmapEndsAtTheLog) {
    // A 1 GiB main part laid by the fixed images: its bitmap is cut at the log.
    cadeia.Mestre().Particao("+P", SETORES_1GIB);
    img = std::make_unique<TImagem>(static_cast<int64_t>(cadeia.Fim()) * 512);
    cadeia.Gravar(*img);
    LancarPFS(*img, cadeia);
    ASSERT_TRUE(hdd.Abrir(img->Caminho()));
    p = hdd.Particao(0);
    // From the bitmap at 0x201 to the log at 0x202 there is one zone: 8192 bytes, or bits for
    // zones 0 to 65535. Zone 70000 (0x11170) used below is inside the partition but beyond those
    // bits.
    EXPECT_EQ(ComprimentoBitmapUtil(hdd, *p, 0), 8192);
    EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{});
    Inode(0, 70000, true, 0, {BlockInfo(70001, 0, 0)});
    Raiz({{"longe", 70000}});
    EXPECT_TRUE(Contem(VerificarSolidez(hdd, *p), "zone 0x11170 of part 0 of Root/longe has no bit"));
}

TEST_F(SolidezTeste, RecordsAcrossSectorsAreSwitchable) {
    Lancar();
    // Root data of two sectors; the third record straddles byte 512.
    std::vector<uint8_t> d;
    Registro(d, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    Registro(d, 0x212, 0, "..", 496, TIPO_DENTRY_PASTA);
    Registro(d, 0x300, 0, "x", 16, TIPO_DENTRY_ARQUIVO);
    // The records start at 0, 12, 508 and 524. "x" covers bytes 508 to 523 and so crosses 512,
    // while this one runs to the end at 1024.
    Registro(d, 0x301, 0, "y", 1024 - 524, TIPO_DENTRY_ARQUIVO);
    img->Escrever(Pos(0, 0x213), d);
    // The root inode is laid again because its size must now cover both sectors; they still fit in
    // the single zone 0x213.
    Inode(0, 0x212, false, 1024, {BlockInfo(0x213, 0, 1)});
    // An extent of zero zones owns nothing, so naming 0x301 here does not clash with the inode of
    // "y" in that zone.
    Inode(0, 0x300, true, 0, {BlockInfo(0x301, 0, 0)});
    Inode(0, 0x301, true, 0, {BlockInfo(0x302, 0, 0)});
    Marcar(0, 0x300);
    Marcar(0, 0x301);
    auto erros = VerificarSolidez(hdd, *p);
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_TRUE(Contem(erros, "record 2 at 508: length 16 crosses a sector boundary")) << erros[0];
    // The same image passes once the sector rule is switched off, so that rule alone caused the
    // report.
    EXPECT_EQ(VerificarSolidez(hdd, *p, {.RegistrosEmSetores = false}), std::vector<std::string>{});
}

TEST_F(SolidezTeste, BrokenRecordsAndCyclesAreReported) {
    Lancar();
    // A folder whose entry names the root again: reported, and the walk ends.
    Inode(0, 0x300, false, 512, {BlockInfo(0x301, 0, 1)});
    std::vector<uint8_t> d;
    Registro(d, 0x300, 0, ".", 12, TIPO_DENTRY_PASTA);
    Registro(d, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    // Ends the sector: 12 + 12 + 488 = 512. The ".." record names the root as well, yet only this
    // one is expected in the report.
    Registro(d, 0x212, 0, "volta", 488, TIPO_DENTRY_PASTA);
    img->Escrever(Pos(0, 0x301), d);
    Marcar(0, 0x300);
    Marcar(0, 0x301);
    Raiz({{"sub", 0x300}}, TIPO_DENTRY_PASTA);
    auto erros = VerificarSolidez(hdd, *p);
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_TRUE(Contem(erros, "Root/sub/volta: its inode (zone 0x212 of part 0) is reached twice")) << erros[0];

    // A record of length 0 and a wrong inode checksum.
    std::vector<uint8_t> ruim(512, 0);
    // Keeps "." and ".." (24 bytes) and leaves zeros after them, so record 2, at offset 24, reads
    // as length 0.
    std::memcpy(ruim.data(), d.data(), 24);
    img->Escrever(Pos(0, 0x301), ruim);
    auto inode = img->LerInode(Pos(0, 0x300));
    inode.Tamanho = 512; // unchanged, but the sum is spoilt below
    inode.Checksum = 1;
    // Written without ChecksumInode, so the wrong sum reaches the image.
    img->Escrever(Pos(0, 0x300), inode.Bytes());
    erros = VerificarSolidez(hdd, *p);
    EXPECT_TRUE(Contem(erros, "Root/sub: inode checksum is wrong"));
    EXPECT_TRUE(Contem(erros, "Root/sub: record 2 at 24: length 0"));
}
