// Folder rewriting, adding files and folders, deleting and renaming entries. Every test ends
// with the soundness check of the image.
#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "DiscoMontado.h"
#include "Fixtures.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// Second message of a refused AdicionarArquivo. FailedAllocationLeavesTheDiskUntouched compares it
// whole, line break and accents included, so a change of the wording has to be made in both
// places.
constexpr const char* MSG_SEM_BLOCOS =
    "Não foi possível alocar blocos para adição do novo arquivo.\nPor favor cheque o tamanho do arquivo!";

// One directory record as found at byte `Off` of a folder's data. Tests compare whole vectors of
// these, so a single expectation pins offsets, lengths, kinds, owners and names together.
struct TReg {
    size_t Off;
    uint32_t Inode;
    uint8_t Sub;
    // The low 12 bits are the length, the bits above them the kind: 0x2000 for a file, 0x1000 for
    // a folder. So 0x21E8 is a file record of 0x1E8 = 488 bytes, which from offset 24 reaches 512.
    uint16_t Registro; // length and kind, as on the disk
    std::string Nome;
    bool operator==(const TReg&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison of records fails. `Sub`
// goes through int because a uint8_t would print as a character, and the stream is set back to
// decimal after each hex number.
void PrintTo(const TReg& r, std::ostream* os) {
    *os << "{" << r.Off << ", 0x" << std::hex << r.Inode << std::dec << ", " << int(r.Sub) << ", 0x" << std::hex
        << r.Registro << std::dec << ", \"" << r.Nome << "\"}";
}

// The records of a folder image, followed by their lengths.
std::vector<TReg> Registros(const std::vector<uint8_t>& d) {
    std::vector<TReg> r;
    size_t off = 0;
    // A record needs its whole 8-byte header; fewer bytes than that at the end are ignored.
    while (off + 8 <= d.size()) {
        TPFS_Dentry h;
        // Copied out rather than read through a cast pointer, since a record's offset in the byte
        // vector promises no alignment for the struct.
        std::memcpy(&h, d.data() + off, 8);
        size_t len = static_cast<uint16_t>(h.TamanhoRegistro) & 0xFFF;
        // The step to the next record is this length. A length of 0 would repeat the same record
        // for good, and one of 1 to 7 would land inside the header, so the walk stops and returns
        // what it has.
        if (len < 8) break;
        r.push_back({off, h.Inode, h.Sub, h.TamanhoRegistro,
                     std::string(reinterpret_cast<const char*>(d.data() + off + 8), h.TamanhoNome)});
        off += len;
    }
    return r;
}

// One message per line, for the text printed behind a failed expectation; an empty list gives an
// empty string.
std::string Juntar(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}

// Builds a name of exactly `tamanho` bytes by padding between prefix and number: Nome("novo", 20,
// 0) is "novo", 15 underscores and "0". Tests rely on the exact size because it decides the
// record's length: 8 bytes of header plus the name, rounded up to a multiple of 4.
std::string Nome(const std::string& prefixo, size_t tamanho, int i) {
    std::string n = prefixo + std::to_string(i);
    // `tamanho` must be at least the length of prefix and number together; a smaller one wraps the
    // unsigned subtraction and insert throws.
    n.insert(prefixo.size(), tamanho - n.size(), '_');
    return n;
}

// Fixture that gives each test its own disk image, a device that records and can fail the disk's
// traffic, and a temporary PC folder. Tests act through `raiz` or a TPasta of their own, then
// compare three views: the list in memory, the bytes in the image, and the order of writes in
// `dt->Escritas`. Tests that need a prepared disk call Criar again with `montar` false, lay out
// the image and then call Montar.
class Escrita : public ::testing::Test {
protected:
    void SetUp() override { Criar(); }
    // Checks the image as the test left it, so a test need not repeat the check for its final
    // state. A test that has replaced or closed its disk has to check the earlier state itself.
    void TearDown() override {
        // `d` is null when Criar did not get as far as building the disk; there is nothing to
        // check then.
        if (!verificar_ || !d) return;
        auto erros = VerificarSolidez(d->hdd, *d->p);
        EXPECT_TRUE(erros.empty()) << Juntar(erros);
    }
    // A fresh disk; unless `montar`, the test lays what it needs and then calls Montar.
    void Criar(std::vector<uint32_t> subs = {}, bool montar = true) {
        // The old disk is destroyed before its device is replaced, and the new device stands
        // before the new disk is built. The member order gives the same at the fixture's end.
        d.reset();
        dt = std::make_unique<TDispositivoTeste>();
        d = std::make_unique<TDiscoMontado>(SETORES_128MIB, std::move(subs));
        if (montar) Montar();
    }
    // Sets `raiz` again as well. After Criar with `montar` false the old pointer belongs to the
    // destroyed disk, so `raiz` must not be used before this call.
    void Montar() {
        d->p->Montar();
        raiz = d->p->Raiz.get();
    }
    // For tests that end with a folder damaged on purpose, a partition that did not mount, or a
    // disk already closed.
    void NaoVerificar() { verificar_ = false; }

    // Writes the bytes to a file in the temporary PC folder and returns its path. The last part of
    // the path is what AdicionarArquivo turns into the entry's name.
    std::string PC(const std::string& nome, const std::vector<uint8_t>& bytes) {
        std::string c = pc.Arquivo(nome);
        EscreverArquivoPC(c, bytes);
        return c;
    }
    // With no size given the PC file is empty, which is enough for tests that look only at records
    // and names.
    std::string PC(const std::string& nome, size_t n = 0) { return PC(nome, BytesAleatorios(n, 9)); }

    // Reads from the image, not from the folder objects, so expectations see what reached the disk
    // and not what memory claims.
    TPFS_Inode InodeDe(uint8_t s, uint32_t z) const { return d->img->LerInode(d->PosZona(s, z)); }
    // A folder's data as the disk holds them, through every extent up to its size.
    std::vector<uint8_t> DadosPasta(uint8_t s, uint32_t z) const {
        TPFS_Inode in = InodeDe(s, z);
        std::vector<uint8_t> r;
        uint64_t tam = in.Tamanho;
        // Extent 0 is passed over: a file's or folder's data start at Segmentos[1]. For the file
        // with its inode in zone 641 that is zone 642.
        for (uint32_t i = 1; i < in.NumSegmentos && r.size() < tam; ++i) {
            const auto& e = in.Segmentos[i];
            // The last extent is cut at the folder's size. For 8704 bytes in two extents of one
            // zone each, the first gives 8192 bytes and the second the remaining 512.
            size_t n = std::min<size_t>(tam - r.size(), static_cast<size_t>(e.Quantidade) * 8192);
            auto v = d->img->Ler(d->PosZona(static_cast<uint8_t>(static_cast<uint16_t>(e.Sub)), e.Bloco), n);
            r.insert(r.end(), v.begin(), v.end());
        }
        return r;
    }
    // Zone 0x212 of sub-partition 0 holds the root's inode; its records start in zone 0x213.
    std::vector<TReg> RegistrosRaiz() const { return Registros(DadosPasta(0, 0x212)); }
    // The root read back from the disk by a fresh folder object.
    std::vector<std::string> RaizRelida() {
        TPasta outra(d->p, 0x212, "Root", 0);
        d->p->LerPasta(&outra);
        // A folder read only in part fails the test here, with the folder's own description of the
        // defect, but the names found are still returned for the caller's comparison.
        EXPECT_TRUE(outra.LidaInteira) << outra.Defeito;
        return d->Nomes(outra);
    }
    int64_t PosZona(uint32_t z) const { return d->PosZona(0, z); }

    // Declared ahead of `d`, so it is destroyed after the disk that works through it.
    std::unique_ptr<TDispositivoTeste> dt;
    std::unique_ptr<TDiscoMontado> d;
    TPastaTemp pc;
    // Not owned: it points into the partition's `Raiz` and changes with each Montar.
    TPasta* raiz = nullptr;
    bool verificar_ = true;
};

} // namespace

// Across the PC file's buffer, with a last sector in part: the same bytes there and back.
TEST_F(Escrita, FileLargerThanTheTransferBuffers) {
    // 3,148,728 bytes: 384 zones of 8192 and 3000 bytes more. Those 3000 are five whole sectors
    // and 440 bytes of a sixth.
    const auto bytes = BytesAleatorios((3 << 20) + 3000, 13);
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("grande.bin", bytes), nullptr));
    // Entries 0 and 1 are "." and "..", so the first thing added to a fresh root is entry 2 and
    // brings the count to 3.
    ASSERT_EQ(raiz->NumeroEntradas(), 3);
    ASSERT_TRUE(raiz->Entrada(2)->CopiarPara(pc.Arquivo("volta.bin"), nullptr));
    EXPECT_EQ(LerArquivoPC(pc.Arquivo("volta.bin")), bytes);
}

