// The partition's log: a pending change left committed in it is completed at mount, as the
// console's driver does; a header that is not valid, or any entry that does not lie in place,
// replays nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "DiscoMontado.h"
#include "Fixtures.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// The log's first zone. A zone is 8,192 bytes or 16 sectors, so as a sector of the part this is
// 0x202 * 16 = 8224, the form the log entries use.
constexpr uint32_t ZONA_LOG = 0x202;

// One block of a pending change: the sector and part it belongs at, and where its copy lies,
// counted in sectors from the start of the log. Blocks are 1,024 bytes, so valid values of both
// sector fields are even, and slot 2 is the first after the header.
struct TEntradaLog {
    uint32_t Setor;
    uint16_t Sub;
    uint16_t SetorLog;
};

// Builds a header that is valid in magic, count and checksum, so a test can then spoil one thing
// at a time. Unused entries stay zero, which lets two headers be compared byte for byte. The table
// is indexed without a check: pass at most MAX_ENTRADAS_LOG entries.
TPFS_LogCabecalho Cabecalho(const std::vector<TEntradaLog>& entradas) {
    TPFS_LogCabecalho c{};
    c.Magica = MAGICA_LOG;
    c.Num = static_cast<uint16_t>(entradas.size());
    for (size_t k = 0; k < entradas.size(); ++k) {
        c.Entradas[k].Setor = entradas[k].Setor;
        c.Entradas[k].Sub = entradas[k].Sub;
        c.Entradas[k].SetorLog = entradas[k].SetorLog;
    }
    // Set last, once the count and the entries it covers are in place.
    c.Checksum = ChecksumLog(c);
    return c;
}

std::vector<uint8_t> Bytes(const TPFS_LogCabecalho& c) {
    const auto* p = reinterpret_cast<const uint8_t*>(&c);
    return std::vector<uint8_t>(p, p + sizeof c);
}

// SetUp leaves the new root's block in the log but no header that names it, so nothing is pending
// until a test writes one. A test edits the image first and calls Montar afterwards, which opens
// it through a new THDD.
class Diario : public ::testing::Test {
protected:
    // A root whose pending change adds the record "do_console" of a file laid at zone 0x300.
    void SetUp() override {
        d = std::make_unique<TDiscoMontado>();
        // The file itself is laid on the disk at once; only its record in the root waits in the
        // log. That way the replayed root names a file that exists.
        d->Arquivo(0, 0x300, BytesAleatorios(100, 1), {BlockInfo(0x301, 0, 1)});
        novaRaiz = PastaEmSetores({{0x212, 0, ".", TIPO_DENTRY_PASTA},
                                   {0x212, 0, "..", TIPO_DENTRY_PASTA},
                                   {0x300, 0, "do_console", TIPO_DENTRY_ARQUIVO}});
        // Padded to one whole log block, so it can be compared with the 1,024 bytes read back from
        // the root's zone.
        novaRaiz.resize(1024, 0);
        antigaRaiz = d->img->Ler(d->PosZona(0, 0x213), 1024);
        // Two sectors past the log's start, right after the header. It matches the slot number 2
        // in the entries the tests build.
        d->img->Escrever(Log() + 2 * 512, novaRaiz);
    }
    int64_t Log() const { return d->PosZona(0, ZONA_LOG); }
    // The superblock's log area set to these zones.
    void AreaDoLog(uint32_t zona, uint16_t zonas) {
        // Reads the whole sector, changes the two fields and writes it back, so the rest of the
        // superblock keeps its values. Call it before Montar, or the mount will have read the old
        // area.
        std::vector<uint8_t> sb = d->img->Ler(d->PosZona(0, 0x200), 512);
        std::memcpy(sb.data() + 0x18, &zona, 4);
        std::memcpy(sb.data() + 0x1E, &zonas, 2);
        d->img->Escrever(d->PosZona(0, 0x200), sb);
    }
    uint32_t SetorRaiz() const { return 0x213 * 16; }
    // Mounts the image and returns the names in the root, or an empty list if there is no root.
    // The pointer handed back belongs to hdd and dies with it, at the next call at the latest.
    std::vector<std::string> Montar(TParticao*& p) {
        // The fixture's own THDD lets go of the image first, so that the new one can open it.
        d->hdd.Fechar();
        hdd = std::make_unique<THDD>();
        // EXPECT and not ASSERT: the fatal form returns without a value, which a function with a
        // result cannot do.
        EXPECT_TRUE(hdd->Abrir(d->img->Caminho()));
        p = hdd->Particao(0);
        p->Montar();
        if (!p->Raiz) return {};
        std::vector<std::string> r;
        for (const auto& e : p->Raiz->Entradas) r.push_back(e->Nome);
        return r;
    }

