// Partition creation: the size rule, the split, the headers, the bytes behind them, the refusals.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <ctime>

#include "Fixtures.h"
#include "ImagemPFS.h"
#include "Hex.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// Lays small partition chains into sparse drive or image files, asks THDD to split sizes and
// create partitions, then reads the result back as raw bytes and through a freshly opened THDD.
// Expected headers are built by hand in the tests, so the disk is compared with values that
// creation did not produce. Error texts are collected by TRegistroErros and device writes by
// TDispositivoTeste, which lets a refusal be checked as exactly one message and no write. Lengths
// appear in three units, namely bytes, sectors of 512 bytes and MiB, and the tables state
// expectations in whichever is shortest.
constexpr int64_t MIB = 1 << 20;
// Counted in sectors, 262144 of them, so it is multiplied by 512 wherever a byte position is
// needed. Chain positions read well as multiples of it: 12 * S128 is 1536 MiB into the disk.
constexpr uint32_t S128 = SETORES_128MIB;

// Turns the sector lengths that DividirTamanho returns into MiB for the tables: 262144 * 512 /
// 1048576 = 128. The division drops any remainder, so exact alignment is left to
// DivisaoSempreAlinhada, which works in sectors.
std::vector<int64_t> EmMiB(const std::vector<int64_t>& setores) {
    std::vector<int64_t> v;
    for (int64_t s : setores) v.push_back(s * 512 / MIB);
    return v;
}

// Builds the stamp a header should carry for the local time t. std::tm counts months from 0 and
// years from 1900, hence the two corrections. Starting from a zeroed struct matters because the
// result is compared with memcmp, including bytes that no assignment here reaches.
TPS2_Time Carimbo(std::time_t t) {
    const std::tm tm = HoraLocal(t);
    TPS2_Time r{};
    r.Segundo = static_cast<uint8_t>(tm.tm_sec);
    r.Minuto = static_cast<uint8_t>(tm.tm_min);
    r.Hora = static_cast<uint8_t>(tm.tm_hour);
    r.Dia = static_cast<uint8_t>(tm.tm_mday);
    r.Mes = static_cast<uint8_t>(tm.tm_mon + 1);
    r.Ano = static_cast<uint16_t>(tm.tm_year + 1900);
    return r;
}

// Needs at least four bytes in v. Each byte is widened to uint32_t before its shift, since a byte
// of 0x80 or more shifted by 24 as a plain int would run into the sign bit.
uint32_t L32LE(const std::vector<uint8_t>& v) {
    return static_cast<uint32_t>(v[0]) | (static_cast<uint32_t>(v[1]) << 8) | (static_cast<uint32_t>(v[2]) << 16) |
           (static_cast<uint32_t>(v[3]) << 24);
}

// Recomputes the sum from the header's present bytes and compares it with the stored field. It is
// used on old headers that creation has relinked, where a changed link with a stale checksum would
// show up here.
bool ChecksumConfere(const TAPA_Header& h) { return static_cast<uint32_t>(h.Checksum) == SomaRegistro1024(h.Bytes()); }

// A raw drive of `bytes` standing in a sparse file, with the chain the test lays on it.
struct TDrive {
    // Adicionar both registers drive 0 with the given size and yields the argument that disco is
    // built from, so one object gives the test a path for THDD and direct access to the bytes.
    explicit TDrive(int64_t bytes) : disco(drives.Adicionar(0, bytes), bytes) {}
    std::string Caminho() const { return drives.Caminho(0); }
    // Must stay declared ahead of disco: members are initialised in declaration order, and disco's
    // initialiser already calls drives.Adicionar. Destruction runs the other way, so disco goes
    // first.
    TPastaDrives drives;
    TImagem disco;
};

// Every byte of a header but the listed u32 fields.
bool IgualExceto(const TAPA_Header& a, const TAPA_Header& b, std::initializer_list<size_t> campos) {
    // Each listed offset excuses four bytes, so 0x008 skips bytes 8 to 11. In the calls below
    // 0x000 is the checksum, 0x008 Proximo and 0x00C Anterior. A listed field may hold anything,
    // which is why the callers check those fields separately.
    for (size_t i = 0; i < 1024; ++i) {
        bool fora = true;
        for (size_t c : campos)
            if (i >= c && i < c + 4) fora = false;
        if (fora && a.Bytes()[i] != b.Bytes()[i]) return false;
    }
    return true;
}

} // namespace