// The reference case: one small file, checked at each level from the records and the inode to the
// order of writes, the flushes, the padding of the zone, the entry in memory and the copy back to
// the PC.
TEST_F(Escrita, FileOf1000BytesInAFreshRoot) {
    const auto bytes = BytesAleatorios(1000, 3);
    std::string caminho = PC("a.bin", bytes);
    TRegistroErros erros;
    // Whatever was written before is dropped, so the list compared below holds the writes of this
    // one call.
    dt->Escritas.clear();
    // The flush counter only has a meaning as a difference, so its value from before the call is
    // kept.
    const uint64_t descargas = dt->Descargas;
    int chamadas = 0;
    ASSERT_TRUE(raiz->AdicionarArquivo(caminho, [&](void* s) {
        EXPECT_EQ(s, nullptr);
        ++chamadas;
    }));
    EXPECT_TRUE(erros.Textos.empty()) << Juntar(erros.Textos);
    // One call for each of the 16 sectors in the zone written, though 1000 bytes reach into only 2
    // of them.
    EXPECT_EQ(chamadas, 16);

    // Records "." and ".." at their own lengths, the new one to the end of the sector.
    EXPECT_EQ(RegistrosRaiz(), (std::vector<TReg>{{0, 0x212, 0, 0x100C, "."},
                                                  {12, 0x212, 0, 0x100C, ".."},
                                                  {24, 641, 0, 0x21E8, "a.bin"}}));
    // The new record went into the slack behind "..", so the folder still has its one sector.
    EXPECT_EQ(static_cast<uint64_t>(InodeDe(0, 0x212).Tamanho), 512u);

    TPFS_Inode in = InodeDe(0, 641);
    // The checksum is worked out again on a copy, so the value read from the disk survives for the
    // comparison.
    TPFS_Inode soma = in;
    ChecksumInode(soma);
    EXPECT_EQ(static_cast<uint32_t>(in.Checksum), static_cast<uint32_t>(soma.Checksum));
    EXPECT_EQ(static_cast<uint32_t>(in.Magica), MAGICA_INODE);
    EXPECT_EQ(static_cast<uint64_t>(in.Tamanho), 1000u);
    EXPECT_EQ(static_cast<uint16_t>(in.Atributo), ATRIBUTO_ARQUIVO);
    EXPECT_EQ(static_cast<uint16_t>(in.Modo), MODO_ARQUIVO);
    EXPECT_EQ(static_cast<uint32_t>(in.Um), 1u);
    EXPECT_EQ(static_cast<uint32_t>(in.NumBlocos), 1u);
    // The three dates of a new inode are equal to the byte; the first is compared with each of the
    // other two.
    EXPECT_EQ(std::memcmp(&in.Data1, &in.Data2, 8), 0);
    EXPECT_EQ(std::memcmp(&in.Data1, &in.Data3, 8), 0);
    EXPECT_EQ(in.Data1.Reservado, 0);
    // The lowest free zones are taken in order: 641 for the inode, 642 for the data.
    EXPECT_EQ(static_cast<uint32_t>(in.Segmentos[1].Bloco), 642u);

    // Data first; then the log's blocks (inode, bitmap, folder), a flush, the commit, a flush,
    // the blocks in place, a flush, and the log's header reset.
    std::vector<int64_t> ordem;
    for (const auto& w : dt->Escritas) ordem.push_back(w.Pos);
    // This order is what makes the change survive a power cut. Data go to a zone nothing refers to
    // yet, the log's blocks land before the header that commits them, and the header is reset
    // last. The log's first 1 KiB is its header, so the blocks start 1024 bytes in.
    EXPECT_EQ(ordem, (std::vector<int64_t>{PosZona(642), PosZona(0x202) + 1024, PosZona(0x202), PosZona(0x201),
                                           PosZona(0x213), PosZona(641), PosZona(0x202)}));
    // The three changed blocks go to the log in one write of 3 KiB, not in three.
    EXPECT_EQ(dt->Escritas[1].Tamanho, 3 * 1024);
    EXPECT_EQ(dt->Descargas - descargas, 3u);
    // The whole zone is written although the file fills 1000 bytes of it; the rest is zeros, so
    // nothing of a former owner stays behind the file's end.
    EXPECT_EQ(dt->BytesEscritosEntre(PosZona(642), PosZona(643)), 8192);
    auto zona = d->img->Ler(PosZona(642), 8192);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), zona.begin()));
    EXPECT_TRUE(std::all_of(zona.begin() + 1000, zona.end(), [](uint8_t b) { return b == 0; }));

    ASSERT_EQ(raiz->NumeroEntradas(), 3);
    const TEntrada& e = *raiz->Entrada(2);
    EXPECT_EQ(e.Nome, "a.bin");
    EXPECT_EQ(e.Arquivo, 1);
    EXPECT_EQ(e.Tamanho, 1000);
    EXPECT_EQ(e.Inode, 641u);
    EXPECT_GT(e.DataCriacao, 40000);
    EXPECT_EQ(e.DataCriacao, e.DataModificacao);
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", "..", "a.bin"}));
    std::string copia = pc.Arquivo("copia");
    // Reading the file back through the entry made by the addition shows that the entry is usable
    // without listing the folder again.
    ASSERT_TRUE(raiz->Entrada(2)->CopiarPara(copia, nullptr));
    EXPECT_EQ(LerArquivoPC(copia), bytes);
}

// The committed log header as the console's driver reads it, laid here by hand: magic, count,
// the low 16 bits of the sum of words 2 to 255, then {sector, sub, slot} per 1 KiB block in
// the order of their places; each slot holds what the next mount puts in place.
TEST_F(Escrita, TheCommittedLogHeaderByteForByte) {
    dt->Escritas.clear();
    // The cut does not come back as an error: AdicionarArquivo still returns true, as on a machine
    // that loses power before it could notice.
    dt->CortarEm = 3; // data, the log's blocks, the commit: the power goes right after it
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("a.bin", 1000), nullptr));
    dt->CortarEm = -1;
    const auto cabecalho = d->img->Ler(PosZona(0x202), 1024);

    // Sector numbers counted from the partition's start, at 16 sectors per zone: 8208, 8496 and
    // 10256. They are in rising order, as the header lists them.
    const uint32_t lugares[] = {0x201 * 16, 0x213 * 16, 641 * 16}; // bitmap, root's records, new inode
    std::vector<uint8_t> esperado(1024, 0);
    // Stores the value with its lowest byte first, whatever the byte order of the machine that
    // runs the test.
    auto por32 = [&](size_t pos, uint32_t v) {
        for (int b = 0; b < 4; ++b) esperado[pos + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
    };
    por32(0, 0x5046534C);
    // Byte 5 stays 0, so the count reads as the 16-bit number 3. Bytes 6 and 7 wait for the sum.
    esperado[4] = 3;
    uint32_t soma = 0;
    for (size_t k = 0; k < 3; ++k) {
        // The slot is a sector offset within the log and sits in the upper 16 bits: 2, 4 and 6,
        // because the header takes the first two sectors and each block two more. The
        // sub-partition below it is 0.
        const uint32_t subESlot = static_cast<uint32_t>(2 + 2 * k) << 16;
        por32(8 + 8 * k, lugares[k]);
        por32(12 + 8 * k, subESlot);
        soma += lugares[k] + subESlot;
    }
    // The slots lie above bit 15 and do not reach the low half, so only the places count here:
    // 8208 + 8496 + 10256 = 26960 = 0x6950. Byte 6 is 0x50 and byte 7 is 0x69.
    esperado[6] = static_cast<uint8_t>(soma);
    esperado[7] = static_cast<uint8_t>(soma >> 8);
    EXPECT_EQ(cabecalho, esperado);

    // A fresh mount replays the log.
    d->hdd.Fechar();
    THDD outro;
    ASSERT_TRUE(outro.Abrir(d->img->Caminho()));
    outro.Particao(0)->Montar();
    ASSERT_TRUE(outro.Particao(0)->Raiz);
    EXPECT_EQ(d->Nomes(*outro.Particao(0)->Raiz), (std::vector<std::string>{".", "..", "a.bin"}));
    EXPECT_TRUE(VerificarSolidez(outro, *outro.Particao(0)).empty());
    NaoVerificar(); // the fixture's own disk is closed
    // After the replay each place must equal its slot. Slot k lies 1024 x (k + 1) bytes into the
    // log, behind the header.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(d->img->Ler(PosZona(0x202) + static_cast<int64_t>(1024 * (k + 1)), 1024),
                  d->img->Ler(static_cast<int64_t>(lugares[k]) * 512 + d->PosZona(0, 0), 1024))
            << "slot " << k;
}