    // Declared before hdd, so it is destroyed after it and the image outlives the THDD that has it
    // open.
    std::unique_ptr<TDiscoMontado> d;
    std::unique_ptr<THDD> hdd;
    std::vector<uint8_t> novaRaiz, antigaRaiz;
};

} // namespace

TEST_F(Diario, APendingChangeIsAppliedAndTheHeaderReset) {
    // One entry: the block at slot 2 goes to sector 0x213 * 16 = 8496, the first of the root's
    // zone.
    d->img->Escrever(Log(), Bytes(Cabecalho({{SetorRaiz(), 0, 2}})));
    TParticao* p = nullptr;
    EXPECT_EQ(Montar(p), (std::vector<std::string>{".", "..", "do_console"}));
    EXPECT_EQ(d->img->Ler(d->PosZona(0, 0x213), 1024), novaRaiz);
    // The reset header is a complete one with no entries, magic and checksum included, not a
    // zeroed block. The vector Ler returns lives until the end of this statement, long enough for
    // Bytes to copy from it.
    EXPECT_EQ(Bytes(*reinterpret_cast<const TPFS_LogCabecalho*>(d->img->Ler(Log(), 1024).data())),
              Bytes(Cabecalho({})));
    EXPECT_TRUE(VerificarSolidez(*hdd, *p).empty());
    // And the partition takes changes at once.
    EXPECT_TRUE(p->Raiz->NovaPasta("depois"));
}

