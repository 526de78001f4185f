// Zone bitmaps: load, save, mark, free runs, used counts; partition total and free space.
#include <gtest/gtest.h>

#include <cstring>

#include "DiscoPFS.h"
#include "Fixtures.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

constexpr uint32_t SETORES_MIB = 2048;

using TRun = TExtentTeste;

std::vector<TRun> Livres(TFPS_Bitmap& b) {
    std::vector<TPFS_BlockInfo> lista;
    b.ListarLivres(lista);
    std::vector<TRun> r;
    for (const auto& x : lista) r.push_back({x.Bloco, x.Sub, x.Quantidade});
    return r;
}

TPFS_Inode InodeCom(std::vector<TPFS_BlockInfo> segmentos) {
    TPFS_Inode i{};
    for (size_t k = 0; k < segmentos.size(); ++k) i.Segmentos[k] = segmentos[k];
    i.Proprio = segmentos.empty() ? BlockInfo(0, 0, 0) : segmentos[0];
    i.NumSegmentos = static_cast<uint32_t>(segmentos.size());
    return i;
}

// The fixture mounts nothing: the log area is set from the superblock, as mounting does.
void AbrirLog(TDiscoPFS& d) {
    TPFS_SuperBlock sb{};
    auto v = d.img->Ler(d.PosZona(0, 0x200), 512);
    std::memcpy(&sb, v.data(), 512);
    std::string erro;
    if (!d.p->ReproduzirLog(sb, erro) || !d.p->Diario.Valido) ADD_FAILURE() << "no log area: " << erro;
}

// The log area's bytes on the disk.
std::pair<int64_t, int64_t> AreaDoLog(const TDiscoPFS& d) {
    const TPFS_BlockInfo& a = d.p->Diario.Area;
    const int64_t ini = d.PosZona(SubDe(a), a.Bloco);
    return {ini, ini + static_cast<int64_t>(static_cast<uint16_t>(a.Quantidade)) * 8192};
}

// Marks through a transaction, as every change does: false when marking refused or the change
// did not land.
bool Marcar(TDiscoPFS& d, TFPS_Bitmap& b, const TPFS_Inode& i, bool ocupar) {
    if (!d.p->Diario.Valido) AbrirLog(d);
    TTransacao T(*d.p);
    if (!b.Marcar(i, ocupar, T)) return false;
    std::string falha;
    return T.Confirmar(falha) == TTransacao::TResultado::Feita;
}

} // namespace

TEST(Bitmap, Fresh128MiBMainPart) {
    TDiscoPFS d(SETORES_128MIB);
    TFPS_Bitmap& b = *d.p->Bitmaps[0];
    EXPECT_EQ(b.Comprimento(), 2048);
    EXPECT_EQ(b.ComprimentoUtil(), 2048);
    EXPECT_EQ(Livres(b), (std::vector<TRun>{{641, 0, 15743}}));
    EXPECT_EQ(b.ContarOcupados(), 641);
    EXPECT_EQ(d.p->TamanhoTotal(), 128LL << 20);
    EXPECT_EQ(d.p->EspacoLivre(), 128966656);
    {
        TSeparadoresFixos sep(",", ".");
        EXPECT_EQ(d.p->TextoTamanhoTotal(), "128MB");
        EXPECT_EQ(d.p->TextoEspacoLivre(), "122.99MB");
    }
    {
        TSeparadoresFixos sep(".", ",");
        EXPECT_EQ(d.p->TextoTamanhoTotal(), "128MB");
        EXPECT_EQ(d.p->TextoEspacoLivre(), "122,99MB");
    }
    EXPECT_FALSE(d.hdd.HouveFalha());
}