// Adding and then deleting has to lead back to the exact bytes of a fresh root. That covers the
// padding: the removed record's name must be wiped and ".." stretched to the sector's end again.
TEST_F(Escrita, DeletingTheOnlyFileGivesBackAFreshRoot) {
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("a.bin", 1000), nullptr));
    // Makes sure the zones were taken at all; without it the two checks after the deletion could
    // pass on zones that were never marked.
    ASSERT_TRUE(d->Marcada(0, 641) && d->Marcada(0, 642));
    dt->Escritas.clear();
    ASSERT_TRUE(raiz->Excluir(raiz->Entrada(2)));
    EXPECT_EQ(d->img->Ler(PosZona(0x213), 512), std::vector<uint8_t>(ModeloPastaRaiz.begin(), ModeloPastaRaiz.end()));
    EXPECT_EQ(static_cast<uint64_t>(InodeDe(0, 0x212).Tamanho), 512u);
    EXPECT_FALSE(d->Marcada(0, 641));
    EXPECT_FALSE(d->Marcada(0, 642));
    EXPECT_EQ(raiz->NumeroEntradas(), 2);
    // The folder's record and the freed zones go through the log as one change.
    ASSERT_FALSE(dt->Escritas.empty());
    // Only bounds are given: the first write falls inside the log but behind its header, so no
    // block was changed in place ahead of the log.
    EXPECT_GT(dt->Escritas.front().Pos, PosZona(0x202));
    EXPECT_LT(dt->Escritas.front().Pos, PosZona(0x212));
    // Two blocks, the bitmap's and the folder's: clearing the file's zones and removing its record
    // commit together or not at all.
    EXPECT_EQ(dt->Escritas.front().Tamanho, 2 * 1024);
    EXPECT_EQ(dt->Escritas.back().Pos, PosZona(0x202));
}

// An empty file gets an inode and a record but no data zone: its first extent has length 0 and no
// progress is reported.
TEST_F(Escrita, EmptyFileWritesNoData) {
    dt->Escritas.clear();
    int chamadas = 0;
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("vazio"), [&](void*) { ++chamadas; }));
    EXPECT_EQ(chamadas, 0);
    TPFS_Inode in = InodeDe(0, 641);
    EXPECT_EQ(static_cast<uint64_t>(in.Tamanho), 0u);
    EXPECT_EQ(static_cast<uint16_t>(in.Segmentos[1].Quantidade), 0);
    EXPECT_EQ(dt->BytesEscritosEntre(PosZona(642), PosZona(700)), 0);
    EXPECT_EQ(raiz->Entrada(2)->Tamanho, 0);
}

// A record of 28 bytes does not fit in the 12 left in the sector, so the folder has to gain a
// second sector rather than split the record.
TEST_F(Escrita, RecordsNeverCrossASector) {
    // "." and ".." take 24 bytes; seven records of 68 bytes bring the others to 500.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(raiz->AdicionarArquivo(PC(Nome("f", 60, i)), nullptr));
    auto antes = RegistrosRaiz();
    // 24 + 6 x 68 = 432 is where the seventh file's record starts.
    ASSERT_EQ(antes.back().Off, 432u);
    dt->Escritas.clear();
    ASSERT_TRUE(raiz->AdicionarArquivo(PC(Nome("novo", 20, 0)), nullptr));
    auto r = RegistrosRaiz();
    ASSERT_EQ(r.size(), 10u);
    // The record before the new one runs to the sector's end; the new one starts the next.
    EXPECT_EQ(r[8].Off, 432u);
    // 512 - 432 = 80: the 68-byte record absorbs the 12 bytes that stay unused.
    EXPECT_EQ(r[8].Registro, 0x2000 | 80);
    EXPECT_EQ(r[9].Off, 512u);
    EXPECT_EQ(r[9].Registro, 0x2000 | 512);
    EXPECT_EQ(static_cast<uint64_t>(InodeDe(0, 0x212).Tamanho), 1024u);
    // Both sectors lie in the same 1 KiB block, so one block written in place carries the
    // stretched record and the new one.
    EXPECT_EQ(dt->BytesEscritosEntre(PosZona(0x213), PosZona(0x214)), 1024);
    EXPECT_EQ(RaizRelida().size(), 10u);

    // Emptied again: the size stays; the record that began the second sector became a free one
    // of its length, with its kind bits.
    while (raiz->NumeroEntradas() > 2) ASSERT_TRUE(raiz->Excluir(raiz->Entrada(2)));
    EXPECT_EQ(static_cast<uint64_t>(InodeDe(0, 0x212).Tamanho), 1024u);
    // ".." again covers everything freed in its sector: 12 + 0x1F4 = 512. In the second sector no
    // record stands ahead of the freed one, so none can absorb it; it stays with inode 0 and a
    // length of 512.
    EXPECT_EQ(RegistrosRaiz(), (std::vector<TReg>{{0, 0x212, 0, 0x100C, "."},
                                                  {12, 0x212, 0, 0x11F4, ".."},
                                                  {512, 0, 0, 0x2200, ""}}));
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", ".."}));
}

// The boundary case of the test above: 484 + 28 = 512, so the record fits with nothing left over
// and the folder must not grow.
TEST_F(Escrita, LastRecordThatFillsTheSectorExactly) {
    // 24 + 5 x 68 + 2 x 60 = 484 bytes before the new record of 28.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(raiz->AdicionarArquivo(PC(Nome("f", 60, i)), nullptr));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(raiz->AdicionarArquivo(PC(Nome("g", 52, i)), nullptr));
    ASSERT_TRUE(raiz->AdicionarArquivo(PC(Nome("novo", 20, 0)), nullptr));
    auto r = RegistrosRaiz();
    ASSERT_EQ(r.size(), 10u);
    // The record before the last is cut to what it needs, 8 + 52 bytes, since the new one follows
    // directly.
    EXPECT_EQ(r[8].Registro, 0x2000 | 60);
    EXPECT_EQ(r[9].Off, 484u);
    EXPECT_EQ(r[9].Registro, 0x201C);
    EXPECT_EQ(static_cast<uint64_t>(InodeDe(0, 0x212).Tamanho), 512u);
}

// The file takes zones 641 and 642, so the folder gets 643 for its inode and 644 for its records.
TEST_F(Escrita, NewFolderAfterAFile) {
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("dados.bin", 10), nullptr));
    TRegistroErros erros;
    ASSERT_TRUE(raiz->NovaPasta("x"));
    EXPECT_TRUE(erros.Textos.empty()) << Juntar(erros.Textos);
    auto r = RegistrosRaiz();
    ASSERT_EQ(r.size(), 4u);
    // "dados.bin" needs 8 + 9 = 17 bytes, rounded up to 20. The folder's record then starts at 44
    // and runs to the sector's end.
    EXPECT_EQ(r[2].Registro, 0x2000 | 20);
    EXPECT_EQ(r[3].Registro, 0x1000 | (512 - 44));
    const TEntrada& e = *raiz->Entrada(3);
    EXPECT_EQ(e.Nome, "x");
    EXPECT_EQ(e.Arquivo, 0);
    EXPECT_EQ(e.Tamanho, 512);
    ASSERT_EQ(e.Inode, 643u);

    TPFS_Inode in = InodeDe(0, 643);
    EXPECT_EQ(static_cast<uint64_t>(in.Tamanho), 512u);
    EXPECT_EQ(static_cast<uint16_t>(in.Atributo), ATRIBUTO_PASTA);
    EXPECT_EQ(static_cast<uint16_t>(in.Modo), MODO_PASTA);
    EXPECT_EQ(static_cast<uint32_t>(in.NumBlocos), 1u);
    EXPECT_EQ(static_cast<uint32_t>(in.Segmentos[1].Bloco), 644u);
    // The first directory sector of the new folder, byte for byte.
    std::vector<uint8_t> esperado(512, 0);
    // Numbers are stored low byte first. "." carries the new folder's own inode, 0x283 = 643, and
    // ".." the parent's, 0x212. The second length, 0x1F4 = 500, takes the record from offset 12 to
    // 512.
    const uint8_t cabeca[] = {0x83, 0x02, 0, 0, 0, 1, 0x0C, 0x10, '.', 0, 0, 0,
                              0x12, 0x02, 0, 0, 0, 2, 0xF4, 0x11, '.', '.'};
    std::copy(std::begin(cabeca), std::end(cabeca), esperado.begin());
    EXPECT_EQ(d->img->Ler(PosZona(644), 512), esperado);

    // The new folder takes files of its own.
    TPasta x(d->p, e.Inode, e.Nome, e.Sub);
    // A TPasta built by hand knows no entries yet and refuses changes until it has been read.
    d->p->LerPasta(&x);
    ASSERT_EQ(d->Nomes(x), (std::vector<std::string>{".", ".."}));
    ASSERT_TRUE(x.AdicionarArquivo(PC("dentro", 9000), nullptr));
    ASSERT_TRUE(x.NovaPasta("sub"));
    // Read again so that the names compared come from the disk and not from the list the two
    // additions left in memory.
    d->p->LerPasta(&x);
    EXPECT_EQ(d->Nomes(x), (std::vector<std::string>{".", "..", "dentro", "sub"}));
}