TEST_F(Diario, HeadersThatReplayNothing) {
    const TPFS_LogCabecalho valido = Cabecalho({{SetorRaiz(), 0, 2}});
    // Works on a copy of the valid header, so no case sees another's change.
    auto com = [&](auto mudar) {
        TPFS_LogCabecalho c = valido;
        mudar(c);
        return c;
    };
    // Each changed after its checksum was set, unless it says otherwise.
    auto refeito = [](TPFS_LogCabecalho c) {
        c.Checksum = ChecksumLog(c);
        return c;
    };
    // The table's 127 entries, each valid, with a count of 128.
    std::vector<TEntradaLog> todas(MAX_ENTRADAS_LOG, TEntradaLog{SetorRaiz(), 0, 2});
    const TPFS_LogCabecalho cheio = Cabecalho(todas);
    // A header that is valid, holding a committed change, is kept for the console's driver:
    // no change is taken over it. One that is not (no magic, no checksum, no entry) holds none.
    struct TCaso {
        const char* nome;
        TPFS_LogCabecalho cabecalho;
        // Whether the header must survive: then a new folder is refused and the log stays byte for
        // byte as it was.
        bool retido;
    };
    // Most entry cases put a good entry first, which would be applied if entries were judged one
    // at a time; the old root must still be there. Numbers at the edges: the log is 16 zones, so
    // slot 16 * 16 = 256 is the first sector past it, and sector 0x202 * 16 + 4 = 8228 lies inside
    // it.
    const TCaso casos[] = {
        {"wrong checksum", com([](TPFS_LogCabecalho& c) { c.Checksum = static_cast<uint16_t>(c.Checksum + 1); }), false},
        {"a checksum word past word 127 changed", com([](TPFS_LogCabecalho& c) { c.Entradas[100].Setor = 2; }), false},
        {"wrong magic", com([&](TPFS_LogCabecalho& c) { c.Magica = 0x5046534D; c = refeito(c); }), false},
        {"no entries", Cabecalho({}), false},
        {"more than 127 entries", com([&](TPFS_LogCabecalho& c) { c.Num = 128; c = refeito(c); }), true},
        {"127 valid entries and a count of 128",
         [&] {
             TPFS_LogCabecalho c = cheio;
             c.Num = 128;
             return refeito(c);
         }(),
         true},
        {"a part the partition lacks", Cabecalho({{SetorRaiz(), 0, 2}, {SetorRaiz(), 1, 4}}), true},
        {"an odd sector", Cabecalho({{SetorRaiz(), 0, 2}, {SetorRaiz() + 3, 0, 4}}), true},
        {"the partition's own APA header", Cabecalho({{SetorRaiz(), 0, 2}, {0, 0, 4}}), true},
        {"in the header area", Cabecalho({{SetorRaiz(), 0, 2}, {16, 0, 4}}), true},
        {"past the part's end", Cabecalho({{SetorRaiz(), 0, 2}, {SETORES_128MIB, 0, 4}}), true},
        {"into the log itself", Cabecalho({{SetorRaiz(), 0, 2}, {ZONA_LOG * 16 + 4, 0, 4}}), true},
        {"the log's header sector", Cabecalho({{SetorRaiz(), 0, 2}, {ZONA_LOG * 16, 0, 4}}), true},
        {"a slot over the header", Cabecalho({{SetorRaiz(), 0, 0}}), true},
        {"a slot past the log", Cabecalho({{SetorRaiz(), 0, 16 * 16}}), true},
        {"an odd slot", Cabecalho({{SetorRaiz(), 0, 3}}), true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The framework runs SetUp once per test, but each case needs a fresh image, since an
        // accepted folder changes the disk.
        SetUp();
        d->img->Escrever(Log(), Bytes(c.cabecalho));
        TParticao* p = nullptr;
        TDispositivoTeste disp;
        EXPECT_EQ(Montar(p), (std::vector<std::string>{".", ".."}));
        EXPECT_TRUE(disp.Escritas.empty());
        EXPECT_EQ(d->img->Ler(d->PosZona(0, 0x213), 1024), antigaRaiz);
        EXPECT_EQ(d->img->Ler(Log(), 1024), Bytes(c.cabecalho));
        // A log that is not replayed does not stop the mount: the old contents can still be read.
        ASSERT_TRUE(p->Montada);
        TRegistroErros erros;
        EXPECT_EQ(p->Raiz->NovaPasta("nova"), !c.retido);
        if (c.retido) {
            EXPECT_TRUE(disp.Escritas.empty());
            EXPECT_EQ(d->img->Ler(Log(), 1024), Bytes(c.cabecalho));
            ASSERT_EQ(erros.Textos.size(), 1u);
            EXPECT_NE(erros.Textos[0].find("o log do disco guarda uma alteração pendente que este programa não aplica"),
                      std::string::npos)
                << erros.Textos[0];
        } else {
            EXPECT_TRUE(erros.Textos.empty());
            EXPECT_TRUE(VerificarSolidez(*hdd, *p).empty());
        }
        // Closed here, while disp still exists and before the next SetUp replaces the image.
        hdd.reset();
    }
}

TEST_F(Diario, TheReplayedBlocksAreFlushedBeforeTheHeaderIsReset) {
    d->img->Escrever(Log(), Bytes(Cabecalho({{SetorRaiz(), 0, 2}})));
    TParticao* p = nullptr;
    TDispositivoTeste disp;
    EXPECT_EQ(Montar(p), (std::vector<std::string>{".", "..", "do_console"}));
    // The size stands for "not found"; the loop keeps the last write at the header's position,
    // which is the reset. Each flush records how many writes came before it, so with one block
    // write at index 0 and the reset at index 1, the flush wanted is the one that recorded 1.
    size_t reinicio = disp.Escritas.size();
    for (size_t k = 0; k < disp.Escritas.size(); ++k)
        if (disp.Escritas[k].Pos == Log()) reinicio = k;
    ASSERT_GT(reinicio, 0u);
    ASSERT_LT(reinicio, disp.Escritas.size());
    // A flush that covers every write before the reset, and none after it.
    EXPECT_NE(std::find(disp.EscritasAntesDaDescarga.begin(), disp.EscritasAntesDaDescarga.end(), reinicio),
              disp.EscritasAntesDaDescarga.end());
}

TEST_F(Diario, AChangeOfMoreBlocksThanTheHeaderListsIsNeverWritten) {
    // A log of 17 zones: 135 slots, more than the header's 127 entries.
    AreaDoLog(0x300, 17);
    TParticao* p = nullptr;
    TDispositivoTeste disp;
    Montar(p);
    ASSERT_TRUE(p->Montada);
    ASSERT_TRUE(p->Diario.Valido);
    TTransacao T(*p);
    EXPECT_EQ(T.Capacidade(), 127u);
    // 128 KiB is 128 blocks of 1,024 bytes, one more than the capacity. They lie at zone 0x400,
    // clear of the log moved to 0x300.
    ASSERT_TRUE(T.Alterar(0, uint64_t{0x400} * 8192, std::vector<uint8_t>(128 * 1024, 0x5A)));
    EXPECT_EQ(T.NumeroBlocos(), 128u);
    EXPECT_FALSE(T.Cabe());
    // Forgets the mount's writes, so that the list shows only what Confirmar sends.
    disp.Escritas.clear();
    std::string falha;
    EXPECT_EQ(T.Confirmar(falha), TTransacao::TResultado::Nada);
    EXPECT_TRUE(disp.Escritas.empty());
}

TEST_F(Diario, ALastChangesSlotsAreReusedOnlyOnceItsResetIsFlushed) {
    // A log of one zone: 7 slots, so that the second change starts over at the first.
    AreaDoLog(ZONA_LOG, 1);
    TParticao* p = nullptr;
    TDispositivoTeste disp;
    Montar(p);
    ASSERT_TRUE(p->Montada);
    ASSERT_TRUE(p->Raiz->NovaPasta("primeira"));
    // The last write of a finished change is the reset of its header.
    const size_t reinicio = disp.Escritas.size() - 1;
    ASSERT_EQ(disp.Escritas[reinicio].Pos, Log());
    ASSERT_TRUE(p->Raiz->NovaPasta("segunda"));
    // Finds the first later write inside the log's zone but after its header. If the slots were
    // overwritten while the old header could still be on the medium, a replay would copy the
    // second change's blocks to the first one's places. A flush count n with reinicio < n <= slots
    // rules that out.
    size_t slots = disp.Escritas.size();
    for (size_t k = reinicio + 1; k < disp.Escritas.size() && slots == disp.Escritas.size(); ++k)
        if (disp.Escritas[k].Pos > Log() && disp.Escritas[k].Pos < Log() + 8192) slots = k;
    ASSERT_LT(slots, disp.Escritas.size());
    ASSERT_EQ(disp.Escritas[slots].Pos, Log() + 1024);
    // A flush after the reset reached the drive and before the first slot is written over.
    EXPECT_TRUE(std::any_of(disp.EscritasAntesDaDescarga.begin(), disp.EscritasAntesDaDescarga.end(),
                            [&](size_t n) { return n > reinicio && n <= slots; }));
    EXPECT_TRUE(VerificarSolidez(*hdd, *p).empty());
}

TEST_F(Diario, AReplayThatCannotBeWrittenLeavesThePartitionUnmountedAndTheLogPending) {
    d->img->Escrever(Log(), Bytes(Cabecalho({{SetorRaiz(), 0, 2}})));
    TParticao* p = nullptr;
    {
        TDispositivoTeste disp;
        // Set before Montar, because the replay runs during the mount.
        disp.FalharEscritas = true;
        Montar(p);
        EXPECT_FALSE(p->Montada);
        EXPECT_NE(p->ErroMontagem.find("pendente"), std::string::npos) << p->ErroMontagem;
        hdd.reset();
    }
    // The header must still list the change; that is what lets the next mount, with writes working
    // again, complete it.
    EXPECT_EQ(d->img->Ler(Log(), 1024), Bytes(Cabecalho({{SetorRaiz(), 0, 2}})));
    EXPECT_EQ(Montar(p), (std::vector<std::string>{".", "..", "do_console"}));
}

TEST_F(Diario, APartitionWithoutAUsableLogTakesNoChange) {
    // The superblock's log names zones past the partition's end.
    std::vector<uint8_t> sb = d->img->Ler(d->PosZona(0, 0x200), 512);
    // 262144 / 16 = 16384, the first zone number past the end of a 128 MiB part.
    const uint32_t longe = SETORES_128MIB / 16;
    std::memcpy(sb.data() + 0x18, &longe, 4);
    d->img->Escrever(d->PosZona(0, 0x200), sb);
    TParticao* p = nullptr;
    Montar(p);
    ASSERT_TRUE(p->Montada);
    TRegistroErros erros;
    TDispositivoTeste disp;
    // The mount succeeds without a log, but a change has nowhere to be recorded, so it is refused
    // with one message and no write.
    EXPECT_FALSE(p->Raiz->NovaPasta("x"));
    EXPECT_TRUE(disp.Escritas.empty());
    ASSERT_EQ(erros.Textos.size(), 1u);
    EXPECT_NE(erros.Textos[0].find("log"), std::string::npos) << erros.Textos[0];
}

TEST_F(Diario, AReplayThatLeavesNoPfsSignatureSaysSo) {
    // The pending change lays zero bytes over the superblock.
    d->img->Escrever(Log() + 4 * 512, std::vector<uint8_t>(1024, 0));
    // Slot 4 starts where the root's block at slot 2 ends. Its target, 0x200 * 16 = 8192, is the
    // superblock's sector, so the signature is gone once the replay is done, and the mount must
    // notice it afterwards.
    d->img->Escrever(Log(), Bytes(Cabecalho({{SetorRaiz(), 0, 2}, {0x200 * 16, 0, 4}})));
    TParticao* p = nullptr;
    Montar(p);
    EXPECT_FALSE(p->Montada);
    EXPECT_EQ(p->ErroMontagem, "Depois de completar a alteração pendente no log do disco, o superbloco da partição +P "
                               "não tem a assinatura PFS. A partição não foi montada.");
}