TEST(Bitmap, LoadReadsWholeSectorsOfTheBitmapOnly) {
    // 100 MiB: L = 1600, not a whole number of sectors; the last sector's tail is kept.
    TDispositivoTeste disp;
    TDiscoPFS d(100 * SETORES_MIB);
    std::vector<uint8_t> cauda(448, 0xAB);
    d.img->Escrever(d.PosBitmap(0) + 1600, cauda);
    std::vector<uint8_t> ms;
    EXPECT_TRUE(d.p->Bitmaps[0]->Carregar(ms));
    ASSERT_EQ(ms.size(), 2048u);
    EXPECT_EQ(ms[0], 0xFF);
    EXPECT_EQ(ms[2047], 0xAB);
    // Zone 12,799 taken: only the last sector changes, and goes back whole, tail included.
    AbrirLog(d);
    ms[1599] = 0x80;
    TTransacao T(*d.p);
    EXPECT_TRUE(d.p->Bitmaps[0]->Gravar(ms, T));
    EXPECT_EQ(T.NumeroBlocos(), 1u);
    std::string falha;
    EXPECT_EQ(T.Confirmar(falha), TTransacao::TResultado::Feita) << falha;
    EXPECT_TRUE(d.hdd.Concluir());
    EXPECT_FALSE(disp.EscreveuForaDe({{d.PosBitmap(0), d.PosBitmap(0) + 2048}, AreaDoLog(d)}));
    EXPECT_EQ(disp.BytesEscritosEntre(d.PosBitmap(0), d.PosBitmap(0) + 2048), 1024);
    EXPECT_EQ(d.img->Ler(d.PosBitmap(0) + 1600, 448), cauda);
    // 12,800 zones have bits; the tail past L is none of them.
    EXPECT_EQ(Livres(*d.p->Bitmaps[0]), (std::vector<TRun>{{641, 0, 12158}}));
    EXPECT_EQ(d.p->Bitmaps[0]->ContarOcupados(), 642);
    // A buffer of another length is refused.
    ms.pop_back();
    TTransacao U(*d.p);
    EXPECT_FALSE(d.p->Bitmaps[0]->Gravar(ms, U));
    EXPECT_EQ(U.NumeroBlocos(), 0u);
}