// 244 bytes is the longest name taken: its record is 252 bytes. One byte more would round up to
// 256, and RefusalsChangeNothing shows that such a name is refused.
TEST_F(Escrita, NameLengthLimit) {
    std::string n244(244, 'n');
    ASSERT_TRUE(raiz->AdicionarArquivo(PC(n244), nullptr));
    ASSERT_TRUE(raiz->NovaPasta("depois"));
    auto r = RegistrosRaiz();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[2].Registro, 0x2000 | 252);
    EXPECT_EQ(r[2].Nome, n244);
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", "..", n244, "depois"}));
}

TEST_F(Escrita, RenameKeepsTheOrder) {
    // Each one-letter name has a record of 12 bytes. The new name for "b" has 25 and needs 36, so
    // it cannot stay where it is.
    for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(raiz->AdicionarArquivo(PC(n), nullptr));
    TEntrada* b = raiz->Entrada(3);
    ASSERT_TRUE(raiz->Renomear(b, "um nome bem mais comprido"));
    // The pointer taken before the rename still stands for the same entry, although its position
    // in the list has changed.
    EXPECT_EQ(b->Nome, "um nome bem mais comprido");
    // Checked here as well as at the end, because the second rename rewrites the folder and could
    // cover up a fault of the first.
    auto erros = VerificarSolidez(d->hdd, *d->p);
    EXPECT_TRUE(erros.empty()) << Juntar(erros);
    // A name too long for its record moved it behind the last one: the list follows the records.
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", "..", "a", "c", "um nome bem mais comprido"}));
    EXPECT_EQ(d->Nomes(*raiz), RaizRelida());
    // A short name stays in its record.
    ASSERT_TRUE(raiz->Renomear(raiz->Entrada(3), "d"));
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", "..", "a", "d", "um nome bem mais comprido"}));
    EXPECT_EQ(d->Nomes(*raiz), RaizRelida());
}

// Covers each way a name can enter a folder: a file, a new folder and a rename. Each must refuse a
// listed name, whatever kind of entry holds it.
TEST_F(Escrita, NamesStayUniqueInAFolder) {
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("a", 10), nullptr));
    ASSERT_TRUE(raiz->NovaPasta("pasta"));
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("caf\xC3\xA9", 10), nullptr)); // "café" in UTF-8 on the PC
    // A second PC folder gives files with the same last name under other paths, so the clash is
    // one of names on the disk and not of PC paths.
    TPastaTemp outra;
    const std::string mesmoNome = outra.Arquivo("a");
    EscreverArquivoPC(mesmoNome, BytesAleatorios(10, 2));
    const std::string cafe = outra.Arquivo("caf\xC3\xA9");
    EscreverArquivoPC(cafe, BytesAleatorios(10, 2));
    // The operation is kept as a function so that it runs inside the loop, once the error
    // collector is in place and the list of writes is cleared.
    struct TCaso {
        const char* nome;
        std::function<bool()> op;
    };
    const std::vector<TCaso> casos = {
        {"a file of a listed name", [&] { return raiz->AdicionarArquivo(mesmoNome, nullptr); }},
        {"a file whose Windows-1252 name is listed", [&] { return raiz->AdicionarArquivo(cafe, nullptr); }},
        {"a folder of a file's name", [&] { return raiz->NovaPasta("a"); }},
        {"a folder of a folder's name", [&] { return raiz->NovaPasta("pasta"); }},
        {"a folder named \"..\"", [&] { return raiz->NovaPasta(".."); }},
        {"renaming onto another entry", [&] { return raiz->Renomear(raiz->Entrada(2), "pasta"); }},
        {"renaming onto \".\"", [&] { return raiz->Renomear(raiz->Entrada(3), "."); }},
    };
    const auto nomes = d->Nomes(*raiz);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new collector for each case, so exactly one message can be asked of each.
        TRegistroErros erros;
        dt->Escritas.clear();
        // The folder's bytes are compared as well as the names: a refused change must not even
        // alter padding.
        auto imagem = DadosPasta(0, 0x212);
        EXPECT_FALSE(c.op());
        EXPECT_TRUE(dt->Escritas.empty());
        ASSERT_EQ(erros.Textos.size(), 1u);
        EXPECT_NE(erros.Textos[0].find("já tem uma entrada chamada"), std::string::npos) << erros.Textos[0];
        EXPECT_EQ(d->Nomes(*raiz), nomes);
        EXPECT_EQ(DadosPasta(0, 0x212), imagem);
    }
    // Names differ byte for byte: another case is another name; its own name changes nothing.
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("A", 10), nullptr));
    dt->Escritas.clear();
    // Renaming an entry to its own name must not count as a clash with itself; it succeeds without
    // a write.
    EXPECT_TRUE(raiz->Renomear(raiz->Entrada(2), "a"));
    EXPECT_TRUE(dt->Escritas.empty());
    EXPECT_EQ(RaizRelida(), d->Nomes(*raiz));
}

