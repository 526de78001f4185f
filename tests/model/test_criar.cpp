// Partition creation: the size rule, the split, the headers, the bytes behind them, the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "Fixtures.h"
#include "Formatacao.h"
#include "Hex.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

constexpr int64_t MIB = 1 << 20;
constexpr uint32_t S128 = SETORES_128MIB;

std::vector<int64_t> EmMiB(const std::vector<int64_t>& setores) {
    std::vector<int64_t> v;
    for (int64_t s : setores) v.push_back(s * 512 / MIB);
    return v;
}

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

uint32_t L32LE(const std::vector<uint8_t>& v) {
    return static_cast<uint32_t>(v[0]) | (static_cast<uint32_t>(v[1]) << 8) | (static_cast<uint32_t>(v[2]) << 16) |
           (static_cast<uint32_t>(v[3]) << 24);
}

bool ChecksumConfere(const TAPA_Header& h) { return static_cast<uint32_t>(h.Checksum) == SomaRegistro1024(h.Bytes()); }

// A raw drive of `bytes` standing in a sparse file, with the chain the test lays on it.
struct TDrive {
    explicit TDrive(int64_t bytes) : disco(drives.Adicionar(0, bytes), bytes) {}
    std::string Caminho() const { return drives.Caminho(0); }
    TPastaDrives drives;
    TImagem disco;
};

// Every byte of a header but the listed u32 fields.
bool IgualExceto(const TAPA_Header& a, const TAPA_Header& b, std::initializer_list<size_t> campos) {
    for (size_t i = 0; i < 1024; ++i) {
        bool fora = true;
        for (size_t c : campos)
            if (i >= c && i < c + 4) fora = false;
        if (fora && a.Bytes()[i] != b.Bytes()[i]) return false;
    }
    return true;
}

} // namespace