// Traced for 40 GB: 78,125,000 sectors / 64 is about 1,220,703, and the next power of two is
// 2,097,152 sectors, or 1024 MiB. One byte below 4 GiB gives 0, meaning that no piece is allowed.
// A start of 6 * S128 has 2 as its largest power-of-two factor, so the piece there is limited to
// 256 MiB whatever the disk permits.
TEST(Criar, MaiorPecaETamanhoMaximo) {
    struct Caso { int64_t disco; int64_t inicio; int64_t esperadoMiB; };
    const Caso casos[] = {
        // The largest piece: the smallest power of two of sectors not below a sixty-fourth of
        // the disk's, from 128 MiB up.
        {40'000'000'000LL, 0, 1024},
        {80'000'000'000LL, 0, 2048},
        {500'000'000'000LL, 0, 8192},
        {2'000'000'000'000LL, 0, 32768},
        {6'000'000'000LL, 0, 128},
        {4'294'967'296LL, 0, 128},
        {(64LL << 30) + 512, 0, 2048}, // one sector over 64 GiB: 1 GiB would be below a sixty-fourth
        {64LL << 30, 0, 1024},
        {4'294'967'295LL, 0, 0},
        {0, 0, 0}, // an image file
        // A piece starts at a multiple of its length.
        {40'000'000'000LL, S128, 128},
        {40'000'000'000LL, 3 * S128, 128},
        {40'000'000'000LL, 6 * S128, 256},
        {40'000'000'000LL, 8 * S128, 1024},
        {40'000'000'000LL, 96 * S128, 1024},
        {2'000'000'000'000LL, 96 * S128, 4096},
        {40'000'000'000LL, 100000, 0},
        {40'000'000'000LL, S128 + 1, 0},
        {0, S128, 0},
    };
    for (const Caso& c : casos) {
        THDD hdd;
        hdd.Tamanho = c.disco;
        // Zero is a multiple of any length, so at start 0 alignment imposes nothing and both
        // functions must agree. For other starts the expected value may be smaller than the disk's
        // largest piece, so only CalculaTamanhoMaximo is compared.
        if (c.inicio == 0) {
            EXPECT_EQ(hdd.MaiorPeca(), c.esperadoMiB * MIB) << c.disco;
        }
        EXPECT_EQ(hdd.CalculaTamanhoMaximo(c.inicio), c.esperadoMiB * MIB) << c.disco << " " << c.inicio;
    }
}

// The expected splits follow one rule: at each step take the largest power of two that the start,
// the disk's largest piece and the remaining request all allow. In steps of 128 MiB, 1024 MiB from
// step 1 gives 1, then 2 at step 2, then 4 at step 4, then the last 1 at step 8. Room on the disk
// is not judged here, as the 8 GiB split on a 6 GB disk shows.
TEST(Criar, DivisaoEmPecas) {
    // n pieces of m MiB.
    auto vezes = [](int n, int64_t m) { return std::vector<int64_t>(static_cast<size_t>(n), m); };
    // Joins runs of pieces into one list, so that ten or more expected pieces can be written as a
    // rise, a repeated plateau and a tail.
    auto juntar = [](std::initializer_list<std::vector<int64_t>> partes) {
        std::vector<int64_t> r;
        for (const auto& p : partes) r.insert(r.end(), p.begin(), p.end());
        return r;
    };
    struct Caso {
        const char* o;
        int64_t disco;
        int64_t fimCadeia; // sectors
        int64_t pedidoMiB;
        std::vector<int64_t> pecasMiB; // empty: refused
    };
    // The 64-piece limit is tested from both sides on the 6 GB disk, where no piece exceeds 128
    // MiB: 8192 / 128 = 64 is accepted and 8320 / 128 = 65 comes back empty. An empty result also
    // stands for a misaligned chain end, a misaligned request and an image file.
    const Caso casos[] = {
        {"40 GB, behind a master of 128 MiB", 40'000'000'000LL, S128, 1024, {128, 256, 512, 128}},
        {"40 GB, 10 GiB behind a master of 128 MiB", 40'000'000'000LL, S128, 10240,
         juntar({{128, 256, 512}, vezes(9, 1024), {128}})},
        {"40 GB, 10 GiB behind a chain ending at 2 GiB + 128 MiB", 40'000'000'000LL, 17 * S128, 10240,
         juntar({{128, 256, 512}, vezes(9, 1024), {128}})},
        {"40 GB, 10 GiB behind a chain ending at 1 GiB", 40'000'000'000LL, 8 * S128, 10240, vezes(10, 1024)},
        {"80 GB, behind 512 MiB + 1 GiB: 1536 MiB", 80'000'000'000LL, 12 * S128, 1536, {512, 1024}},
        {"80 GB, behind 512 MiB + 1 GiB: 384 MiB", 80'000'000'000LL, 12 * S128, 384, {256, 128}},
        {"80 GB, behind 512 MiB + 1 GiB: 1024 MiB", 80'000'000'000LL, 12 * S128, 1024, {512, 512}},
        {"80 GB, behind 512 MiB + 1 GiB: 2048 MiB", 80'000'000'000LL, 12 * S128, 2048, {512, 1024, 512}},
        {"80 GB, behind 512 MiB + 1 GiB: 10 GiB", 80'000'000'000LL, 12 * S128, 10240,
         juntar({{512}, vezes(4, 2048), {1024, 512}})},
        {"80 GB, behind 1 GiB + 128 MiB: 10 GiB", 80'000'000'000LL, 9 * S128, 10240,
         juntar({{128, 256, 512}, vezes(4, 2048), {1024, 128}})},
        {"80 GB, behind a master of 128 MiB: 1536 MiB", 80'000'000'000LL, S128, 1536, {128, 256, 512, 512, 128}},
        {"2 TB, behind a master of 128 MiB: 10 GiB", 2'000'000'000'000LL, S128, 10240,
         {128, 256, 512, 1024, 2048, 4096, 2048, 128}},
        {"6 GB: 64 pieces of 128 MiB hold 8 GiB", 6'000'000'000LL, S128, 8192, vezes(64, 128)},
        {"6 GB: 8 GiB + 128 MiB would need 65 pieces", 6'000'000'000LL, S128, 8320, {}},
        {"6 GB: 10 GiB would need 80 pieces", 6'000'000'000LL, S128, 10240, {}},
        {"a chain end that is no multiple of 128 MiB", 40'000'000'000LL, 100000, 1024, {}},
        {"a request that is no multiple of 128 MiB", 40'000'000'000LL, S128, 100, {}},
        {"an image file", 0, S128, 1024, {}},
    };
    for (const Caso& c : casos) {
        THDD hdd;
        hdd.Tamanho = c.disco;
        // The request goes in as bytes and the chain end as sectors. Swapping the two would still
        // compile, since both are int64_t.
        EXPECT_EQ(EmMiB(hdd.DividirTamanho(c.pedidoMiB * MIB, c.fimCadeia)), c.pecasMiB) << c.o;
    }
}

// Over many chain ends and requests: every piece is 128 MiB x 2^k, begins at a multiple of its
// length, is no larger than the largest piece, and the pieces add up to the request.
TEST(Criar, DivisaoSempreAlinhada) {
    // A fixed nonzero seed makes each run produce the same sequence, so a failing round can be
    // repeated. The shift-and-xor generator needs a nonzero state, because zero would stay zero.
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    // Returns a value from 0 to n - 1 and advances x, so the order of the calls below is part of
    // what makes a round reproducible. n must not be 0.
    auto aleatorio = [&x](uint64_t n) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x % n;
    };
    const int64_t discos[] = {4'294'967'296LL, 6'000'000'000LL, 9LL << 30, 40'000'000'000LL, 80'000'000'000LL,
                              500'000'000'000LL, 2'000'000'000'000LL, 2'199'023'255'552LL};
    int recusados = 0;
    for (int i = 0; i < 20000; ++i) {
        THDD hdd;
        hdd.Tamanho = discos[aleatorio(std::size(discos))];
        // Whole steps of 128 MiB on the disk: 4 GiB gives 32. The chain end is then drawn from 1
        // to passos - 1, so it is aligned, lies behind at least one step and leaves at least one
        // step free.
        const int64_t passos = hdd.Tamanho / (128 * MIB);
        const int64_t fim = static_cast<int64_t>(1 + aleatorio(static_cast<uint64_t>(passos - 1))) * S128;
        // Mostly what the dialog offers, sometimes far more.
        const int64_t pedido =
            static_cast<int64_t>(1 + aleatorio(i % 4 == 0 ? static_cast<uint64_t>(passos) : 80)) * 128 * MIB;
        const std::vector<int64_t> pecas = hdd.DividirTamanho(pedido, fim);
        // Prints disk, chain end and request with any failure inside the round, enough to rebuild
        // it as a row of the table above.
        SCOPED_TRACE(std::to_string(hdd.Tamanho) + " " + std::to_string(fim) + " " + std::to_string(pedido));
        // A refusal is acceptable only for requests over 8 GiB. The split can start with pieces of
        // 128 MiB because of alignment, but 64 of even the smallest pieces cover 8 GiB, so a
        // smaller request has no reason to fail.
        if (pecas.empty()) {
            // 64 pieces of at least 128 MiB each always hold 8 GiB.
            ASSERT_GT(pedido, 8192 * MIB);
            ++recusados;
            continue;
        }
        ASSERT_LE(pecas.size(), 64u);
        // inicio moves along in sectors while soma collects bytes. Both start afresh for each
        // split, so every piece is tested at the position where it would really begin.
        int64_t inicio = fim, soma = 0;
        for (int64_t p : pecas) {
            ASSERT_GE(p, S128);
            ASSERT_EQ(p % S128, 0);
            // With p a multiple of S128 already asserted, a single set bit in the quotient proves
            // the 2^k form. A piece of 384 MiB has quotient 3, binary 11, and would fail.
            ASSERT_TRUE(std::has_single_bit(static_cast<uint64_t>(p / S128))) << p;
            ASSERT_EQ(inicio % p, 0) << inicio << " " << p;
            ASSERT_LE(p * 512, hdd.MaiorPeca());
            inicio += p;
            soma += p * 512;
        }
        ASSERT_EQ(soma, pedido);
    }
    // Proves that the refusal branch was reached at least once. Without this, a generator range
    // that only yields small requests would let the check on refusals go unexercised.
    EXPECT_GT(recusados, 0);
}

// In steps of 128 MiB the master takes step 0, the main part step 1 and its sub-partition steps 2
// and 3, so the chain ends at step 4. A 40 GB disk allows 1024 MiB, which means that the start,
// not the disk, sets the expected limit.
TEST(Criar, UltimoCabecalhoEMaximo) {
    TDrive d(40'000'000'000LL);
    TCadeia c;
    c.Mestre(S128).Particao("+A", S128, {2 * S128});
    c.Gravar(d.disco);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    int64_t maximo = 0;
    TAPA_Header ultimo{};
    hdd.LerUltimaParticao(maximo, ultimo);
    // The chain's last header is the sub-partition's, whose piece ends at 512 MiB: the next
    // piece may be as long as that, the largest length that divides its start.
    EXPECT_EQ(static_cast<uint32_t>(ultimo.Inicio), c.Pecas[0].InicioSubs[0]);
    EXPECT_EQ(maximo, 512 * MIB);
}

// With only a master on the disk, the master is at once the first header and the last one.
// Creation therefore has to put the forward link and the backward link into the same 1024 bytes,
// without one update undoing the other.
TEST(Criar, CabecalhosDeUmaCriacao) {
    TDrive d(40'000'000'000LL);
    TCadeia c;
    c.Mestre(S128);
    c.Gravar(d.disco);
    // Kept from before the creation, as the reference for the bytes of the master that have to
    // survive.
    const TAPA_Header mestreAntes = d.disco.LerHeader(0);
    TRegistroErros erros;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    // The clock is read on both sides of the call, since a second may tick over during it. The
    // stamp then has to match one of the two readings.
    const std::time_t antes = std::time(nullptr);
    hdd.CriarParticao("abc", 1024 * MIB);
    const std::time_t depois = std::time(nullptr);
    EXPECT_TRUE(erros.Textos.empty());

    // Main part 128 MiB at sector 262144, sub-partitions of 256, 512 and 128 MiB behind it,
    // each at a multiple of its length.
    const uint32_t m = 262144, s1 = m + 262144, s2 = s1 + 524288, s3 = s2 + 1048576;
    const TAPA_Header h = d.disco.LerHeader(m);
    // Zeroing the struct first makes the comparison cover the whole kilobyte: any field not set
    // below is expected to be zero on the disk.
    TAPA_Header esperado{};
    esperado.Magica = MAGICA_APA;
    esperado.Proximo = s1;
    esperado.Anterior = 0;
    // Four bytes are copied without a terminator, and the zeroed field supplies the one behind
    // them. The request was "abc", so the plus sign is creation's own addition.
    std::memcpy(esperado.Nome, "+abc", 4);
    esperado.Inicio = m;
    esperado.Tamanho = 262144;
    esperado.Tipo = 0x0100;
    esperado.NumSubs = 3;
    // Taken from the disk because the exact second can't be known beforehand. This makes the field
    // pass by itself here, and the comparison with Carimbo further down is what really tests it.
    esperado.Criacao = h.Criacao;
    esperado.Constante = 0x0201;
    esperado.Subs[0].Inicio = s1;
    esperado.Subs[0].Tamanho = 524288;
    esperado.Subs[1].Inicio = s2;
    esperado.Subs[1].Tamanho = 1048576;
    esperado.Subs[2].Inicio = s3;
    esperado.Subs[2].Tamanho = 262144;
    // Comes after the last field is set, because the sum is taken over the finished header. A
    // field changed afterwards would leave the expected checksum wrong.
    ChecksumAPA(esperado);
    EXPECT_TRUE(BytesIguais(h.Bytes(), esperado.Bytes(), static_cast<int64_t>(m) * 512));

    struct Sub { uint32_t inicio, tamanho, proximo, anterior, numero; };
    // The three pieces continue the same chain: s1 points back to the main part, s2 to s1 and s3
    // to s2, and s3 ends it with 0. Numbering starts at 1. Their names stay empty, and the owner
    // is found through Principal, which holds the main part's start sector.
    for (Sub s : {Sub{s1, 524288, s2, m, 1}, Sub{s2, 1048576, s3, s1, 2}, Sub{s3, 262144, 0, s2, 3}}) {
        TAPA_Header e{};
        e.Magica = MAGICA_APA;
        e.Proximo = s.proximo;
        e.Anterior = s.anterior;
        e.Inicio = s.inicio;
        e.Tamanho = s.tamanho;
        e.Tipo = 0x0100;
        e.Flags = 1;
        // Expecting the main header's stamp here means that all pieces of one creation must share
        // a single reading of the clock.
        e.Criacao = h.Criacao;
        e.Principal = m;
        e.Numero = s.numero;
        e.Constante = 0x0201;
        ChecksumAPA(e);
        EXPECT_TRUE(BytesIguais(d.disco.LerHeader(s.inicio).Bytes(), e.Bytes(), static_cast<int64_t>(s.inicio) * 512));
    }

    // One stamp from the local clock, milliseconds dropped.
    TPS2_Time t0 = Carimbo(antes), t1 = Carimbo(depois);
    EXPECT_TRUE(std::memcmp(&h.Criacao, &t0, 8) == 0 || std::memcmp(&h.Criacao, &t1, 8) == 0);

    // The master header, also the old last one: Proximo, Anterior (the new last header) and
    // the checksum change, nothing else.
    const TAPA_Header mestre = d.disco.LerHeader(0);
    EXPECT_EQ(static_cast<uint32_t>(mestre.Proximo), m);
    EXPECT_EQ(static_cast<uint32_t>(mestre.Anterior), s3);
    EXPECT_TRUE(ChecksumConfere(mestre));
    // Shows that the master's remaining bytes come through untouched, so creation has to edit the
    // header it read rather than build a new one.
    EXPECT_TRUE(IgualExceto(mestre, mestreAntes, {0x000, 0x008, 0x00C}));
}

// In sectors, +OLD starts at 1048576, the new main part at 3145728 and its sub-partition at
// 3670016. The old last header and the master are two different sectors this time, so their
// updates can be told apart, both in content and in the order of the writes.
TEST(Criar, BytesAtrasDosCabecalhosEOrdemDeEscrita) {
    // Last header +OLD of 1 GiB behind a master of 512 MiB: 384 MiB become 256 + 128 MiB.
    TDrive d(80'000'000'000LL);
    TCadeia c;
    c.Mestre(1048576).Particao("+OLD", 2097152);
    c.Gravar(d.disco);
    const uint32_t velho = c.Pecas[0].Inicio, m = c.Fim(), s1 = m + 524288;
    // Old bytes where the new pieces go, so written zeros show.
    d.disco.Escrever(static_cast<int64_t>(m) * 512, std::vector<uint8_t>(8600 * 512, 0xAA));
    d.disco.Escrever(static_cast<int64_t>(s1) * 512, std::vector<uint8_t>(64 * 512, 0xAA));
    const TAPA_Header velhoAntes = d.disco.LerHeader(velho), mestreAntes = d.disco.LerHeader(0);

    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    hdd.CriarParticao("+NEW", 384 * MIB);
    EXPECT_TRUE(erros.Textos.empty());

    const int64_t pm = static_cast<int64_t>(m) * 512, ps = static_cast<int64_t>(s1) * 512;
    // Behind the main header: 8190 zero sectors, then the main-part sequence at sector 8192.
    auto zeros = d.disco.Ler(pm + 1024, 8190 * 512);
    EXPECT_TRUE(BytesIguais(zeros, std::vector<uint8_t>(8190 * 512, 0), pm + 1024));
    EXPECT_TRUE(BytesIguais(d.disco.Ler(pm + 8192 * 512, 320 * 512), SequenciaPrincipal(256 * MIB, 1), pm + 8192 * 512));
    // Read straight from the disk, independently of the sequence the fixture builds. The value at
    // 0x14 must be 1 in each of the first two sectors, and 1 is also the number of sub-partitions
    // here.
    EXPECT_EQ(L32LE(d.disco.Ler(pm + 8192 * 512 + 0x14, 4)), 1u);
    EXPECT_EQ(L32LE(d.disco.Ler(pm + 8193 * 512 + 0x14, 4)), 1u);
    // Sector 8512 is the first behind the sequence, 8192 + 320, and still has to hold the old
    // fill.
    EXPECT_EQ(d.disco.Ler(pm + 8512 * 512, 1)[0], 0xAA);
    // The 128 MiB sub-partition: header, 14 zero sectors, 03 00 ... at sector 16, three zero sectors.
    std::vector<uint8_t> sub(20 * 512, 0);
    auto hs = d.disco.LerHeader(s1);
    std::memcpy(sub.data(), &hs, 1024);
    sub[16 * 512] = 0x03;
    EXPECT_TRUE(BytesIguais(d.disco.Ler(ps, sub.size()), sub, ps));
    EXPECT_EQ(d.disco.Ler(ps + 20 * 512, 1)[0], 0xAA);
    EXPECT_EQ(static_cast<uint32_t>(hs.Tamanho), S128);

    // The old last header: Proximo and checksum only. The master: Anterior and checksum.
    const TAPA_Header velhoDepois = d.disco.LerHeader(velho), mestreDepois = d.disco.LerHeader(0);
    EXPECT_EQ(static_cast<uint32_t>(velhoDepois.Proximo), m);
    EXPECT_TRUE(ChecksumConfere(velhoDepois));
    // Compared with the next pair, this separates the two roles: the old last header gains only a
    // forward link, while the master only learns the new end of the chain.
    EXPECT_TRUE(IgualExceto(velhoDepois, velhoAntes, {0x000, 0x008}));
    EXPECT_EQ(static_cast<uint32_t>(mestreDepois.Anterior), s1);
    EXPECT_TRUE(ChecksumConfere(mestreDepois));
    EXPECT_TRUE(IgualExceto(mestreDepois, mestreAntes, {0x000, 0x00C}));

    // Nothing else is written, and the chain reaches the new headers only after they and
    // everything behind them are on the disk.
    const int64_t pv = static_cast<int64_t>(velho) * 512;
    // Each range runs from its first byte up to, but not including, its end: both new pieces as
    // far as they are filled, and 1024 bytes for each of the two old headers.
    EXPECT_FALSE(disp.EscreveuForaDe({{pm, pm + 8512 * 512}, {ps, ps + 20 * 512}, {pv, pv + 1024}, {0, 1024}}));
    // Guards the indices below. n is unsigned, so n - 2 with fewer than two writes would wrap to a
    // huge index instead of failing cleanly.
    ASSERT_GE(disp.Escritas.size(), 3u);
    const size_t n = disp.Escritas.size();
    EXPECT_EQ(disp.Escritas[n - 2].Pos, pv);
    EXPECT_EQ(disp.Escritas[n - 1].Pos, 0);
    // The old last header and the master both lie below pm, so a link written too early fails this
    // check. The bound is written as i + 2 < n to avoid subtracting from an unsigned count.
    for (size_t i = 0; i + 2 < n; ++i) EXPECT_GE(disp.Escritas[i].Pos, pm);
}

// The chain ends at step 8, where an 80 GB disk allows up to 2048 MiB but alignment stops at 1024
// MiB, exactly the request. The header therefore lists no sub-partitions and has no successor, and
// the master's Anterior names the main part itself.
TEST(Criar, SemSubparticoes) {
    // The chain ends at 1 GiB: 1024 MiB is one aligned piece.
    TDrive d(80'000'000'000LL);
    TCadeia c;
    c.Mestre(1048576).Particao("+OLD", 1048576);
    c.Gravar(d.disco);
    const uint32_t m = c.Fim();
    TRegistroErros erros;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    hdd.CriarParticao("ONE", 1024 * MIB);
    EXPECT_TRUE(erros.Textos.empty());
    const TAPA_Header h = d.disco.LerHeader(m);
    EXPECT_EQ(static_cast<uint32_t>(h.Tamanho), 2097152u);
    EXPECT_EQ(static_cast<uint32_t>(h.Proximo), 0u);
    EXPECT_EQ(static_cast<uint32_t>(h.NumSubs), 0u);
    // With no sub-partition to list, the second half of the header has to be zero throughout.
    EXPECT_TRUE(BytesIguais(std::span<const uint8_t>(h.Bytes()).subspan(0x200), std::vector<uint8_t>(512, 0)));
    EXPECT_TRUE(ChecksumConfere(h));
    EXPECT_EQ(static_cast<uint32_t>(d.disco.LerHeader(0).Anterior), m);
    // A 1 GiB main part: two bitmap zones, so the root inode lies one zone higher.
    const int64_t sb = static_cast<int64_t>(m) * 512 + 4 * MIB;
    EXPECT_TRUE(BytesIguais(d.disco.Ler(sb, 21 * 8192), SequenciaPrincipal(1024 * MIB, 0), sb));
    TPFS_SuperBlock s{};
    auto b = d.disco.Ler(sb, 512);
    std::memcpy(&s, b.data(), 512);
    // The sequence starts at zone 0x200, 4 MiB / 8192, so the root lies 19 zones into the 21
    // compared above.
    EXPECT_EQ(static_cast<uint32_t>(s.Raiz.Bloco), 0x213u);
    EXPECT_EQ(static_cast<uint32_t>(s.NumSubs), 0u);
}

// The stored name begins with one plus sign and is cut to 32 bytes. Forty letters become the plus
// and 31 letters, while a plus with 31 letters fits exactly and stays whole. A plus that is
// already there is not doubled.
TEST(Criar, RegraDoNome) {
    const std::string quarenta(40, 'x');
    struct Caso { std::string pedido, gravado; };
    const Caso casos[] = {{"abc", "+abc"}, {"+abc", "+abc"}, {quarenta, "+" + quarenta.substr(0, 31)},
                          {"+" + std::string(31, 'y'), "+" + std::string(31, 'y')}};
    for (const Caso& c : casos) {
        TDrive d(40'000'000'000LL);
        TCadeia().Mestre(S128).Gravar(d.disco);
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.Caminho()));
        hdd.CriarParticao(c.pedido, 128 * MIB);
        const TAPA_Header h = d.disco.LerHeader(S128);
        EXPECT_EQ(h.TextoNome(), c.gravado);
        // For "+abc" this looks at 0x014, inside the field. For the 32-byte names it looks at
        // 0x030, the byte after the field, which has to be zero as well.
        EXPECT_EQ(h.Bytes()[0x010 + c.gravado.size()], 0) << "zero byte behind the name";
    }
    // The empty text touches nothing, not even the old last header.
    TDrive d(40'000'000'000LL);
    TCadeia().Mestre(S128).Gravar(d.disco);
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    // Unlike the refusals tested further down, an empty name is dropped silently: no message and
    // no write.
    hdd.CriarParticao("", 128 * MIB);
    EXPECT_TRUE(disp.Escritas.empty());
    EXPECT_TRUE(erros.Textos.empty());
}

// In steps of 128 MiB the request is 80 steps from step 1: 1, 2 and 4 bring the start to step 8,
// nine pieces of 8 follow, and 1 remains. That is a main part and twelve sub-partitions.
TEST(Criar, DezGigabytesNumDiscoDe40GB) {
    TDrive d(40'000'000'000LL);
    TCadeia().Mestre(S128).Gravar(d.disco);
    TRegistroErros erros;
    {
        // The inner scope closes this THDD before the next one opens, so everything checked
        // afterwards has been read back from the disk.
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.Caminho()));
        hdd.CriarParticao("BIG", 10240 * MIB);
    }
    EXPECT_TRUE(erros.Textos.empty());
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    ASSERT_EQ(hdd.NumeroParticoes(), 1);
    TParticao* p = hdd.Particao(0);
    EXPECT_EQ(p->Nome, "+BIG");
    // Tamanho covers the main part alone. The 10 GiB are the matter of TamanhoTotal, checked after
    // mounting.
    EXPECT_EQ(p->Tamanho, 128 * MIB);
    ASSERT_EQ(p->NumSubs, 12);
    const int64_t esperado[] = {256, 512, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 128};
    uint32_t ultimo = 0;
    // The partition's own list is read from index 1 for the first sub-partition, while in the
    // on-disk header Subs[0] is the first. When the loop ends, ultimo holds the start of the last
    // piece, which the master has to name.
    for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(p->TamanhoSub(static_cast<uint8_t>(k)), esperado[k - 1] * MIB);
        ultimo = p->Subs[static_cast<size_t>(k)].Inicio;
        EXPECT_EQ(ultimo % static_cast<uint32_t>(p->Subs[static_cast<size_t>(k)].Tamanho), 0u) << k;
        const TAPA_Header s = d.disco.LerHeader(ultimo);
        EXPECT_TRUE(ChecksumConfere(s));
        EXPECT_EQ(static_cast<uint32_t>(s.Numero), static_cast<uint32_t>(k));
    }
    // Sub-partitions over 512 MiB keep every zone their bitmap fills out of use.
    const auto ocupadas = ZonasOcupadas(hdd, *p);
    // Includes n itself. For a sub-partition that gives zone 0 plus its bitmap zones: 1024 MiB
    // needs two bitmap zones, so zones 0, 1 and 2 are expected in use, and 256 MiB gives just 0
    // and 1.
    auto ate = [](uint32_t n) {
        std::set<uint32_t> r;
        for (uint32_t z = 0; z <= n; ++z) r.insert(z);
        return r;
    };
    EXPECT_EQ(ocupadas[0], ate(0x280));
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(ocupadas[static_cast<size_t>(k)],
                  ate(static_cast<uint32_t>(ZonasDoBitmap(ComprimentoBitmap(esperado[k - 1] * MIB)))))
            << k;
    EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{});
    EXPECT_EQ(static_cast<uint32_t>(d.disco.LerHeader(0).Anterior), ultimo);
    // It mounts with an empty root; every zone marked above counts as used.
    p->Montar();
    ASSERT_TRUE(p->Montada) << p->ErroMontagem;
    // An empty root already counts two entries, which is why the first file added in later tests
    // is found at Entrada(2).
    EXPECT_EQ(p->Raiz->NumeroEntradas(), 2);
    EXPECT_EQ(p->TamanhoTotal(), 10240 * MIB);
    // Free space has to agree with the zones marked as used over all thirteen pieces, at 8192
    // bytes each.
    int64_t usadas = 0;
    for (const auto& z : ocupadas) usadas += static_cast<int64_t>(z.size());
    EXPECT_EQ(p->EspacoLivre(), p->TamanhoTotal() - 8192 * usadas);
    // The disk's free space is rounded down to whole steps: 40 GB holds 298 of them, the master
    // takes 1 and the partition 80, which leaves 217.
    EXPECT_EQ(hdd.EspacoLivre(), ((40'000'000'000LL - 128 * MIB - 10240 * MIB) / (128 * MIB)) * 128 * MIB);
}

// The free space is the disk's length less that of the chain's pieces, in whole steps of 128 MiB.
// The first row has 298 - 9 = 289 steps. A damaged chain or an oversized length must give 0 or a
// clipped figure, not a negative or wrapped one.
TEST(Criar, EspacoLivreDoDisco) {
    const int64_t disco = 40'000'000'000LL;
    const uint32_t setoresDisco = static_cast<uint32_t>(disco / 512);
    struct Caso {
        const char* o;
        bool imagem;
        std::function<void(TImagem&)> cadeia;
        int64_t esperado;
    };
    const Caso casos[] = {
        {"a chain of 1152 MiB", false, [](TImagem& i) { TCadeia().Mestre(S128).Particao("+A", 2097152).Gravar(i); },
         38'788'923'392LL},
        {"the master header alone", false, [](TImagem& i) { TCadeia().Mestre(S128).Gravar(i); }, 297 * 128 * MIB},
        {"an image file, whose size counts as 0", true,
         [](TImagem& i) { TCadeia().Mestre(S128).Particao("+A", S128).Gravar(i); }, 0},
        {"a chain that loops back", false,
         [](TImagem& i) {
             // NovoHeader takes the name, start, length, next and previous. Here +A names its own
             // sector as the next one, so a walk without a loop check would not end.
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, S128, 0));
             GravarHeader(i, S128, NovoHeader("+A", S128, S128, S128, 0));
         },
         0},
        // Lengths past the disk's end take only the sectors the disk has.
        {"a partition whose length runs past the disk's end", false,
         [](TImagem& i) {
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, S128, S128));
             GravarHeader(i, S128, NovoHeader("+A", S128, 0xF0000000u, 0, 0));
         },
         0},
        {"a master header whose length runs past the disk's end", false,
         [](TImagem& i) { GravarHeader(i, 0, NovoHeader("__mbr", 0, 0xFFFFFFFFu, 0, 0)); }, 0},
        {"a far partition whose length runs past the disk's end", false,
         [](TImagem& i) {
             // Only the sectors up to the disk's end are charged to +A: 78,125,000 - 40,000,000 =
             // 38,125,000, plus 262,144 for the master. The remaining 39,737,856 sectors hold 151
             // whole steps.
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, 40'000'000, 40'000'000));
             GravarHeader(i, 40'000'000, NovoHeader("+A", 40'000'000, 0xF0000000u, 0, 0));
         },
         (disco - (int64_t{S128} + setoresDisco - 40'000'000) * 512) / (128 * MIB) * 128 * MIB},
        {"pieces that add up to more than the disk", false,
         [setoresDisco](TImagem& i) {
             // The two lengths fit the disk one by one but add up to almost twice its size, so it
             // is the sum that has to stop at the disk's length.
             GravarHeader(i, 0, NovoHeader("__mbr", 0, setoresDisco - 4, S128, S128));
             GravarHeader(i, S128, NovoHeader("+A", S128, setoresDisco - S128, 0, 0));
         },
         0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TDrive d(disco);
        TImagem img(2LL << 30);
        c.cadeia(c.imagem ? img : d.disco);
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(c.imagem ? img.Caminho() : d.Caminho()));
        EXPECT_EQ(hdd.EspacoLivre(), c.esperado);
    }
}

// A partition's caption: its size and free space count only what lies on the disk, and never
// go below zero.
TEST(Criar, LegendaDaParticaoDentroDoDisco) {
    const int64_t disco = 40'000'000'000LL;
    const uint32_t setoresDisco = static_cast<uint32_t>(disco / 512);
    struct Caso {
        const char* o;
        uint32_t inicio, tamanho; // the partition's header, in sectors
        bool pfs;
        int64_t total;
        const char* texto;
    };
    const Caso casos[] = {
        {"a length of 1920 GiB from sector 262144", S128, 0xF0000000u, false, disco - 128 * MIB, "37.1GB"},
        {"256 MiB whose second half lies past the disk's end", setoresDisco - S128, 2 * S128, true, 128 * MIB, "128MB"},
        {"a sound partition of 256 MiB", S128, 2 * S128, true, 256 * MIB, "256MB"},
    };
    // Fixes the separators for the length of the test, so that the expected "37.1GB" does not
    // depend on the machine's locale.
    TSeparadoresFixos sep(",", ".");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TDrive d(disco);
        GravarHeader(d.disco, 0, NovoHeader("__mbr", 0, S128, c.inicio, c.inicio));
        GravarHeader(d.disco, c.inicio, NovoHeader("+A", c.inicio, c.tamanho, 0, 0));
        TCadeia::TPeca peca;
        peca.Inicio = c.inicio;
        // Only rows marked pfs get a file system. In the other row Montar has to fail, yet the
        // size and the free space must still be answered.
        if (c.pfs) LancarPFS(d.disco, peca);
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.Caminho()));
        ASSERT_EQ(hdd.NumeroParticoes(), 1);
        TParticao* p = hdd.Particao(0);
        p->Montar();
        EXPECT_EQ(p->Montada, c.pfs) << p->ErroMontagem;
        EXPECT_EQ(p->TamanhoTotal(), c.total);
        EXPECT_EQ(p->TextoTamanhoTotal(), c.texto);
        // What is free: the zones that allocation would hand out, nothing past the disk's end.
        int64_t livres = 0;
        if (p->Montada) {
            std::vector<TPFS_BlockInfo> lista;
            p->Bitmaps[0]->ListarLivres(lista);
            for (const auto& b : lista) livres += static_cast<uint16_t>(b.Quantidade);
        }
        EXPECT_GE(p->EspacoLivre(), 0);
        EXPECT_LE(p->EspacoLivre(), c.total);
        EXPECT_EQ(p->EspacoLivre(), livres * 8192);
    }
}

// Each row is built to trip one rule, and the fragment in motivo shows which one answered. The
// reasons matter as much as the refusal, since several rows would be turned down by another rule
// if the checks ran differently.
TEST(Criar, PedidosRecusadosNaoGravamNada) {
    const uint32_t longe = 40'000'000; // sectors: about 20 GB into the disk
    struct Caso {
        const char* o;
        int64_t disco;  // 0: an image file
        std::function<void(TImagem&)> cadeia;
        int64_t pedido;
        const char* motivo;
    };
    auto soMestre = [](uint32_t setores) {
        return [setores](TImagem& i) { GravarHeader(i, 0, NovoHeader("__mbr", 0, setores, 0, 0)); };
    };
    const Caso casos[] = {
        {"image file", 0, soMestre(S128), 128 * MIB, "arquivo de imagem"},
        {"disk under 4 GiB", 4'294'967'295LL, soMestre(S128), 128 * MIB, "menos de 4 GB"},
        {"request of 0", 40'000'000'000LL, soMestre(S128), 0, "múltiplo de 128 MB"},
        {"negative request", 40'000'000'000LL, soMestre(S128), -128 * MIB, "múltiplo de 128 MB"},
        {"request of 100 MiB", 40'000'000'000LL, soMestre(S128), 100 * MIB, "múltiplo de 128 MB"},
        {"request of 128 MiB + 512", 40'000'000'000LL, soMestre(S128), 128 * MIB + 512, "múltiplo de 128 MB"},
        {"chain ending at sector 100,000", 40'000'000'000LL, soMestre(100000), 1024 * MIB, "termina no setor 100000,"},
        {"chain ending at 128 MiB + 3 sectors", 40'000'000'000LL,
         [](TImagem& i) {
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, S128, S128));
             GravarHeader(i, S128, NovoHeader("+A", S128, 3, 0, 0));
         },
         128 * MIB, "termina no setor 262147,"},
        {"last header of 0 sectors", 40'000'000'000LL, soMestre(0), 1024 * MIB, "ocupar 0 setor(es)"},
        {"last header of 1 sector ending at 128 MiB", 40'000'000'000LL,
         [](TImagem& i) {
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128 - 1, S128 - 1, S128 - 1));
             GravarHeader(i, S128 - 1, NovoHeader("+A", S128 - 1, 1, 0, 0));
         },
         128 * MIB, "ocupar 1 setor(es)"},
        {"last header's start disagrees", 40'000'000'000LL,
         [](TImagem& i) {
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, S128, S128));
             GravarHeader(i, S128, NovoHeader("+A", 5, S128, 0, 0));
         },
         128 * MIB, "diz começar no setor 5"},
        {"chain loops", 40'000'000'000LL,
         [](TImagem& i) {
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, S128, S128));
             GravarHeader(i, S128, NovoHeader("+A", S128, S128, 0, 0));
             // Replaces the header written just before at the same sector, so +A ends up pointing
             // to itself.
             GravarHeader(i, S128, NovoHeader("+A", S128, S128, S128, 0));
         },
         128 * MIB, "danificada"},
        {"chain points past the disk", 40'000'000'000LL,
         [](TImagem& i) {
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, S128, S128));
             GravarHeader(i, S128, NovoHeader("+A", S128, S128, 0xFFFFFF00u, 0));
         },
         128 * MIB, "danificada"},
        {"partition behind the last header", 40'000'000'000LL,
         [longe](TImagem& i) {
             // The chain runs master, +FAR, +NEAR, so its last header isn't the one farthest into
             // the disk. Space counted from the end of +NEAR would run into +FAR at sector
             // 40,000,000.
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, longe, S128));
             GravarHeader(i, longe, NovoHeader("+FAR", longe, S128, S128, 0));
             GravarHeader(i, S128, NovoHeader("+NEAR", S128, S128, 0, longe));
         },
         128 * MIB, "depois do último cabeçalho"},
        {"does not fit: 10 GiB on 6 GB", 6'000'000'000LL, soMestre(S128), 10240 * MIB,
         "não há espaço livre suficiente"},
        {"does not fit behind a gap that the free space counts", 40'000'000'000LL,
         [](TImagem& i) {
             // The last partition ends at 294 x 128 MiB, 539,987,968 bytes before the disk's end.
             const uint32_t a = 293 * S128;
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, a, a));
             GravarHeader(i, a, NovoHeader("+A", a, S128, 0, 0));
         },
         1024 * MIB, "restam 514 MB"},
        {"more than 64 pieces: 64 GiB less 128 MiB on a disk of 64 GiB", 64LL << 30, soMestre(S128),
         (64LL << 30) - 128 * MIB, "mais de 64 partes"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        // Only one of the two is built per row, and disco points into it. Both are declared before
        // hdd, so the backing file outlives the open THDD.
        std::unique_ptr<TDrive> drive;
        std::unique_ptr<TImagem> imagem;
        TImagem* disco;
        std::string caminho;
        if (c.disco == 0) {
            imagem = std::make_unique<TImagem>(8LL << 30);
            disco = imagem.get();
            caminho = imagem->Caminho();
        } else {
            drive = std::make_unique<TDrive>(c.disco);
            disco = &drive->disco;
            caminho = drive->Caminho();
        }
        c.cadeia(*disco);
        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(caminho));
        erros.Textos.clear(); // a chain past the disk's end has said so on opening
        hdd.CriarParticao("NEW", c.pedido);
        ASSERT_EQ(erros.Textos.size(), 1u);
        // rfind with position 0 tests for a prefix. The message names +NEW although "NEW" was
        // requested, so the plus sign is already in place when the refusal is worded.
        EXPECT_EQ(erros.Textos[0].rfind("A partição +NEW não foi criada: ", 0), 0u) << erros.Textos[0];
        EXPECT_NE(erros.Textos[0].find(c.motivo), std::string::npos) << erros.Textos[0];
        EXPECT_TRUE(disp.Escritas.empty());
    }
}

// The two edges of creation, each met exactly and missed by one step of 128 MiB: the room
// behind the chain (as the free space counts it, and as the disk's end leaves it) and the last
// sector that a header can address.
TEST(Criar, LimitesDoEspacoEDoEnderecamento) {
    const int64_t disco40 = 40'000'000'000LL;
    const int64_t discoGrande = (int64_t{1} << 41) + (int64_t{1} << 30); // 2 TiB + 1 GiB
    // Two steps short of sector 2^32, which leaves exactly 256 MiB addressable. The disk goes on
    // for another 1 GiB, so in these rows the room isn't what runs out.
    const uint32_t quase2TB = static_cast<uint32_t>((int64_t{1} << 32) - 2 * S128);
    struct Caso {
        const char* o;
        int64_t disco;
        uint32_t mestre, inicioA, tamanhoA; // sectors
        int64_t pedidoMiB;
        const char* motivo; // nullptr: created
    };
    // Pieces that overlap (a master header whose length runs over the next header) count twice
    // in the free space: 7 steps lie behind the chain, the free space counts 6.
    const uint32_t sobreposta = 290 * S128;
    // A gap before the last partition counts as free space, but 4 steps lie behind the chain.
    const uint32_t distante = 293 * S128;
    const Caso casos[] = {
        {"the free space, met", disco40, 2 * S128, S128, sobreposta, 768, nullptr},
        {"the free space, one step over", disco40, 2 * S128, S128, sobreposta, 896,
         "não há espaço livre suficiente"},
        {"the disk's end, met", disco40, S128, distante, S128, 512, nullptr},
        {"the disk's end, one step over", disco40, S128, distante, S128, 640, "restam 514 MB"},
        {"sector 2^32, met", discoGrande, S128, S128, quase2TB - S128, 256, nullptr},
        {"sector 2^32, one step over", discoGrande, S128, S128, quase2TB - S128, 384, "limite de 2 TB"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TDrive d(c.disco);
        GravarHeader(d.disco, 0, NovoHeader("__mbr", 0, c.mestre, c.inicioA, c.inicioA));
        GravarHeader(d.disco, c.inicioA, NovoHeader("+A", c.inicioA, c.tamanhoA, 0, 0));
        // Kept in 64 bits because the end computed from it reaches 2^32 in the sector-limit row,
        // one more than a uint32_t can hold.
        const int64_t inicio = int64_t{c.inicioA} + c.tamanhoA;
        TRegistroErros erros;
        TDispositivoTeste disp;
        {
            THDD hdd;
            ASSERT_TRUE(hdd.Abrir(d.Caminho()));
            hdd.CriarParticao("NEW", c.pedidoMiB * MIB);
        }
        if (c.motivo) {
            ASSERT_EQ(erros.Textos.size(), 1u);
            EXPECT_NE(erros.Textos[0].find(c.motivo), std::string::npos) << erros.Textos[0];
            EXPECT_TRUE(disp.Escritas.empty());
            continue;
        }
        EXPECT_TRUE(erros.Textos.empty()) << erros.Textos[0];
        // Nothing written past the room, and the new pieces fill it to its end.
        const int64_t fim = inicio + c.pedidoMiB * MIB / 512;
        // Allows writes to the master's header, to +A's header, which was the last one, and to the
        // room that was asked for. A piece running past fim would show up here.
        EXPECT_FALSE(disp.EscreveuForaDe({{0, 1024}, {int64_t{c.inicioA} * 512, int64_t{c.inicioA} * 512 + 1024},
                                          {inicio * 512, fim * 512}}));
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.Caminho()));
        ASSERT_EQ(hdd.NumeroParticoes(), 2);
        TParticao* p = hdd.Particao(1);
        EXPECT_EQ(p->Nome, "+NEW");
        EXPECT_EQ(p->Posicao, inicio * 512);
        EXPECT_EQ(p->TamanhoTotal(), c.pedidoMiB * MIB);
        const TAPA_Sub& ultima = p->Subs[p->NumSubs];
        // The sector-limit row yields a single piece of 256 MiB, so there the end comes from the
        // main part. The other rows end in a sub-partition. The sum is widened first, since 2^32
        // would wrap to 0 in 32 bits.
        EXPECT_EQ(p->NumSubs == 0 ? inicio + p->Tamanho / 512 : int64_t{ultima.Inicio} + ultima.Tamanho, fim);
    }
}

// Creation has to flush the new pieces before it links them. When that flush fails the old chain
// must still be the whole truth, so the unlinked pieces are simply free space.
TEST(Criar, FalhaAntesDaLigacaoDeixaCadeiaIntacta) {
    TDrive d(40'000'000'000LL);
    TCadeia().Mestre(S128).Gravar(d.disco);
    const TAPA_Header antes = d.disco.LerHeader(0);
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    // Set after Abrir, so that opening is unaffected and the failure falls within the creation.
    disp.FalharDescarga = true;
    hdd.CriarParticao("NEW", 1024 * MIB);
    ASSERT_EQ(erros.Textos.size(), 1u);
    EXPECT_EQ(erros.Textos[0].rfind("Falha ao gravar a partição +NEW: Input/output error", 0), 0u) << erros.Textos[0];
    // The new pieces were sent, but the chain was never pointed at them.
    EXPECT_EQ(disp.BytesEscritosEntre(0, 1024), 0);
    EXPECT_TRUE(BytesIguais(d.disco.LerHeader(0).Bytes(), antes.Bytes()));
}

// Carries a large partition through actual use: a file in the main part, a second one pushed into
// a sub-partition, and both read back after reopening.
TEST(Criar, DezGigabytesMontadaCheiaESolida) {
    TDrive d(40'000'000'000LL);
    TCadeia().Mestre(S128).Gravar(d.disco);
    TRegistroErros erros;
    {
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.Caminho()));
        hdd.CriarParticao("BIG", 10240 * MIB);
    }
    TPastaTemp pc;
    const auto a = BytesAleatorios(300000, 1), b = BytesAleatorios(100000, 2);
    EscreverArquivoPC(pc.Arquivo("a.bin"), a);
    EscreverArquivoPC(pc.Arquivo("b.bin"), b);
    {
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.Caminho()));
        TParticao* p = hdd.Particao(0);
        p->Montar();
        ASSERT_TRUE(p->Montada) << p->ErroMontagem;
        EXPECT_EQ(p->TamanhoTotal(), 10240 * MIB);
        ASSERT_TRUE(p->Raiz->AdicionarArquivo(pc.Arquivo("a.bin"), nullptr));
        // With the main part and the first two sub-partitions full, the next file goes to
        // sub-partition 3 (1024 MiB), whose bitmap fills its zones 1 and 2.
        for (uint8_t s = 0; s <= 2; ++s) {
            const int64_t l = p->Bitmaps[s]->Comprimento();
            d.disco.Escrever(p->PosicaoBloco(p->Bitmaps[s]->Bloco, s), std::vector<uint8_t>(static_cast<size_t>(l), 0xFF));
        }
        ASSERT_TRUE(p->Raiz->AdicionarArquivo(pc.Arquivo("b.bin"), nullptr));
    }
    EXPECT_TRUE(erros.Textos.empty());
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    TParticao* p = hdd.Particao(0);
    p->Montar();
    ASSERT_TRUE(p->Montada) << p->ErroMontagem;
    // Two entries of the empty root plus the two files, which follow in the order they were added.
    ASSERT_EQ(p->Raiz->NumeroEntradas(), 4);
    TEntrada* ea = p->Raiz->Entrada(2);
    TEntrada* eb = p->Raiz->Entrada(3);
    EXPECT_EQ(ea->Nome, "a.bin");
    EXPECT_EQ(ea->Sub, 0);
    EXPECT_EQ(eb->Nome, "b.bin");
    EXPECT_EQ(eb->Sub, 3);
    // Zone 0 and the two bitmap zones of sub-partition 3 are taken, so zone 3 is the first that
    // can hold the new file's inode.
    EXPECT_EQ(eb->Inode, 3u);
    std::vector<uint8_t> la, lb;
    ea->LerConteudo(la);
    eb->LerConteudo(lb);
    EXPECT_EQ(la, a);
    EXPECT_EQ(lb, b);
    // An empty list is expected although bitmaps 0 to 2 are marked full with nothing stored in
    // most of those zones. The check accepts zones that are marked used without an owner.
    EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{});
}

// What other tools check of every header: its start is a multiple of its length, and its
// length is 128 MiB x 2^k. Creations one after another keep every header so, and each new
// partition takes a file and gives it back.
TEST(Criar, CriacoesSucessivasDeixamTodaACadeiaAlinhada) {
    TPastaTemp pc;
    const auto dados = BytesAleatorios(200000, 7);
    EscreverArquivoPC(pc.Arquivo("f.bin"), dados);
    for (int64_t disco : {40'000'000'000LL, 80'000'000'000LL}) {
        TDrive d(disco);
        TCadeia().Mestre(S128).Gravar(d.disco);
        const int64_t pedidos[] = {128, 384, 1536, 2048, 10240};
        for (size_t i = 0; i < std::size(pedidos); ++i) {
            SCOPED_TRACE(std::to_string(disco) + " " + std::to_string(pedidos[i]) + " MiB");
            TRegistroErros erros;
            {
                THDD hdd;
                ASSERT_TRUE(hdd.Abrir(d.Caminho()));
                hdd.CriarParticao("P" + std::to_string(i), pedidos[i] * MIB);
            }
            ASSERT_TRUE(erros.Textos.empty()) << erros.Textos[0];
            // A second THDD, opened after the creating one is closed, so the chain below is the
            // one on the disk.
            THDD hdd;
            ASSERT_TRUE(hdd.Abrir(d.Caminho()));
            TPasseioCadeia passeio(hdd);
            TAPA_Header h{};
            ASSERT_TRUE(passeio.Primeiro(h));
            int cabecalhos = 0;
            // Primeiro has already filled h, so the body runs for the master before Proximo is
            // asked for more. The master passes the same rules, as its start of 0 is a multiple of
            // its length.
            do {
                const uint32_t inicio = h.Inicio, tamanho = h.Tamanho;
                EXPECT_EQ(static_cast<int64_t>(inicio) * 512, passeio.Posicao());
                EXPECT_EQ(tamanho % S128, 0u) << inicio;
                EXPECT_TRUE(std::has_single_bit(tamanho / S128)) << inicio << " " << tamanho;
                EXPECT_EQ(inicio % tamanho, 0u) << inicio << " " << tamanho;
                ++cabecalhos;
            } while (passeio.Proximo(h));
            // Proximo returning false may mean a finished chain or a broken one, and this tells
            // them apart.
            EXPECT_FALSE(passeio.Interrompido());
            // The walk met every header: the master's and each partition's pieces.
            ASSERT_EQ(hdd.NumeroParticoes(), static_cast<int32_t>(i + 1));
            // Starts at 1 for the master. After the second request that makes 1 + 1 + 2 = 4
            // headers: the master, the piece of P0 and the two of P1.
            int pecas = 1;
            for (int32_t k = 0; k < hdd.NumeroParticoes(); ++k) pecas += 1 + hdd.Particao(k)->NumSubs;
            EXPECT_EQ(cabecalhos, pecas);
            TParticao* p = hdd.Particao(static_cast<int32_t>(i));
            EXPECT_EQ(p->TamanhoTotal(), pedidos[i] * MIB);
            p->Montar();
            ASSERT_TRUE(p->Montada) << p->ErroMontagem;
            ASSERT_TRUE(p->Raiz->AdicionarArquivo(pc.Arquivo("f.bin"), nullptr));
            ASSERT_EQ(p->Raiz->NumeroEntradas(), 3);
            std::vector<uint8_t> lido;
            EXPECT_TRUE(p->Raiz->Entrada(2)->LerConteudo(lido));
            EXPECT_EQ(lido, dados);
            EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{});
        }
    }
}

// A new partition never takes a name of the chain, as the header's field would hold it.
TEST(Criar, NomeJaUsadoNaoGravaNada) {
    const std::string longo = "+" + std::string(31, 'L');
    const std::string motivo = " não foi criada: já existe uma partição com esse nome. Nada foi gravado no disco.";
    struct Caso {
        const char* o;
        std::string nome;
        std::string erro; // empty: created
    };
    const std::vector<Caso> casos = {
        {"a partition's name without its +", "DATA", "A partição +DATA" + motivo},
        {"a partition's name with its +", "+DATA", "A partição +DATA" + motivo},
        {"a name that meets another once cut to 32 bytes", longo + "MORE", "A partição " + longo + motivo},
        {"bytes differ in case only", "data", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TDrive drive(40'000'000'000LL);
        GravarHeader(drive.disco, 0, NovoHeader("__mbr", 0, S128, S128, 2 * S128));
        GravarHeader(drive.disco, S128, NovoHeader("+DATA", S128, S128, 2 * S128, 0));
        GravarHeader(drive.disco, 2 * S128, NovoHeader(longo, 2 * S128, S128, 0, S128));
        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(drive.Caminho()));
        hdd.CriarParticao(c.nome, 128 * MIB);
        // The whole message is compared, not just a fragment, and a created partition must leave
        // the list empty.
        EXPECT_EQ(erros.Textos, c.erro.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.erro});
        EXPECT_EQ(disp.Escritas.empty(), !c.erro.empty());
        // Closes the drive before ParticoesListadas looks at the same path, so the count reflects
        // what is on the disk: the two partitions laid down above, plus one if the name was
        // accepted.
        hdd.Fechar();
        EXPECT_EQ(ParticoesListadas(drive.Caminho()).size(), c.erro.empty() ? 3u : 2u);
    }
}