// Inode zone numbers repeat between sub-partitions, so an entry is identified by zone and
// sub-partition together. Here two files share 0x300, and deleting one must leave the other's
// record and zones alone.
TEST_F(Escrita, SameZoneInTwoSubPartitions) {
    Criar({65536}, false);
    d->Arquivo(0, 0x300, BytesAleatorios(100, 1), {BlockInfo(0x301, 0, 1)});
    d->Arquivo(1, 0x300, BytesAleatorios(100, 2), {BlockInfo(0x301, 1, 1)});
    std::vector<uint8_t> dados;
    AnexarRegistro(dados, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(dados, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(dados, 0x300, 0, "principal", 20, TIPO_DENTRY_ARQUIVO);
    // The length is worked out before the record is appended: 512 - 44 = 468, so the last record
    // ends with its sector.
    AnexarRegistro(dados, 0x300, 1, "sub", 512 - dados.size(), TIPO_DENTRY_ARQUIVO);
    d->Raiz(dados);
    Montar();
    ASSERT_EQ(d->Nomes(*raiz), (std::vector<std::string>{".", "..", "principal", "sub"}));
    ASSERT_TRUE(raiz->Excluir(raiz->Entrada(3)));
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", "..", "principal"}));
    EXPECT_TRUE(d->Marcada(0, 0x300));
    EXPECT_TRUE(d->Marcada(0, 0x301));
    EXPECT_FALSE(d->Marcada(1, 0x300));
    EXPECT_FALSE(d->Marcada(1, 0x301));
}

// A full bitmap must refuse both kinds of addition before the first write. Each refusal leaves two
// messages, and the second one is specific to what was being added.
TEST_F(Escrita, FailedAllocationLeavesTheDiskUntouched) {
    // 2048 bytes are 16384 bits, one for each 8 KiB zone of the 128 MiB partition.
    std::vector<uint8_t> cheio(2048, 0xFF);
    // Written straight into the image after the mount, so the allocation has to go by the disk's
    // bitmap. The final check runs on this image too and must accept zones that are marked but
    // belong to nothing.
    d->img->Escrever(PosZona(0x201), cheio);
    std::string arquivo = PC("f", 100);
    TRegistroErros erros;
    dt->Escritas.clear();
    EXPECT_FALSE(raiz->NovaPasta("x"));
    EXPECT_FALSE(raiz->AdicionarArquivo(arquivo, nullptr));
    EXPECT_TRUE(dt->Escritas.empty());
    ASSERT_EQ(erros.Textos.size(), 4u);
    EXPECT_EQ(erros.Textos[0], "Não foi possível alocar espaço para o arquivo!");
    EXPECT_EQ(erros.Textos[2], "Não foi possível alocar espaço para o arquivo!");
    EXPECT_EQ(erros.Textos[3], MSG_SEM_BLOCOS);
    EXPECT_EQ(raiz->NumeroEntradas(), 2);
}

// Adding a file can need zones for the file and one more for the folder. If the second need fails,
// the zones found for the first must not stay marked.
TEST_F(Escrita, AFolderGrowsOnlyWhenTheDiskHasRoomForBoth) {
    // A root whose one data zone is full: 16 sectors of records.
    Criar({}, false);
    std::vector<uint8_t> dados;
    AnexarRegistro(dados, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(dados, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    uint32_t zona = 641;
    for (int i = 0; dados.size() < 8192; ++i, ++zona) {
        // Records of 40 bytes are laid until fewer than 80 bytes remain in the sector; the next
        // one then takes all the rest, so none crosses a boundary. Each sector ends up with 12
        // files, and the 16 sectors with 192.
        size_t resto = 512 - dados.size() % 512;
        size_t len = resto < 80 ? resto : 40;
        AnexarRegistro(dados, zona, 0, Nome("arquivo", 30, i), len, TIPO_DENTRY_ARQUIVO);
        // An extent of length 0 makes each file empty, so the inodes can stand in consecutive
        // zones with no data between them.
        d->EscreverInode(TDiscoMontado::NovoInode(0, zona, true, 0, {BlockInfo(zona + 1, 0, 0)}));
    }
    d->Raiz(dados);
    // Every zone used but 5000 and 5001: room for a 1000-byte file, none for the folder.
    std::vector<uint8_t> bits(2048, 0xFF);
    // Zone 5000 is bit 0 of byte 625. ~0x03 leaves 0xFC, which clears the bits of 5000 and 5001
    // only.
    bits[5000 / 8] = static_cast<uint8_t>(~0x03);
    d->img->Escrever(PosZona(0x201), bits);
    Montar();
    const int32_t n = raiz->NumeroEntradas();
    // A record of 40 bytes: the last sector's slack (32 bytes) cannot take it.
    std::string arquivo = PC(Nome("mais_um", 30, 0), 1000);
    {
        // The collector lives only in this block, so it ends with the refused attempt, before the
        // one that succeeds.
        TRegistroErros erros;
        dt->Escritas.clear();
        EXPECT_FALSE(raiz->AdicionarArquivo(arquivo, nullptr));
        EXPECT_TRUE(dt->Escritas.empty());
        ASSERT_EQ(erros.Textos.size(), 1u);
        EXPECT_NE(erros.Textos[0].find("crescer"), std::string::npos) << erros.Textos[0];
        EXPECT_EQ(raiz->NumeroEntradas(), n);
        EXPECT_FALSE(d->Marcada(0, 5000));
        EXPECT_FALSE(d->Marcada(0, 5001));
    }
    // One zone more, and the folder gains it as a new extent.
    d->Marcar(0, 5002, 1, false);
    ASSERT_TRUE(raiz->AdicionarArquivo(arquivo, nullptr));
    TPFS_Inode in = InodeDe(0, 0x212);
    EXPECT_EQ(static_cast<uint32_t>(in.NumSegmentos), 3u);
    // The file took 5000 and 5001 as before, which leaves 5002 for the folder. It does not adjoin
    // the old data zone, hence a new extent and not a longer one.
    EXPECT_EQ(static_cast<uint32_t>(in.Segmentos[2].Bloco), 5002u);
    EXPECT_EQ(static_cast<uint16_t>(in.Segmentos[2].Quantidade), 1);
    EXPECT_EQ(static_cast<uint32_t>(in.NumBlocos), 3u);
    // 8192 + 512: the size grows by the one sector in use, not by the whole zone gained.
    EXPECT_EQ(static_cast<uint64_t>(in.Tamanho), 8704u);
    EXPECT_TRUE(d->Marcada(0, 5002));
    auto relida = RaizRelida();
    EXPECT_EQ(static_cast<int32_t>(relida.size()), n + 1);
    EXPECT_EQ(relida.back(), Nome("mais_um", 30, 0));
}

// Growth past one zone by ordinary additions, and then the rule that deletions free room inside
// the folder but do not make it smaller.
TEST_F(Escrita, FolderGrownPast8KiBAndShrunkAgain) {
    TPasta& r = *raiz;
    std::string f = PC("f");
    std::vector<std::string> esperados = {".", ".."};
    for (int i = 0; i < 260; ++i) {
        std::string nome = pc.Arquivo(Nome("arquivo", 30, i));
        // One empty PC file is renamed for each addition and back again, which gives 260 names on
        // the disk from a single file.
        std::filesystem::rename(f, nome);
        ASSERT_TRUE(r.AdicionarArquivo(nome, nullptr)) << i;
        std::filesystem::rename(nome, f);
        esperados.push_back(Nome("arquivo", 30, i));
    }
    TPFS_Inode in = InodeDe(0, 0x212);
    // With 12 records of 40 bytes to a sector, 260 files need 22 sectors, or 11264 bytes.
    EXPECT_GT(static_cast<uint64_t>(in.Tamanho), 8192u);
    EXPECT_GT(static_cast<uint32_t>(in.NumBlocos), 2u);
    EXPECT_EQ(RaizRelida(), esperados);
    const uint64_t tamanho = in.Tamanho;

    for (int i = 0; i < 250; ++i) ASSERT_TRUE(r.Excluir(r.Entrada(2)));
    // Positions 2 to 251 are the 250 deleted entries; "." and ".." and the last ten files remain.
    esperados.erase(esperados.begin() + 2, esperados.begin() + 252);
    EXPECT_EQ(RaizRelida(), esperados);
    EXPECT_EQ(static_cast<uint64_t>(InodeDe(0, 0x212).Tamanho), tamanho);
    // The room stays the folder's: the first sector, emptied, takes the new record.
    ASSERT_TRUE(r.NovaPasta("de volta"));
    // It goes behind ".." and not to the end, because the list follows the order of the records on
    // the disk.
    esperados.insert(esperados.begin() + 2, "de volta");
    EXPECT_EQ(RaizRelida(), esperados);
    EXPECT_EQ(d->Nomes(r), esperados);
}

TEST_F(Escrita, FiveThousandEntriesWithThirtyByteNames) {
    // Inodes and the root's records laid by hand (inodes from zone 641, the records across 26
    // zones from 5700): a folder too large to rewrite whole in one change of the log.
    Criar({}, false);
    const int total = 5000;
    std::vector<TRegistroTeste> regs = {{0x212, 0, ".", TIPO_DENTRY_PASTA}, {0x212, 0, "..", TIPO_DENTRY_PASTA}};
    for (int i = 0; i < total; ++i) {
        uint32_t z = 641 + static_cast<uint32_t>(i);
        // The extent names the next inode's zone but has length 0, so it claims nothing there.
        d->EscreverInode(TDiscoMontado::NovoInode(0, z, true, 0, {BlockInfo(z + 1, 0, 0)}));
        regs.push_back({z, 0, Nome("arquivo_de_teste_", 30, i), TIPO_DENTRY_ARQUIVO});
    }
    d->Marcar(0, 641, total);
    auto dados = PastaEmSetores(regs);
    // Adding 8191 before the division rounds up to whole zones: 8192 bytes take one, 8193 take
    // two.
    d->Raiz(dados, {BlockInfo(5700, 0, static_cast<uint16_t>((dados.size() + 8191) / 8192))});
    Montar();
    TRegistroErros erros;
    // A rewrite of the whole list that moves every record would change more blocks than the
    // log holds: refused, nothing written.
    const std::string antigo = raiz->Entrada(2)->Nome;
    // The name is changed in memory only. Its record would grow from 40 to 52 bytes and push along
    // what follows it, sector after sector.
    raiz->Entrada(2)->Nome += "_mais_longo";
    dt->Escritas.clear();
    raiz->Gravar();
    // The list has to agree with the disk again before the next operation compares or writes it.
    raiz->Entrada(2)->Nome = antigo;
    EXPECT_TRUE(dt->Escritas.empty());
    ASSERT_EQ(erros.Textos.size(), 1u);
    EXPECT_NE(erros.Textos[0].find("log"), std::string::npos) << erros.Textos[0];
    erros.Textos.clear();
    // The same folder takes a single addition without trouble, because that changes just the
    // blocks around one record.
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("o ultimo", 5000), nullptr));
    EXPECT_TRUE(erros.Textos.empty()) << Juntar(erros.Textos);
    auto relida = RaizRelida();
    ASSERT_EQ(relida.size(), static_cast<size_t>(total + 3));
    EXPECT_EQ(relida[2], Nome("arquivo_de_teste_", 30, 0));
    // The first sector whose last record has room takes it.
    // Sector 0 holds "." and ".." and 12 records with 8 bytes to spare; sector 1, 12 with 32.
    EXPECT_EQ(relida[26], "o ultimo");
    EXPECT_EQ(d->Nomes(*raiz), relida);
    TPFS_Inode in = InodeDe(0, 0x212);
    uint32_t zonas = 0;
    for (uint32_t i = 1; i < in.NumSegmentos; ++i) zonas += in.Segmentos[i].Quantidade;
    // The folder's extents must cover its size whether or not the addition made it grow.
    EXPECT_GE(uint64_t{zonas} * 8192, static_cast<uint64_t>(in.Tamanho));
}

// A layout that the folder code above does not itself produce: a free record in mid-sector, one of
// 300 bytes that is not the last, and an emptied sector between two used ones. A change must touch
// only the record it needs and carry the rest over as found.
TEST_F(Escrita, ForeignFolderKeepsEveryNamedRecord) {
    Criar({}, false);
    for (uint32_t z : {0x300u, 0x302u, 0x304u}) d->Arquivo(0, z, BytesAleatorios(10, z), {BlockInfo(z + 1, 0, 1)});
    std::vector<uint8_t> dados;
    AnexarRegistro(dados, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(dados, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(dados, 0, 0, "", 40, 0);                               // a free record
    AnexarRegistro(dados, 0x300, 0, "longo", 300, TIPO_DENTRY_ARQUIVO);   // 255 bytes or more, not last
    AnexarRegistro(dados, 0x302, 0, "depois", 512 - dados.size(), TIPO_DENTRY_ARQUIVO);
    AnexarRegistro(dados, 0, 0, "", 512, 0);                              // an emptied sector
    AnexarRegistro(dados, 0x304, 0, "fim", 512, TIPO_DENTRY_ARQUIVO);
    d->Raiz(dados);
    Montar();
    ASSERT_EQ(d->Nomes(*raiz), (std::vector<std::string>{".", "..", "longo", "depois", "fim"}));
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("novo", 20), nullptr));
    // The first sector's last record had room: every other record keeps its bytes and place.
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", "..", "longo", "depois", "novo", "fim"}));
    EXPECT_EQ(d->Nomes(*raiz), RaizRelida());
    auto r = RegistrosRaiz();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[2].Registro, 40);
    EXPECT_EQ(r[3].Registro, 0x2000 | 300);
    // "depois" had 148 bytes and needs 16. "novo" takes the other 132, from offset 380 to the
    // sector's end.
    EXPECT_EQ(r[4].Registro, 0x2000 | 16);
    EXPECT_EQ(r[5].Nome, "novo");
    EXPECT_EQ(r[5].Off + (r[5].Registro & 0xFFF), 512u);
    EXPECT_EQ(r[6].Inode, 0u);
    EXPECT_EQ(static_cast<uint64_t>(InodeDe(0, 0x212).Tamanho), 1536u);
    // The emptied sector takes a record that has no room before it.
    ASSERT_TRUE(raiz->AdicionarArquivo(PC(std::string(200, 'z'), 20), nullptr));
    r = RegistrosRaiz();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[6].Off, 512u);
    EXPECT_EQ(r[6].Nome, std::string(200, 'z'));
    EXPECT_EQ(r[6].Registro, 0x2000 | 512);
}