TEST(Criar, TetoDoDiscoETamanhoMaximo) {
    struct Caso { int64_t disco; int64_t ultimo, anterior; int64_t esperado; };
    const Caso casos[] = {
        // The cap alone: a thirty-second of the disk in 128 MiB steps.
        {40'000'000'000LL, 1 << 30, 1, 1'207'959'552LL},
        {80'000'000'000LL, 1 << 30, 1, 2'415'919'104LL},
        {6'000'000'000LL, 1 << 30, 1, 134'217'728LL},
        {4'294'967'295LL, 1 << 30, 1, 0},
        {0, 1 << 30, 1, 0}, // an image file
        // Equal lengths double; a shorter piece than its predecessor keeps its size.
        {40'000'000'000LL, 262144, 262144, 268'435'456LL},
        {40'000'000'000LL, 262144, 2097152, 134'217'728LL},
        {40'000'000'000LL, 2097152, 1048576, 1'207'959'552LL},
    };
    for (const Caso& c : casos) {
        THDD hdd;
        hdd.Tamanho = c.disco;
        EXPECT_EQ(hdd.CalculaTamanhoMaximo(c.ultimo, c.anterior), c.esperado) << c.disco << " " << c.ultimo;
    }
}

TEST(Criar, DivisaoEmPecas) {
    struct Caso { int64_t disco; int64_t ultimo, anterior; int64_t pedidoMiB; std::vector<int64_t> pecasMiB; };
    const std::vector<int64_t> sessentaEQuatro(64, 128);
    const Caso casos[] = {
        {40'000'000'000LL, S128, S128, 1024, {256, 512, 256}},
        {40'000'000'000LL, S128, S128, 10240, {256, 512, 1024, 1152, 1152, 1152, 1152, 1152, 1152, 1152, 256, 128}},
        {80'000'000'000LL, 2097152, 1048576, 1024, {1024}},
        {80'000'000'000LL, 2097152, 1048576, 384, {256, 128}},
        {80'000'000'000LL, 2097152, 1048576, 1536, {1408, 128}},
        {80'000'000'000LL, 2097152, 1048576, 2048, {1920, 128}},
        {80'000'000'000LL, 2097152, 1048576, 10240, {2048, 2304, 2304, 2304, 1152, 128}},
        {80'000'000'000LL, S128, 2097152, 10240, {128, 256, 512, 1024, 2048, 2304, 2304, 1536, 128}},
        // 64 pieces at most: the last 2 GiB are not split off.
        {6'000'000'000LL, S128, S128, 10240, sessentaEQuatro},
    };
    for (const Caso& c : casos) {
        THDD hdd;
        hdd.Tamanho = c.disco;
        int64_t maximo = hdd.CalculaTamanhoMaximo(c.ultimo, c.anterior);
        EXPECT_EQ(EmMiB(hdd.DividirTamanho(c.pedidoMiB * MIB, maximo, c.ultimo)), c.pecasMiB)
            << c.disco << " " << c.pedidoMiB;
    }
}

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
    // The chain ends at the sub-partition header (256 MiB, longer than the main part before
    // it): the next piece may be twice its size.
    EXPECT_EQ(static_cast<uint32_t>(ultimo.Inicio), c.Pecas[0].InicioSubs[0]);
    EXPECT_EQ(maximo, 512 * MIB);
}

TEST(Criar, CabecalhosDeUmaCriacao) {
    TDrive d(40'000'000'000LL);
    TCadeia c;
    c.Mestre(S128);
    c.Gravar(d.disco);
    const TAPA_Header mestreAntes = d.disco.LerHeader(0);
    TRegistroErros erros;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    const std::time_t antes = std::time(nullptr);
    hdd.CriarParticao("abc", 1024 * MIB);
    const std::time_t depois = std::time(nullptr);
    EXPECT_TRUE(erros.Textos.empty());

    // Main part 256 MiB at sector 262144, sub-partitions of 512 and 256 MiB behind it.
    const uint32_t m = 262144, s1 = m + 524288, s2 = s1 + 1048576;
    const TAPA_Header h = d.disco.LerHeader(m);
    TAPA_Header esperado{};
    esperado.Magica = MAGICA_APA;
    esperado.Proximo = s1;
    esperado.Anterior = 0;
    std::memcpy(esperado.Nome, "+abc", 4);
    esperado.Inicio = m;
    esperado.Tamanho = 524288;
    esperado.Tipo = 0x0100;
    esperado.NumSubs = 2;
    esperado.Criacao = h.Criacao;
    esperado.Constante = 0x0201;
    esperado.Subs[0].Inicio = s1;
    esperado.Subs[0].Tamanho = 1048576;
    esperado.Subs[1].Inicio = s2;
    esperado.Subs[1].Tamanho = 524288;
    ChecksumAPA(esperado);
    EXPECT_TRUE(BytesIguais(h.Bytes(), esperado.Bytes(), static_cast<int64_t>(m) * 512));

    struct Sub { uint32_t inicio, tamanho, proximo, anterior, numero; };
    for (Sub s : {Sub{s1, 1048576, s2, m, 1}, Sub{s2, 524288, 0, s1, 2}}) {
        TAPA_Header e{};
        e.Magica = MAGICA_APA;
        e.Proximo = s.proximo;
        e.Anterior = s.anterior;
        e.Inicio = s.inicio;
        e.Tamanho = s.tamanho;
        e.Tipo = 0x0100;
        e.Flags = 1;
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
    EXPECT_EQ(static_cast<uint32_t>(mestre.Anterior), s2);
    EXPECT_TRUE(ChecksumConfere(mestre));
    EXPECT_TRUE(IgualExceto(mestre, mestreAntes, {0x000, 0x008, 0x00C}));
}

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
    EXPECT_EQ(L32LE(d.disco.Ler(pm + 8192 * 512 + 0x14, 4)), 1u);
    EXPECT_EQ(L32LE(d.disco.Ler(pm + 8193 * 512 + 0x14, 4)), 1u);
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
    EXPECT_TRUE(IgualExceto(velhoDepois, velhoAntes, {0x000, 0x008}));
    EXPECT_EQ(static_cast<uint32_t>(mestreDepois.Anterior), s1);
    EXPECT_TRUE(ChecksumConfere(mestreDepois));
    EXPECT_TRUE(IgualExceto(mestreDepois, mestreAntes, {0x000, 0x00C}));

    // Nothing else is written, and the chain reaches the new headers only after they and
    // everything behind them are on the disk.
    const int64_t pv = static_cast<int64_t>(velho) * 512;
    EXPECT_FALSE(disp.EscreveuForaDe({{pm, pm + 8512 * 512}, {ps, ps + 20 * 512}, {pv, pv + 1024}, {0, 1024}}));
    ASSERT_GE(disp.Escritas.size(), 3u);
    const size_t n = disp.Escritas.size();
    EXPECT_EQ(disp.Escritas[n - 2].Pos, pv);
    EXPECT_EQ(disp.Escritas[n - 1].Pos, 0);
    for (size_t i = 0; i + 2 < n; ++i) EXPECT_GE(disp.Escritas[i].Pos, pm);
}

TEST(Criar, SemSubparticoes) {
    TDrive d(80'000'000'000LL);
    TCadeia c;
    c.Mestre(1048576).Particao("+OLD", 2097152);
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
    EXPECT_TRUE(BytesIguais(std::span<const uint8_t>(h.Bytes()).subspan(0x200), std::vector<uint8_t>(512, 0)));
    EXPECT_TRUE(ChecksumConfere(h));
    EXPECT_EQ(static_cast<uint32_t>(d.disco.LerHeader(0).Anterior), m);
    // A 1 GiB main part: two bitmap zones, so the root inode lies one zone higher.
    const int64_t sb = static_cast<int64_t>(m) * 512 + 4 * MIB;
    EXPECT_TRUE(BytesIguais(d.disco.Ler(sb, 21 * 8192), SequenciaPrincipal(1024 * MIB, 0), sb));
    TPFS_SuperBlock s{};
    auto b = d.disco.Ler(sb, 512);
    std::memcpy(&s, b.data(), 512);
    EXPECT_EQ(static_cast<uint32_t>(s.Raiz.Bloco), 0x213u);
    EXPECT_EQ(static_cast<uint32_t>(s.NumSubs), 0u);
}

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
        EXPECT_EQ(h.Bytes()[0x010 + c.gravado.size()], 0) << "zero byte behind the name";
    }
    // The empty text touches nothing, not even the old last header.
    TDrive d(40'000'000'000LL);
    TCadeia().Mestre(S128).Gravar(d.disco);
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    hdd.CriarParticao("", 128 * MIB);
    EXPECT_TRUE(disp.Escritas.empty());
    EXPECT_TRUE(erros.Textos.empty());
}

TEST(Criar, DezGigabytesNumDiscoDe40GB) {
    TDrive d(40'000'000'000LL);
    TCadeia().Mestre(S128).Gravar(d.disco);
    TRegistroErros erros;
    {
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
    EXPECT_EQ(p->Tamanho, 256 * MIB);
    ASSERT_EQ(p->NumSubs, 11);
    const int64_t esperado[] = {512, 1024, 1152, 1152, 1152, 1152, 1152, 1152, 1152, 256, 128};
    uint32_t ultimo = 0;
    for (int k = 1; k <= 11; ++k) {
        EXPECT_EQ(p->TamanhoSub(static_cast<uint8_t>(k)), esperado[k - 1] * MIB);
        ultimo = p->Subs[static_cast<size_t>(k)].Inicio;
        const TAPA_Header s = d.disco.LerHeader(ultimo);
        EXPECT_TRUE(ChecksumConfere(s));
        EXPECT_EQ(static_cast<uint32_t>(s.Numero), static_cast<uint32_t>(k));
    }
    // Sub-partitions over 512 MiB keep every zone their bitmap fills out of use.
    const auto ocupadas = ZonasOcupadas(hdd, *p);
    auto ate = [](uint32_t n) {
        std::set<uint32_t> r;
        for (uint32_t z = 0; z <= n; ++z) r.insert(z);
        return r;
    };
    EXPECT_EQ(ocupadas[0], ate(0x280));
    for (int k = 1; k <= 11; ++k)
        EXPECT_EQ(ocupadas[static_cast<size_t>(k)],
                  ate(static_cast<uint32_t>(ZonasDoBitmap(ComprimentoBitmap(esperado[k - 1] * MIB)))))
            << k;
    EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{});
    EXPECT_EQ(static_cast<uint32_t>(d.disco.LerHeader(0).Anterior), ultimo);
    // It mounts with an empty root; every zone marked above counts as used.
    p->Montar();
    ASSERT_TRUE(p->Montada) << p->ErroMontagem;
    EXPECT_EQ(p->Raiz->NumeroEntradas(), 2);
    EXPECT_EQ(p->TamanhoTotal(), 10240 * MIB);
    int64_t usadas = 0;
    for (const auto& z : ocupadas) usadas += static_cast<int64_t>(z.size());
    EXPECT_EQ(p->EspacoLivre(), p->TamanhoTotal() - 8192 * usadas);
    EXPECT_EQ(hdd.EspacoLivre(), ((40'000'000'000LL - 128 * MIB - 10240 * MIB) / (128 * MIB)) * 128 * MIB);
}

TEST(Criar, EspacoLivreDoDisco) {
    {
        TDrive d(40'000'000'000LL);
        TCadeia c;
        c.Mestre(S128).Particao("+A", 2097152); // 2,359,296 sectors in all
        c.Gravar(d.disco);
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.Caminho()));
        EXPECT_EQ(hdd.EspacoLivre(), 38'788'923'392LL);
    }
    {
        TImagem img(2LL << 30);
        TCadeia c;
        c.Mestre(S128).Particao("+A", S128);
        c.Gravar(img);
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(img.Caminho()));
        EXPECT_LE(hdd.EspacoLivre(), 0);
    }
    {
        // A chain that loops back has no end to measure from.
        TDrive d(40'000'000'000LL);
        GravarHeader(d.disco, 0, NovoHeader("__mbr", 0, S128, S128, 0));
        GravarHeader(d.disco, S128, NovoHeader("+A", S128, S128, 0, 0));
        GravarHeader(d.disco, S128, NovoHeader("+A", S128, S128, S128, 0));
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(d.Caminho()));
        EXPECT_EQ(hdd.EspacoLivre(), 0);
    }
}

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
        {"last header of 100,000 sectors", 40'000'000'000LL, soMestre(100000), 1024 * MIB, "100000 setores"},
        {"last header of 0 sectors", 40'000'000'000LL, soMestre(0), 1024 * MIB, "0 setores"},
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
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, longe, S128));
             GravarHeader(i, longe, NovoHeader("+FAR", longe, S128, S128, 0));
             GravarHeader(i, S128, NovoHeader("+NEAR", S128, S128, 0, longe));
         },
         128 * MIB, "depois do último cabeçalho"},
        {"does not fit: 64 pieces of 128 MiB on 6 GB", 6'000'000'000LL, soMestre(S128), 10240 * MIB,
         "não há espaço livre suficiente"},
        {"does not fit behind a gap that the free space counts", 40'000'000'000LL,
         [](TImagem& i) {
             // The last partition ends 512 MiB before the disk's end.
             const uint32_t fim = static_cast<uint32_t>(40'000'000'000LL / 512);
             const uint32_t a = fim - 1048576 - S128;
             GravarHeader(i, 0, NovoHeader("__mbr", 0, S128, a, a));
             GravarHeader(i, a, NovoHeader("+A", a, S128, 0, 0));
         },
         1024 * MIB, "restam 512 MB"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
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
        hdd.CriarParticao("NEW", c.pedido);
        ASSERT_EQ(erros.Textos.size(), 1u);
        EXPECT_EQ(erros.Textos[0].rfind("A partição +NEW não foi criada: ", 0), 0u) << erros.Textos[0];
        EXPECT_NE(erros.Textos[0].find(c.motivo), std::string::npos) << erros.Textos[0];
        EXPECT_TRUE(disp.Escritas.empty());
    }
}

TEST(Criar, FalhaAntesDaLigacaoDeixaCadeiaIntacta) {
    TDrive d(40'000'000'000LL);
    TCadeia().Mestre(S128).Gravar(d.disco);
    const TAPA_Header antes = d.disco.LerHeader(0);
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(d.Caminho()));
    disp.FalharDescarga = true;
    hdd.CriarParticao("NEW", 1024 * MIB);
    ASSERT_EQ(erros.Textos.size(), 1u);
    EXPECT_EQ(erros.Textos[0].rfind("Falha ao gravar a partição +NEW: Input/output error", 0), 0u) << erros.Textos[0];
    // The new pieces were sent, but the chain was never pointed at them.
    EXPECT_EQ(disp.BytesEscritosEntre(0, 1024), 0);
    EXPECT_TRUE(BytesIguais(d.disco.LerHeader(0).Bytes(), antes.Bytes()));
}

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
        // sub-partition 3 (1152 MiB), whose bitmap fills its zones 1 to 3.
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
    ASSERT_EQ(p->Raiz->NumeroEntradas(), 4);
    TEntrada* ea = p->Raiz->Entrada(2);
    TEntrada* eb = p->Raiz->Entrada(3);
    EXPECT_EQ(ea->Nome, "a.bin");
    EXPECT_EQ(ea->Sub, 0);
    EXPECT_EQ(eb->Nome, "b.bin");
    EXPECT_EQ(eb->Sub, 3);
    EXPECT_EQ(eb->Inode, 4u);
    std::vector<uint8_t> la, lb;
    ea->LerConteudo(la);
    eb->LerConteudo(lb);
    EXPECT_EQ(la, a);
    EXPECT_EQ(lb, b);
    EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{});
}