TEST(Bitmap, BitOrderAndRunCaps) {
    TDiscoPFS d(2048 * SETORES_MIB, {}, false); // 2 GiB main part, bitmap of 4 zones uncut
    TFPS_Bitmap& b = *d.p->Bitmaps[0];
    ASSERT_EQ(b.Comprimento(), 32768);
    struct TCaso {
        const char* nome;
        std::vector<std::pair<uint32_t, uint32_t>> livres;
        std::vector<TRun> runs;
    };
    const std::vector<TCaso> casos = {
        {"full", {}, {}},
        {"0x03 at byte 100", {{802, 6}}, {{802, 0, 6}}},
        {"140,000 from 641", {{641, 140000}}, {{641, 0, 65535}, {66176, 0, 65535}, {131711, 0, 8930}}},
        {"exactly 65,535", {{1000, 65535}}, {{1000, 0, 65535}}},
        {"65,536", {{1000, 65536}}, {{1000, 0, 65535}, {66535, 0, 1}}},
        {"to the last zone", {{262000, 144}}, {{262000, 0, 144}}},
        {"lone zones", {{700, 1}, {702, 1}, {709, 2}}, {{700, 0, 1}, {702, 0, 1}, {709, 0, 2}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        d.SoLivres(0, c.livres);
        EXPECT_EQ(Livres(b), c.runs);
        int64_t livres = 0;
        for (const auto& r : c.runs) livres += r.Quantidade;
        EXPECT_EQ(b.ContarOcupados(), 262144 - livres);
    }
    // The byte of value 0x03: zones 800 and 801 used, 802 to 807 free.
    d.SoLivres(0, {{802, 6}});
    EXPECT_EQ(d.img->Ler(d.PosBitmap(0) + 100, 1)[0], 0x03);
}

TEST(Bitmap, FreeBitmapSkipsHeaderAndBitmapZones) {
    // A 1 GiB sub-partition's bitmap fills zones 1 and 2; neither is ever free, whatever the
    // bits say, nor zone 0. 8L = 131,072 zones.
    TDiscoPFS d(SETORES_128MIB, {1024 * SETORES_MIB});
    TFPS_Bitmap& b = *d.p->Bitmaps[1];
    EXPECT_EQ(b.ZonasReservadas(), 3u);
    std::vector<uint8_t> zero(16384, 0);
    d.img->Escrever(d.PosBitmap(1), zero);
    EXPECT_EQ(Livres(b), (std::vector<TRun>{{3, 1, 65535}, {65538, 1, 65534}}));
    EXPECT_EQ(b.ContarOcupados(), 3);
    // The fresh image: zones 0 and 1 marked, zone 2 still held by the bitmap.
    LancarPFS(*d.img, d.cadeia);
    EXPECT_EQ(Livres(b).front(), (TRun{3, 1, 65535}));
    EXPECT_EQ(b.ContarOcupados(), 3);
}

TEST(Bitmap, MarkSetsThenClearsAnInodesZones) {
    TDiscoPFS d(SETORES_128MIB, {SETORES_128MIB});
    // Zones used before: 0x302 in the main part, 5 in the sub-partition.
    TPFS_Inode antes = InodeCom({BlockInfo(0x302, 0, 1), BlockInfo(5, 1, 1)});
    for (int s = 0; s <= 1; ++s) EXPECT_TRUE(Marcar(d, *d.p->Bitmaps[static_cast<size_t>(s)], antes, true));
    auto inicial = ZonasOcupadas(d.hdd, *d.p);

    TPFS_Inode i = InodeCom({BlockInfo(0x300, 0, 1), BlockInfo(0x301, 0, 3), BlockInfo(4, 1, 2),
                             BlockInfo(0x400, 0x0100, 2), BlockInfo(0x500, 0, 0)});
    d.hdd.LimparFalhas();
    for (int s = 0; s <= 1; ++s) EXPECT_TRUE(Marcar(d, *d.p->Bitmaps[static_cast<size_t>(s)], i, true));
    EXPECT_TRUE(d.hdd.Concluir());
    auto usadas = ZonasOcupadas(d.hdd, *d.p);
    std::set<uint32_t> esperado0 = inicial[0], esperado1 = inicial[1];
    // A high byte in Sub is ignored, as everywhere a position is formed.
    esperado0.insert({0x300, 0x301, 0x302, 0x303, 0x400, 0x401});
    esperado1.insert({4, 5});
    EXPECT_EQ(usadas[0], esperado0);
    EXPECT_EQ(usadas[1], esperado1);

    for (int s = 0; s <= 1; ++s) EXPECT_TRUE(Marcar(d, *d.p->Bitmaps[static_cast<size_t>(s)], i, false));
    EXPECT_TRUE(d.hdd.Concluir());
    usadas = ZonasOcupadas(d.hdd, *d.p);
    esperado0 = inicial[0];
    esperado0.erase(0x302);
    EXPECT_EQ(usadas[0], esperado0);
    EXPECT_EQ(usadas[1], (std::set<uint32_t>{0, 1}));
}

TEST(Bitmap, MarkOfAnEmptyFileSetsOnlyItsOwnZone) {
    TDiscoPFS d(SETORES_128MIB);
    auto inicial = ZonasOcupadas(d.hdd, *d.p)[0];
    EXPECT_TRUE(Marcar(d, *d.p->Bitmaps[0], InodeCom({BlockInfo(641, 0, 1), BlockInfo(642, 0, 0)}), true));
    auto usadas = ZonasOcupadas(d.hdd, *d.p)[0];
    inicial.insert(641);
    EXPECT_EQ(usadas, inicial);
}

TEST(Bitmap, MarkStaysInsideTheBitmap) {
    // 100 MiB: 12,800 zones have bits, L = 1600 in 4 sectors.
    TDispositivoTeste disp;
    TDiscoPFS d(100 * SETORES_MIB, {SETORES_128MIB});
    auto inicial = ZonasOcupadas(d.hdd, *d.p);
    TPFS_Inode i = InodeCom({BlockInfo(12798, 0, 5), BlockInfo(0xFFFFFFF0u, 0, 0xFFFF), BlockInfo(7, 3, 4),
                             BlockInfo(9, 0x0203, 4)});
    // Past the 114 entries of the table lie the mode, attribute and dates: never an extent.
    i.NumSegmentos = 200;
    TPFS_BlockInfo falso = BlockInfo(0x500, 0, 5);
    std::memcpy(i.Bytes().data() + 0x3C0, &falso, 8);
    d.hdd.LimparFalhas();
    EXPECT_TRUE(Marcar(d, *d.p->Bitmaps[0], i, true));
    EXPECT_TRUE(Marcar(d, *d.p->Bitmaps[1], i, true)); // nothing of it lies here: nothing joins
    EXPECT_TRUE(d.hdd.Concluir());
    EXPECT_FALSE(disp.EscreveuForaDe({{d.PosBitmap(0), d.PosBitmap(0) + 2048},
                                      {d.PosBitmap(1), d.PosBitmap(1) + 2048}, AreaDoLog(d)}));
    EXPECT_EQ(disp.BytesEscritosEntre(d.PosBitmap(1), d.PosBitmap(1) + 2048), 0);
    auto usadas = ZonasOcupadas(d.hdd, *d.p);
    inicial[0].insert({12798, 12799});
    EXPECT_EQ(usadas, inicial);

    // Clearing never frees the header area or the bitmap's own zone.
    EXPECT_TRUE(Marcar(d, *d.p->Bitmaps[0], InodeCom({BlockInfo(0x100, 0, 0x110)}), false));
    EXPECT_TRUE(Marcar(d, *d.p->Bitmaps[1], InodeCom({BlockInfo(0, 1, 8)}), false));
    usadas = ZonasOcupadas(d.hdd, *d.p);
    for (uint32_t z = 0; z <= 0x201; ++z) EXPECT_TRUE(usadas[0].count(z)) << z;
    for (uint32_t z = 0x202; z < 0x210; ++z) EXPECT_FALSE(usadas[0].count(z)) << z;
    EXPECT_EQ(usadas[1], (std::set<uint32_t>{0, 1}));
}

TEST(Bitmap, UndeliveredBytesAreNeverFree) {
    // A 1 GiB sub-partition whose bitmap the disk delivers only its first 1024 bytes of.
    TDispositivoTeste disp;
    TDiscoPFS d(SETORES_128MIB, {1024 * SETORES_MIB});
    TFPS_Bitmap& b = *d.p->Bitmaps[1];
    auto antes = d.img->Ler(d.PosBitmap(1), 16384);
    disp.FimLeitura = d.PosBitmap(1) + 1024;
    EXPECT_EQ(Livres(b), (std::vector<TRun>{{3, 1, 8189}}));
    EXPECT_TRUE(d.hdd.HouveFalha());
    EXPECT_EQ(b.ContarOcupados(), 3 + (131072 - 8192));
    std::vector<uint8_t> ms;
    EXPECT_FALSE(b.Carregar(ms));
    EXPECT_EQ(ms.size(), 16384u);
    EXPECT_EQ(ms[1024], 0xFF);

    // Marking refuses and writes nothing.
    d.hdd.LimparFalhas();
    {
        TTransacao T(*d.p);
        EXPECT_FALSE(b.Marcar(InodeCom({BlockInfo(10, 1, 1)}), true, T));
        EXPECT_EQ(T.NumeroBlocos(), 0u);
    }
    EXPECT_FALSE(d.hdd.Concluir());
    EXPECT_TRUE(disp.Escritas.empty());

    // A read that fails outright: nothing is free.
    disp.FimLeitura = -1;
    disp.FalharLeituras = true;
    EXPECT_TRUE(Livres(b).empty());
    EXPECT_TRUE(Livres(*d.p->Bitmaps[0]).empty());
    EXPECT_EQ(b.ContarOcupados(), 131072);
    d.hdd.LimparFalhas();
    {
        TTransacao T(*d.p);
        EXPECT_FALSE(d.p->Bitmaps[0]->Marcar(InodeCom({BlockInfo(700, 0, 1)}), true, T));
        EXPECT_EQ(T.NumeroBlocos(), 0u);
    }
    EXPECT_FALSE(d.hdd.Concluir());
    EXPECT_TRUE(disp.Escritas.empty());
    d.hdd.Fechar();
    EXPECT_EQ(d.img->Ler(d.PosBitmap(1), 16384), antes);
}

TEST(Bitmap, BitmapOfAnIndexThatNamesNothing) {
    TDispositivoTeste disp;
    TDiscoPFS d(SETORES_128MIB);
    TFPS_Bitmap b(d.p, 1, 3);
    EXPECT_EQ(b.Comprimento(), 0);
    EXPECT_TRUE(Livres(b).empty());
    EXPECT_EQ(b.ContarOcupados(), 0);
    TTransacao T(*d.p);
    EXPECT_TRUE(b.Marcar(InodeCom({BlockInfo(5, 3, 1)}), true, T));
    EXPECT_EQ(T.NumeroBlocos(), 0u);
    d.hdd.Concluir();
    EXPECT_TRUE(disp.Escritas.empty());
}

TEST(Bitmap, MainPartBitmapStopsAtTheLog) {
    // 1 GiB laid by the fixed images: L = 16,384 from zone 0x201 would run into the log at 0x202.
    TDispositivoTeste disp;
    TDiscoPFS d(1024 * SETORES_MIB);
    TFPS_Bitmap& b = *d.p->Bitmaps[0];
    EXPECT_EQ(b.Comprimento(), 16384);
    EXPECT_EQ(b.ComprimentoUtil(), 8192);
    EXPECT_EQ(b.ZonasReservadas(), 0x202u);
    EXPECT_EQ(Livres(b), (std::vector<TRun>{{641, 0, 64895}}));
    EXPECT_EQ(b.ContarOcupados(), 641 + 65536);
    EXPECT_EQ(d.p->EspacoLivre(), (1LL << 30) - 8192LL * (641 + 65536));

    auto log = d.img->Ler(d.PosZona(0, 0x202), 8192);
    d.hdd.LimparFalhas();
    AbrirLog(d);
    TTransacao T(*d.p);
    EXPECT_TRUE(b.Marcar(InodeCom({BlockInfo(65530, 0, 20)}), true, T));
    // The change holds nothing of the log's zone.
    std::vector<uint8_t> comoFica(8192);
    ASSERT_TRUE(T.Ler(0, uint64_t{0x202} * 8192, comoFica));
    EXPECT_EQ(comoFica, log);
    std::string falha;
    EXPECT_EQ(T.Confirmar(falha), TTransacao::TResultado::Feita) << falha;
    EXPECT_TRUE(d.hdd.Concluir());
    EXPECT_FALSE(disp.EscreveuForaDe({{d.PosBitmap(0), d.PosBitmap(0) + 8192}, AreaDoLog(d)}));
    EXPECT_EQ(ZonasOcupadas(d.hdd, *d.p)[0].count(65535), 1u);
}

TEST(Bitmap, LimitTakesTheFirstForeignZoneBehindTheBitmap) {
    TDiscoPFS d(16384 * SETORES_MIB, {}, false); // 16 GiB: L = 262,144, 32 zones
    TFPS_Bitmap& b = *d.p->Bitmaps[0];
    EXPECT_EQ(b.ComprimentoUtil(), 262144);
    b.LimitarA(0x201); // not behind the bitmap
    b.LimitarA(0x100);
    EXPECT_EQ(b.ComprimentoUtil(), 262144);
    b.LimitarA(0x212);
    EXPECT_EQ(b.ComprimentoUtil(), 17 * 8192);
    b.LimitarA(0x300); // a later zone does not widen it
    EXPECT_EQ(b.ComprimentoUtil(), 17 * 8192);
    // Our own layout for large parts: bitmap whole, log and root behind it.
    TFPS_Bitmap grande(d.p, 0x201, 0);
    TPFS_SuperBlock sb{};
    sb.Log = BlockInfo(0x201 + 32, 0, 16);
    sb.Raiz = BlockInfo(0x201 + 48, 0, 1);
    grande.LimitarPeloSuperBloco(sb);
    EXPECT_EQ(grande.ComprimentoUtil(), 262144);
    // The log or root of another part does not cut the main bitmap.
    TFPS_Bitmap outro(d.p, 0x201, 0);
    sb.Log = BlockInfo(0x202, 1, 16);
    sb.Raiz = BlockInfo(0x203, 0x0101, 1);
    outro.LimitarPeloSuperBloco(sb);
    EXPECT_EQ(outro.ComprimentoUtil(), 262144);
}

TEST(Bitmap, TotalAndFreeSpaceWithSubPartitions) {
    TDiscoPFS d(SETORES_128MIB, {SETORES_128MIB, 1024 * SETORES_MIB, 4096 * SETORES_MIB});
    int64_t total = (128LL + 128 + 1024 + 4096) << 20;
    EXPECT_EQ(d.p->TamanhoTotal(), total);
    EXPECT_EQ(d.p->Bitmaps[3]->Comprimento(), 65536); // 4 GiB counts in full
    // Used: 641 in the main part; 2 in the 128 MiB sub; 3 and 9 where the bitmap fills 2 and 8 zones.
    EXPECT_EQ(d.p->EspacoLivre(), total - 8192LL * (641 + 2 + 3 + 9));
    EXPECT_TRUE(Marcar(d, *d.p->Bitmaps[2], InodeCom({BlockInfo(100, 2, 50)}), true));
    EXPECT_EQ(d.p->EspacoLivre(), total - 8192LL * (641 + 2 + 3 + 9 + 50));
    // A part without a bitmap object has nothing known to be free.
    d.p->Bitmaps[3].reset();
    EXPECT_EQ(d.p->EspacoLivre(), (128LL + 128 + 1024) * 1048576 - 8192LL * (641 + 2 + 3 + 50));
}

TEST(Bitmap, SpaceTexts) {
    THDD hdd;
    struct TCaso {
        int64_t bytes;
        const char* virgula; // "," thousands, "." decimals
        const char* ponto;   // "." thousands, "," decimals
    };
    const TCaso totais[] = {
        {128LL << 20, "128MB", "128MB"},
        {static_cast<int64_t>(1023.6 * 1048576), "1,024MB", "1.024MB"},
        {1024LL << 20, "1.0GB", "1,0GB"},
        {40LL << 30, "40.0GB", "40,0GB"},
        {1536LL << 30, "1,536.0GB", "1.536,0GB"},
    };
    for (const auto& c : totais) {
        TParticao p(&hdd, 0, "+X", c.bytes);
        {
            TSeparadoresFixos sep(",", ".");
            EXPECT_EQ(p.TextoTamanhoTotal(), c.virgula);
        }
        TSeparadoresFixos sep(".", ",");
        EXPECT_EQ(p.TextoTamanhoTotal(), c.ponto);
    }
    // Free space of 1,536 MiB: a 2 GiB main part with its first 512 MiB used.
    TDiscoPFS d(2048 * SETORES_MIB, {}, false);
    d.SoLivres(0, {{65536, 196608}});
    EXPECT_EQ(d.p->EspacoLivre(), 1536LL << 20);
    TSeparadoresFixos sep(",", ".");
    EXPECT_EQ(d.p->TextoEspacoLivre(), "1.50GB");
    d.SoLivres(0, {{65536, 131072 - 128}});
    EXPECT_EQ(d.p->TextoEspacoLivre(), "1,023.00MB");
}