TEST_F(Escrita, PcNamesBecomeWindows1252Bytes) {
    // The path is UTF-8, 12 bytes for the 10 characters of this name. On the disk each character
    // is one byte, so the stored name has 10.
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("café ü.txt", 3), nullptr));
    EXPECT_EQ(raiz->Entrada(2)->Nome, "caf\xE9 \xFC.txt");
    EXPECT_EQ(RegistrosRaiz()[2].Nome, "caf\xE9 \xFC.txt");
}

// One case for each rule on names, PC files and entries. Each refusal must give a single message
// that names its cause and leave memory and disk as they were.
TEST_F(Escrita, RefusalsChangeNothing) {
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("a"), nullptr));
    std::string dois_gib = pc.Arquivo("grande.bin");
    // Kept in a variable because the case table stores only a pointer to its text, which has to
    // live as long as the table.
    const std::string semArquivo = TextoSemArquivo();
    // 2,147,483,648 bytes, one more than a signed 32-bit number can hold.
    CriarEsparso(dois_gib, int64_t{1} << 31);
    std::string n245 = PC(std::string(245, 'x'));
    std::string foraDoCp1252 = PC("日本.bin");
    TPasta semInode(d->p, 0, "x", 0);
    // Marked as read by hand, so that the refusal comes from the inode zone 0 and not from the
    // folder being unread.
    semInode.LidaInteira = true;
    TPasta naoLida(d->p, 0x212, "Root", 0);
    // It has the same inode and name as the listed "a". That it is refused shows that an entry
    // belongs to a folder by being in its list, not by looking like one of its entries.
    TEntrada alheia(d->p);
    alheia.Inode = 641;
    alheia.Nome = "a";

    struct TCaso {
        const char* nome;
        std::function<bool()> op;
        const char* trecho;
    };
    const std::vector<TCaso> casos = {
        {"name of 245 bytes", [&] { return raiz->AdicionarArquivo(n245, nullptr); }, "245 bytes"},
        {"folder name of 245 bytes", [&] { return raiz->NovaPasta(std::string(245, 'y')); }, "245 bytes"},
        {"rename to 245 bytes", [&] { return raiz->Renomear(raiz->Entrada(2), std::string(245, 'z')); }, "245 bytes"},
        {"empty folder name", [&] { return raiz->NovaPasta(""); }, "vazio"},
        {"rename to nothing", [&] { return raiz->Renomear(raiz->Entrada(2), ""); }, "vazio"},
        {"name with a zero byte", [&] { return raiz->NovaPasta(std::string("a\0b", 3)); }, "nulo"},
        {"character outside Windows-1252", [&] { return raiz->AdicionarArquivo(foraDoCp1252, nullptr); },
         "Windows-1252"},
        {"PC name that is not UTF-8", [&] { return raiz->AdicionarArquivo(pc.Arquivo("a\xFF.bin"), nullptr); },
         ": o nome não é um texto UTF-8 válido. Nada foi alterado."},
        {"PC file of 2 GiB", [&] { return raiz->AdicionarArquivo(dois_gib, nullptr); }, "2 GiB"},
        {"PC file that does not exist", [&] { return raiz->AdicionarArquivo(pc.Arquivo("nada"), nullptr); },
         semArquivo.c_str()},
        {"folder in zone 0", [&] { return semInode.NovaPasta("y"); }, "inode"},
        {"folder never read", [&] { return naoLida.NovaPasta("y"); }, "lida"},
        {"entry of another folder", [&] { return raiz->Excluir(&alheia); }, "não pertence"},
        {"deleting \".\"", [&] { return raiz->Excluir(raiz->Entrada(0)); }, "\"..\""},
        {"deleting \"..\"", [&] { return raiz->Excluir(raiz->Entrada(1)); }, "\"..\""},
        {"renaming \"..\"", [&] { return raiz->Renomear(raiz->Entrada(1), "pai"); }, "\"..\""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TRegistroErros erros;
        dt->Escritas.clear();
        auto imagem = DadosPasta(0, 0x212);
        EXPECT_FALSE(c.op());
        EXPECT_TRUE(dt->Escritas.empty());
        ASSERT_EQ(erros.Textos.size(), 1u);
        EXPECT_NE(erros.Textos[0].find(c.trecho), std::string::npos) << erros.Textos[0];
        EXPECT_EQ(d->Nomes(*raiz), (std::vector<std::string>{".", "..", "a"}));
        EXPECT_EQ(DadosPasta(0, 0x212), imagem);
    }
}

