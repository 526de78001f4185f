// Zone allocation: first fit in one run, else gathered runs of 3 zones or more.
#include <gtest/gtest.h>

#include <cstring>

#include "DiscoPFS.h"
#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

constexpr uint32_t SETORES_MIB = 2048;

using TExt = TExtentTeste;

TExt Ext(const TPFS_BlockInfo& b) { return ExtentTeste(b); }

std::vector<TExt> Segmentos(const TPFS_Inode& i) {
    std::vector<TExt> r;
    for (uint32_t k = 0; k < std::min<uint32_t>(i.NumSegmentos, MAX_SEGMENTOS); ++k) r.push_back(Ext(i.Segmentos[k]));
    return r;
}

TPFS_Inode ComTamanho(int64_t tamanho) {
    TPFS_Inode i{};
    i.Magica = MAGICA_INODE;
    i.Modo = MODO_ARQUIVO;
    i.Atributo = ATRIBUTO_ARQUIVO;
    i.Tamanho = static_cast<uint64_t>(tamanho);
    return i;
}

} // namespace

TEST(Alocacao, FirstFitOnAFresh128MiBPart) {
    TDiscoPFS d(SETORES_128MIB);
    struct TCaso {
        int64_t tamanho;
        uint32_t blocos;
    };
    for (TCaso c : {TCaso{20000, 3}, {8192, 1}, {8193, 2}, {0, 0}, {1, 1}}) {
        SCOPED_TRACE(c.tamanho);
        TRegistroErros erros;
        TPFS_Inode i = ComTamanho(c.tamanho);
        ASSERT_TRUE(d.p->AlocarBlocos(i));
        EXPECT_EQ(i.NumBlocos, c.blocos);
        EXPECT_EQ(Ext(i.Proprio), (TExt{641, 0, 1}));
        EXPECT_EQ(i.SubProprio, 0u);
        EXPECT_EQ(Segmentos(i), (std::vector<TExt>{{641, 0, 1}, {642, 0, static_cast<uint16_t>(c.blocos)}}));
        EXPECT_TRUE(erros.Textos.empty());
    }
    // Nothing is marked: the same zones come again.
    TPFS_Inode a = ComTamanho(20000), b = ComTamanho(20000);
    ASSERT_TRUE(d.p->AlocarBlocos(a));
    ASSERT_TRUE(d.p->AlocarBlocos(b));
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

TEST(Alocacao, RunSizesDecideThePass) {
    TDiscoPFS d(SETORES_128MIB);
    struct TCaso {
        const char* nome;
        std::vector<std::pair<uint32_t, uint32_t>> livres;
        int64_t tamanho;
        bool ok;
        std::vector<TExt> segmentos; // when ok
    };
    const std::vector<TCaso> casos = {
        {"runs of 1 and 2 only", {{700, 1}, {702, 2}, {706, 2}, {710, 1}}, 20000, false, {}},
        {"an empty file fits a lone zone", {{700, 1}, {702, 2}}, 0, true, {{700, 0, 1}, {701, 0, 0}}},
        {"a run of exactly the need", {{700, 3}, {800, 4}}, 20000, true, {{800, 0, 1}, {801, 0, 3}}},
        {"need - 1 is not enough for pass 1", {{700, 3}, {800, 3}}, 20000, true,
         {{700, 0, 1}, {701, 0, 2}, {800, 0, 1}}},
        {"the list runs out", {{700, 3}}, 20000, false, {}},
        {"pass 2 passes over short runs", {{700, 2}, {710, 3}, {720, 2}, {730, 5}}, 6 * 8192, true,
         {{710, 0, 1}, {711, 0, 2}, {730, 0, 4}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        d.SoLivres(0, c.livres);
        TRegistroErros erros;
        TPFS_Inode i = ComTamanho(c.tamanho);
        EXPECT_EQ(d.p->AlocarBlocos(i), c.ok);
        EXPECT_TRUE(erros.Textos.empty());
        if (c.ok) {
            EXPECT_EQ(Segmentos(i), c.segmentos);
            EXPECT_EQ(Ext(i.Proprio), c.segmentos[0]);
        } else {
            EXPECT_EQ(i.Proprio.Bloco, 0u);
            EXPECT_EQ(i.NumBlocos, static_cast<uint32_t>((c.tamanho + 8191) / 8192));
        }
    }
}

TEST(Alocacao, WorkedExampleOfPass2) {
    // The free runs (100, 0, 2), (200, 0, 5), (300, 0, 10): a bitmap object at zone 1 of the
    // main part keeps these low zones out of its own reserved ones.
    TDiscoPFS d(SETORES_128MIB);
    d.p->Bitmaps[0] = std::make_unique<TFPS_Bitmap>(d.p, 1, 0);
    d.SoLivres(0, {{100, 2}, {200, 5}, {300, 10}});
    TPFS_Inode i = ComTamanho(10 * 8192);
    TRegistroErros erros;
    ASSERT_TRUE(d.p->AlocarBlocos(i));
    EXPECT_EQ(Segmentos(i), (std::vector<TExt>{{200, 0, 1}, {201, 0, 4}, {300, 0, 6}}));
    EXPECT_EQ(Ext(i.Proprio), (TExt{200, 0, 1}));
    EXPECT_EQ(i.SubProprio, 0u);
    EXPECT_EQ(i.NumBlocos, 10u);
    EXPECT_TRUE(erros.Textos.empty());
}

TEST(Alocacao, AtMost113DataExtents) {
    TDiscoPFS d(SETORES_128MIB);
    std::vector<std::pair<uint32_t, uint32_t>> livres;
    for (uint32_t k = 0; k < 120; ++k) livres.push_back({1000 + 4 * k, 3});
    d.SoLivres(0, livres);
    // 113 runs of 3 hold the inode and 338 data zones.
    TPFS_Inode i = ComTamanho(338 * 8192);
    ASSERT_TRUE(d.p->AlocarBlocos(i));
    EXPECT_EQ(i.NumSegmentos, 114u);
    EXPECT_EQ(Ext(i.Segmentos[0]), (TExt{1000, 0, 1}));
    EXPECT_EQ(Ext(i.Segmentos[1]), (TExt{1001, 0, 2}));
    EXPECT_EQ(Ext(i.Segmentos[113]), (TExt{1000 + 4 * 112, 0, 3}));
    // One zone more needs a 114th data extent: refused, with nothing written past the table.
    TPFS_Inode j = ComTamanho(339 * 8192);
    TPFS_Inode antes = j;
    TRegistroErros erros;
    EXPECT_FALSE(d.p->AlocarBlocos(j));
    EXPECT_TRUE(erros.Textos.empty());
    EXPECT_EQ(j.Proprio.Bloco, 0u);
    EXPECT_EQ(0, std::memcmp(j.Bytes().data() + 0x3B8, antes.Bytes().data() + 0x3B8, 0x3E0 - 0x3B8));
    EXPECT_EQ(j.NumSegmentos, 0u);
}

TEST(Alocacao, NoFreeZoneShowsOneBox) {
    TDiscoPFS d(SETORES_128MIB, {SETORES_128MIB});
    d.Cheio(0);
    d.Cheio(1);
    TPFS_Inode i = ComTamanho(20000);
    i.Proprio = BlockInfo(7, 0, 1);
    TPFS_Inode antes = i;
    TRegistroErros erros;
    EXPECT_FALSE(d.p->AlocarBlocos(i));
    EXPECT_EQ(erros.Textos, std::vector<std::string>{"Não foi possível alocar espaço para o arquivo!"});
    EXPECT_EQ(0, std::memcmp(&i, &antes, sizeof i));
}

TEST(Alocacao, MainPartBeforeSubPartitions) {
    TDiscoPFS d(SETORES_128MIB, {SETORES_128MIB});
    TPFS_Inode i = ComTamanho(20000);
    ASSERT_TRUE(d.p->AlocarBlocos(i));
    EXPECT_EQ(Ext(i.Proprio), (TExt{641, 0, 1}));
    // The main part's run too short for pass 1: the sub-partition's run serves.
    d.SoLivres(0, {{700, 3}});
    i = ComTamanho(20000);
    ASSERT_TRUE(d.p->AlocarBlocos(i));
    EXPECT_EQ(Segmentos(i), (std::vector<TExt>{{2, 1, 1}, {3, 1, 3}}));
    EXPECT_EQ(i.SubProprio, 1u);
    // Pass 2 spans parts, each extent with its own.
    d.SoLivres(1, {{10, 3}});
    i = ComTamanho(4 * 8192);
    ASSERT_TRUE(d.p->AlocarBlocos(i));
    EXPECT_EQ(Segmentos(i), (std::vector<TExt>{{700, 0, 1}, {701, 0, 2}, {10, 1, 2}}));
    EXPECT_EQ(i.SubProprio, 0u);
}

TEST(Alocacao, LargeFilesTakeSeveralExtents) {
    // 2 GiB main part with its whole bitmap (no log behind it): free from 641 on.
    TDiscoPFS d(2048 * SETORES_MIB, {}, false);
    d.SoLivres(0, {{641, 262144 - 641}});
    TPFS_Inode i = ComTamanho(536854528); // 65,534 zones: still one run
    ASSERT_TRUE(d.p->AlocarBlocos(i));
    EXPECT_EQ(Segmentos(i), (std::vector<TExt>{{641, 0, 1}, {642, 0, 65534}}));
    i = ComTamanho(536854529);
    ASSERT_TRUE(d.p->AlocarBlocos(i));
    EXPECT_EQ(i.NumBlocos, 65535u);
    EXPECT_EQ(Segmentos(i), (std::vector<TExt>{{641, 0, 1}, {642, 0, 65534}, {66176, 0, 1}}));
}

TEST(Alocacao, BitmapAndLogZonesAreNeverHandedOut) {
    // A 1 GiB sub-partition: its bitmap's second zone (2) is marked free by the fresh image.
    TDiscoPFS d(SETORES_128MIB, {1024 * SETORES_MIB});
    d.Cheio(0);
    std::vector<uint8_t> fresco(16384, 0);
    fresco[0] = 0x03;
    d.img->Escrever(d.PosBitmap(1), fresco);
    TPFS_Inode i = ComTamanho(0);
    ASSERT_TRUE(d.p->AlocarBlocos(i));
    EXPECT_EQ(Ext(i.Proprio), (TExt{3, 1, 1}));

    // A 1 GiB main part laid by the fixed images: its bitmap ends at the log, so the zones
    // past 65,535 are never free, and 600 MiB cannot be found.
    TDiscoPFS g(1024 * SETORES_MIB);
    TPFS_Inode grande = ComTamanho(600LL << 20);
    TRegistroErros erros;
    EXPECT_FALSE(g.p->AlocarBlocos(grande));
    EXPECT_TRUE(erros.Textos.empty());
    for (uint32_t k = 1; k <= MAX_SEGMENTOS - 1; ++k) {
        const auto& e = grande.Segmentos[k];
        EXPECT_LE(static_cast<uint64_t>(e.Bloco) + e.Quantidade, 65536u) << k;
    }
}