// Reading does not depend on the mount, writing does. Each way to change a folder must refuse,
// even on a folder object that was read in full.
TEST_F(Escrita, PartitionNotMountedIsNeverWritten) {
    uint8_t m[4] = {0, 0, 0, 0};
    Criar({}, false);
    // Zeros over the first four bytes of zone 0x200 are enough to make the mount fail.
    d->img->Escrever(d->PosZona(0, 0x200), m);
    d->p->Montar();
    ASSERT_FALSE(d->p->Montada);
    // A folder object made by hand still reads, but takes no change.
    TPasta r(d->p, 0x212, "Root", 0);
    d->p->LerPasta(&r);
    ASSERT_TRUE(r.LidaInteira);
    TRegistroErros erros;
    dt->Escritas.clear();
    EXPECT_FALSE(r.AdicionarArquivo(PC("a", 10), nullptr));
    EXPECT_FALSE(r.NovaPasta("b"));
    // Renaming ".." is itself forbidden, yet the message asked for is the one about the mount, so
    // that check has to come first.
    EXPECT_FALSE(r.Renomear(r.Entrada(1), "c"));
    // Gravar has no result to test; its refusal shows only in the message and in the absence of
    // writes.
    r.Gravar();
    EXPECT_TRUE(dt->Escritas.empty());
    ASSERT_EQ(erros.Textos.size(), 4u);
    for (const auto& t : erros.Textos) EXPECT_NE(t.find("não está montada"), std::string::npos) << t;
    NaoVerificar();
}

// Records behind a length of 0 cannot be reached. Rewriting the folder from the list would lose
// them, so a folder that was not read whole takes no change.
TEST_F(Escrita, DamagedFolderIsNeverRewritten) {
    Criar({}, false);
    d->Arquivo(0, 0x300, BytesAleatorios(10, 1), {BlockInfo(0x301, 0, 1)});
    std::vector<uint8_t> dados;
    AnexarRegistro(dados, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(dados, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(dados, 0x300, 0, "", 8, TIPO_DENTRY_ARQUIVO);
    // Bytes 6 and 7 of the 8-byte header hold length and kind, low byte first. Clearing byte 6
    // turns the length 8 into 0 and leaves the kind as it was.
    dados[dados.size() - 2] = 0; // a length of 0, with a record behind it
    AnexarRegistro(dados, 0x300, 0, "perdido", 512 - dados.size(), TIPO_DENTRY_ARQUIVO);
    d->Raiz(dados);
    Montar();
    ASSERT_FALSE(raiz->LidaInteira);
    TRegistroErros erros;
    dt->Escritas.clear();
    EXPECT_FALSE(raiz->NovaPasta("nova"));
    EXPECT_TRUE(dt->Escritas.empty());
    ASSERT_EQ(erros.Textos.size(), 1u);
    EXPECT_NE(erros.Textos[0].find("comprimento 0"), std::string::npos) << erros.Textos[0];
    NaoVerificar();
}

// When the disk fails, the list in memory must go back to what the disk holds: no new entry, the
// old name, nothing removed.
TEST_F(Escrita, DiskFailuresAreReported) {
    ASSERT_TRUE(raiz->AdicionarArquivo(PC("a", 100), nullptr));
    struct TCaso {
        const char* nome;
        bool escritas, descarga;
    };
    // The two failures are tried apart, because a change depends on the flush before the commit as
    // much as on the writes themselves.
    for (const TCaso& c : {TCaso{"writes fail", true, false}, TCaso{"flush fails", false, true}}) {
        SCOPED_TRACE(c.nome);
        dt->FalharEscritas = c.escritas;
        dt->FalharDescarga = c.descarga;
        TRegistroErros erros;
        EXPECT_FALSE(raiz->AdicionarArquivo(PC("b", 100), nullptr));
        EXPECT_FALSE(raiz->NovaPasta("c"));
        EXPECT_FALSE(raiz->Renomear(raiz->Entrada(2), "d"));
        EXPECT_FALSE(raiz->Excluir(raiz->Entrada(2)));
        ASSERT_EQ(erros.Textos.size(), 4u);
        for (const auto& t : erros.Textos) EXPECT_NE(t.find("Input/output error"), std::string::npos) << t;
        EXPECT_EQ(raiz->Entrada(2)->Nome, "a");
        EXPECT_EQ(raiz->NumeroEntradas(), 2 + 1);
        // The switches are cleared before the next case and before the root is read back below.
        dt->FalharEscritas = dt->FalharDescarga = false;
    }
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", "..", "a"}));
}

// A PC folder stands in for a file that cannot be read; the message must name its path, and the
// zone an inode would have taken must not stay marked.
TEST_F(Escrita, PcFileThatCannotBeReadAddsNothing) {
    std::filesystem::create_directory(pc.Arquivo("pasta"));
    TRegistroErros erros;
    EXPECT_FALSE(raiz->AdicionarArquivo(pc.Arquivo("pasta"), nullptr));
    ASSERT_EQ(erros.Textos.size(), 1u);
    EXPECT_NE(erros.Textos[0].find(pc.Arquivo("pasta")), std::string::npos) << erros.Textos[0];
    EXPECT_EQ(raiz->NumeroEntradas(), 2);
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", ".."}));
    EXPECT_FALSE(d->Marcada(0, 641));
}

#ifndef _WIN32
// Only regular files are added, and only whole: anything else is refused before the disk is
// touched, and opening it never waits (a FIFO with no writer would block for good).
TEST_F(Escrita, OnlyRegularPcFilesAreAdded) {
    const std::string fifo = pc.Arquivo("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string soquete = pc.Arquivo("soquete");
    // Binding a local socket to a path is what creates the socket file; nobody needs to listen on
    // it.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un ender{};
    ender.sun_family = AF_UNIX;
    // Strictly less, so that the zero behind the path still fits; `ender{}` has already set it.
    ASSERT_LT(soquete.size(), sizeof ender.sun_path);
    std::copy(soquete.begin(), soquete.end(), ender.sun_path);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&ender), sizeof ender), 0);
    std::filesystem::create_directory(pc.Arquivo("pasta"));
    const std::string fim = ". Nada foi alterado.";
    struct TCaso {
        std::string caminho, erro;
    };
    const std::vector<TCaso> casos = {
        {fifo, "Não foi possível abrir o arquivo " + fifo + ": é um FIFO, não um arquivo comum" + fim},
        {soquete, "Não foi possível abrir o arquivo " + soquete + ": é um socket, não um arquivo comum" + fim},
        {"/dev/zero", "Não foi possível abrir o arquivo /dev/zero: é um dispositivo, não um arquivo comum" + fim},
        {pc.Arquivo("pasta"), "Não foi possível abrir o arquivo " + pc.Arquivo("pasta") +
                                  ": é uma pasta, não um arquivo comum" + fim},
        // Says 0 bytes, gives more.
        {"/proc/version", "Não foi possível ler o arquivo /proc/version: ele tem mais bytes do que o seu tamanho "
                          "diz. O arquivo não foi adicionado."},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.caminho);
        TRegistroErros erros;
        dt->Escritas.clear();
        EXPECT_FALSE(raiz->AdicionarArquivo(c.caminho, nullptr));
        EXPECT_TRUE(dt->Escritas.empty());
        // Compared whole, which fixes the wording and also that there is exactly one message.
        EXPECT_EQ(erros.Textos, std::vector<std::string>{c.erro});
        EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", ".."}));
        EXPECT_FALSE(d->Marcada(0, 641));
    }
    ::close(s);
}
#endif

// With nothing changed in the list, a rewrite must give back the same bytes for the records and
// for the root's inode.
TEST_F(Escrita, RewriteOfAnUnchangedFreshRoot) {
    raiz->Gravar();
    EXPECT_EQ(d->img->Ler(PosZona(0x213), 512), std::vector<uint8_t>(ModeloPastaRaiz.begin(), ModeloPastaRaiz.end()));
    EXPECT_EQ(d->img->Ler(PosZona(0x212), 1024), std::vector<uint8_t>(ModeloInodeRaiz.begin(), ModeloInodeRaiz.end()));
}

// The first half of the 2048-byte bitmap, which covers zones 0 to 8191, still arrives and has free
// zones in it. The addition is refused all the same, before anything is written.
TEST_F(Escrita, BitmapThatCannotBeReadWholeRefusesBeforeWriting) {
    std::string arquivo = PC("a", 100);
    // The disk ends inside the main bitmap: nothing it did not deliver may count as free.
    dt->FimLeitura = PosZona(0x201) + 1024;
    TRegistroErros erros;
    dt->Escritas.clear();
    EXPECT_FALSE(raiz->AdicionarArquivo(arquivo, nullptr));
    EXPECT_FALSE(raiz->NovaPasta("b"));
    EXPECT_TRUE(dt->Escritas.empty());
    ASSERT_EQ(erros.Textos.size(), 2u);
    for (const auto& t : erros.Textos) EXPECT_NE(t.find("bitmap"), std::string::npos) << t;
    EXPECT_EQ(raiz->NumeroEntradas(), 2);
    // The limit is lifted so that the check at the end of the test can read the whole disk.
    dt->FimLeitura = -1;
}

TEST_F(Escrita, EntryWithInodeZone0IsNeverWrittenThrough) {
    // Listing never makes one; an entry given by hand is refused all the same.
    auto livre = std::make_unique<TEntrada>(d->p);
    livre->Nome = "livre";
    // The plain pointer is taken before ownership moves to the folder; it stays usable because the
    // folder keeps the entry.
    TEntrada* e = livre.get();
    raiz->AdicionarEntrada(std::move(livre));
    TRegistroErros erros;
    dt->Escritas.clear();
    EXPECT_FALSE(raiz->Renomear(e, "outro"));
    EXPECT_FALSE(raiz->Excluir(e));
    // This call and Gravar do not aim at the bad entry, but they would store a folder whose list
    // contains it, so they are refused too.
    EXPECT_FALSE(raiz->NovaPasta("nova"));
    raiz->Gravar();
    EXPECT_TRUE(dt->Escritas.empty());
    ASSERT_EQ(erros.Textos.size(), 4u);
    for (const auto& t : erros.Textos) EXPECT_NE(t.find("inode válido"), std::string::npos) << t;
    EXPECT_EQ(e->Nome, "livre");
}

namespace {

// A root of 190 empty files (inodes from zone 1000) whose records fill the one data zone `zona`
// to its end: no sector has room for a 200-byte name.
void RaizCheia(TDiscoMontado& d, uint32_t zona) {
    std::vector<TRegistroTeste> regs = {{0x212, 0, ".", TIPO_DENTRY_PASTA}, {0x212, 0, "..", TIPO_DENTRY_PASTA}};
    for (uint32_t i = 0; i < 190; ++i) {
        uint32_t z = 1000 + i;
        d.EscreverInode(TDiscoMontado::NovoInode(0, z, true, 0, {BlockInfo(z + 1, 0, 0)}));
        std::string n = std::to_string(i);
        // The names have 8 + 22 = 30 bytes and records of 40, at 12 to a sector. The last of the
        // 16 sectors holds ten, which leaves 112 bytes, too few for the 208 that a 200-byte name
        // needs.
        regs.push_back({z, 0, "arquivo_" + std::string(22 - n.size(), '_') + n, TIPO_DENTRY_ARQUIVO});
    }
    d.Marcar(0, 1000, 190);
    auto dados = PastaEmSetores(regs);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(dados.size(), 8192u);
    d.Raiz(dados, {BlockInfo(zona, 0, 1)});
}

} // namespace

// A folder that needs a zone takes the one directly behind its last extent when it is free, which
// makes the extent longer. Otherwise it adds an extent elsewhere and must leave the neighbour
// untouched.
TEST_F(Escrita, AFolderGrowsInPlaceOnlyOntoTheZoneRightBehindIt) {
    struct TCaso {
        const char* nome;
        bool atrasOcupada;
    };
    for (const TCaso& c : {TCaso{"the zone behind is free", false}, TCaso{"the zone behind is a file's", true}}) {
        SCOPED_TRACE(c.nome);
        Criar({}, false);
        RaizCheia(*d, 900);
        // Zone 901 becomes the inode of another file, so an extent lengthened without looking at
        // the bitmap would run over it.
        if (c.atrasOcupada) d->Arquivo(0, 901, BytesAleatorios(10, 1), {BlockInfo(902, 0, 1)});
        Montar();
        ASSERT_TRUE(raiz->AdicionarArquivo(PC(std::string(200, 'g'), 3000), nullptr));
        TPFS_Inode in = InodeDe(0, 0x212);
        EXPECT_EQ(static_cast<uint64_t>(in.Tamanho), 8704u);
        if (!c.atrasOcupada) {
            EXPECT_EQ(static_cast<uint32_t>(in.NumSegmentos), 2u);
            // The extent still starts at 900 and is now two zones long: 900 and 901.
            EXPECT_EQ(ExtentTeste(in.Segmentos[1]), (TExtentTeste{900, 0, 2}));
        } else {
            // The new file took 641 and 642; the folder's new zone is the next free one.
            EXPECT_EQ(static_cast<uint32_t>(in.NumSegmentos), 3u);
            EXPECT_EQ(ExtentTeste(in.Segmentos[1]), (TExtentTeste{900, 0, 1}));
            EXPECT_EQ(ExtentTeste(in.Segmentos[2]), (TExtentTeste{643, 0, 1}));
            // The neighbour's inode still names its own zone, so the folder's growth did not write
            // over it.
            EXPECT_EQ(InodeDe(0, 901).Proprio.Bloco, 901u);
        }
        EXPECT_EQ(RaizRelida().back(), std::string(200, 'g'));
        // Checked in each pass, because the next Criar throws this disk away and TearDown sees
        // only the last one.
        auto erros = VerificarSolidez(d->hdd, *d->p);
        EXPECT_TRUE(erros.empty()) << Juntar(erros);
    }
}

// Deleting a folder that still has entries would leave their zones without an owner, and "." and
// ".." point at folders that are reached from elsewhere, so all three cases are refused.
TEST_F(Escrita, FoldersAreDeletedOnlyEmptyAndNeverThroughTheirOwnRecords) {
    ASSERT_TRUE(raiz->NovaPasta("cheia"));
    ASSERT_TRUE(raiz->NovaPasta("vazia"));
    TEntrada* cheia = raiz->Entrada(2);
    TPasta sub(d->p, cheia->Inode, cheia->Nome, cheia->Sub);
    d->p->LerPasta(&sub);
    ASSERT_TRUE(sub.AdicionarArquivo(PC("dentro", 100), nullptr));
    // Taken once everything is in place, so that a refusal which freed even one zone shows in the
    // comparison.
    const auto antes = ZonasOcupadas(d->hdd, *d->p);
    struct TCaso {
        const char* nome;
        std::function<bool()> op;
        const char* trecho;
    };
    const std::vector<TCaso> casos = {
        {"a folder that holds a file", [&] { return raiz->Excluir(cheia); }, "não está vazia"},
        {"\"..\" of a sub-folder", [&] { return sub.Excluir(sub.Entrada(1)); }, "não podem ser excluídas"},
        {"\".\" of a sub-folder", [&] { return sub.Excluir(sub.Entrada(0)); }, "não podem ser excluídas"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TRegistroErros erros;
        dt->Escritas.clear();
        EXPECT_FALSE(c.op());
        EXPECT_TRUE(dt->Escritas.empty());
        ASSERT_EQ(erros.Textos.size(), 1u);
        EXPECT_NE(erros.Textos[0].find(c.trecho), std::string::npos) << erros.Textos[0];
    }
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", "..", "cheia", "vazia"}));
    EXPECT_EQ(ZonasOcupadas(d->hdd, *d->p), antes);
    // Emptied, it goes, and its zones with it.
    ASSERT_TRUE(sub.Excluir(sub.Entrada(2)));
    ASSERT_TRUE(raiz->Excluir(raiz->Entrada(2)));
    // The same index again: with "cheia" gone, "vazia" has moved up to entry 2.
    ASSERT_TRUE(raiz->Excluir(raiz->Entrada(2)));
    EXPECT_EQ(RaizRelida(), (std::vector<std::string>{".", ".."}));
    auto depois = ZonasOcupadas(d->hdd, *d->p)[0];
    // Zones 0 to 640 are in use on a fresh disk, where the first file gets 641. The count shows
    // that both folders gave back their inode and data zones.
    EXPECT_EQ(depois.size(), 641u);
}
