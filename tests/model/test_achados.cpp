// Damaged disks that the fuzz harnesses found mishandled, each the smallest fixture that shows
// what went wrong, with the sound behaviour the model has now.
#include <gtest/gtest.h>

#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

constexpr int64_t MIB = 1 << 20;
constexpr uint32_t S128 = SETORES_128MIB;

} // namespace

// A partition whose table names a sub-partition that the chain never walks to (no header of
// its own): the model mounts and writes that sub-partition all the same, so creation must not
// put a new partition over it. One that begins past the disk's end holds nothing and is no
// obstacle.
TEST(Achados, CriacaoNaoCobreSubparticaoQueSoATabelaNomeia) {
    struct Caso {
        const char* o;
        uint32_t inicioSub;
        bool recusa;
    };
    const int64_t disco = 40'000'000'000LL;
    const Caso casos[] = {
        {"sub-partition right behind the chain", 2 * S128, true},
        {"sub-partition far behind the chain", 100 * S128, true},
        {"sub-partition past the disk's end", static_cast<uint32_t>(disco / 512) + S128, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TPastaDrives drives;
        TImagem img(drives.Adicionar(0, disco), disco);
        GravarHeader(img, 0, NovoHeader("__mbr", 0, S128, S128, S128));
        TAPA_Header a = NovoHeader("+A", S128, S128, 0, 0);
        a.NumSubs = 1;
        a.Subs[0].Inicio = c.inicioSub;
        a.Subs[0].Tamanho = S128;
        GravarHeader(img, S128, a);

        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(drives.Caminho(0)));
        hdd.CriarParticao("NEW", 128 * MIB);
        const int64_t sub = static_cast<int64_t>(c.inicioSub) * 512;
        EXPECT_EQ(disp.BytesEscritosEntre(sub, sub + 128 * MIB), 0);
        if (c.recusa) {
            ASSERT_EQ(erros.Textos.size(), 1u);
            EXPECT_NE(erros.Textos[0].find("depois do último cabeçalho"), std::string::npos) << erros.Textos[0];
            EXPECT_TRUE(disp.Escritas.empty());
        } else {
            EXPECT_TRUE(erros.Textos.empty());
            EXPECT_EQ(img.LerHeader(S128).Proximo, 2 * S128);
        }
    }
}

// A partition whose recorded length, or whose sub-partition table, runs over the header of
// the next partition in the chain: formatting would write its metadata over that header and
// cut the chain there. It refuses and writes nothing.
TEST(Achados, FormatacaoNaoAvancaSobreOutraParticao) {
    struct Caso {
        const char* o;
        uint32_t inicioB; // where the next partition's header lies
        std::vector<std::pair<uint32_t, uint32_t>> subsA; // (start, length) in sectors
        const char* motivo;
    };
    const Caso casos[] = {
        {"next header inside the main part's metadata", S128 + 8192 + 16, {}, "sua parte principal"},
        {"next header under a sub-partition's bitmap", 3 * S128 + 16, {{3 * S128, S128}}, "subpartição 1"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TImagem img(8LL << 30);
        GravarHeader(img, 0, NovoHeader("__mbr", 0, S128, S128, c.inicioB));
        TAPA_Header a = NovoHeader("+A", S128, S128, c.inicioB, 0);
        a.NumSubs = static_cast<uint32_t>(c.subsA.size());
        for (size_t k = 0; k < c.subsA.size(); ++k) {
            a.Subs[k].Inicio = c.subsA[k].first;
            a.Subs[k].Tamanho = c.subsA[k].second;
        }
        GravarHeader(img, S128, a);
        GravarHeader(img, c.inicioB, NovoHeader("+B", c.inicioB, S128, 0, S128));

        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(img.Caminho()));
        ASSERT_EQ(hdd.NumeroParticoes(), 2);
        hdd.Particao(0)->Formatar();
        ASSERT_EQ(erros.Textos.size(), 1u);
        EXPECT_NE(erros.Textos[0].find(c.motivo), std::string::npos) << erros.Textos[0];
        EXPECT_TRUE(disp.Escritas.empty());
        EXPECT_EQ(img.LerHeader(c.inicioB).TextoNome(), "+B");
    }
}

// A partition whose header claims more than the disk holds (a truncated image, a damaged
// length): the zones past the disk's end can hold nothing, so they are never free. Adding a
// file then fails for want of space, before anything is written, instead of writing past the
// end; the free space counts only what the disk has.
TEST(Achados, ZonasAlemDoFimDoDiscoNuncaSaoLivres) {
    TCadeia cadeia;
    cadeia.Mestre(2048).Particao("+A", 131072); // 64 MiB of main part
    // The image ends 5 MiB into the partition: zone 640, where the fresh bitmap's free zones
    // begin, is already past it.
    TImagem img((2048 + 10240) * 512LL);
    cadeia.Gravar(img);
    LancarPFS(img, cadeia);
    TPastaTemp pc;
    EscreverArquivoPC(pc.Arquivo("a.bin"), BytesAleatorios(3000, 1));

    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    TParticao* p = hdd.Particao(0);
    p->Montar();
    ASSERT_TRUE(p->Raiz);
    EXPECT_EQ(p->EspacoLivre(), 0);
    EXPECT_FALSE(p->Raiz->AdicionarArquivo(pc.Arquivo("a.bin"), nullptr));
    EXPECT_TRUE(disp.Escritas.empty());
    ASSERT_FALSE(erros.Textos.empty());
    EXPECT_NE(erros.Textos[0].find("alocar"), std::string::npos) << erros.Textos[0];
}

// The other way round: an earlier header whose recorded length runs over this partition. What
// lies behind the later header is that header's, so formatting the later partition goes on.
TEST(Achados, FormatacaoApesarDeUmComprimentoAnteriorExagerado) {
    TImagem img(1LL << 30);
    GravarHeader(img, 0, NovoHeader("__mbr", 0, 0xF0000000u, S128, S128));
    GravarHeader(img, S128, NovoHeader("+A", S128, S128, 0, 0));
    TRegistroErros erros;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    ASSERT_EQ(hdd.NumeroParticoes(), 1);
    hdd.Particao(0)->Formatar();
    EXPECT_TRUE(erros.Textos.empty()) << erros.Textos.front();
    EXPECT_EQ(img.Ler(S128 * 512LL + 4 * MIB, 4), std::vector<uint8_t>({0x00, 0x53, 0x46, 0x50}));
}

namespace {

// A master header of 2048 sectors and partition +A behind it with a fresh PFS, its header
// given by the caller; the image holds `setores` sectors.
struct TDiscoTorto {
    TImagem img;
    THDD hdd;
    TParticao* p = nullptr;
    TDiscoTorto(uint32_t setores, const TAPA_Header& a, uint32_t proximo = 0)
        : img(static_cast<int64_t>(setores) * 512) {
        GravarHeader(img, 0, NovoHeader("__mbr", 0, 2048, 2048, 2048));
        GravarHeader(img, 2048, a);
        if (proximo) GravarHeader(img, proximo, NovoHeader("+B", proximo, 2048, 0, 2048));
        TCadeia::TPeca peca{"+A", static_cast<uint32_t>(a.Tamanho), {}, 2048, {}};
        LancarPFS(img, peca);
    }
    bool Montar() {
        if (!hdd.Abrir(img.Caminho()) || hdd.NumeroParticoes() < 1) return false;
        p = hdd.Particao(0);
        p->Montar();
        return p->Raiz != nullptr;
    }
};

TAPA_Header CabecalhoA(uint32_t tamanho, std::vector<std::pair<uint32_t, uint32_t>> subs, uint32_t proximo = 0) {
    TAPA_Header a = NovoHeader("+A", 2048, tamanho, proximo, 0);
    a.NumSubs = static_cast<uint32_t>(subs.size());
    for (size_t k = 0; k < subs.size(); ++k) {
        a.Subs[k].Inicio = subs[k].first;
        a.Subs[k].Tamanho = subs[k].second;
    }
    return a;
}

} // namespace

// A sub-partition table that puts a sub-partition over the master header's piece, or over the
// partition's own main part. Mounting took it at its word, and adding a file wrote that
// sub-partition's bitmap (and could write data) over the other piece. Such a sub-partition now
// names nothing: the partition works on its sound parts, and nothing lands over the other.
TEST(Achados, SubparticaoSobreOutraPecaNaoEUsada) {
    struct Caso {
        const char* o;
        uint32_t inicioSub;
    };
    const Caso casos[] = {
        {"over the master header's piece", 767},
        {"over its own main part", 2048 + 12000},
        {"on its own main header", 2048},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TDiscoTorto d(2048 + 16384 + 16384, CabecalhoA(16384, {{c.inicioSub, 16384}}));
        TPastaTemp pc;
        EscreverArquivoPC(pc.Arquivo("a.bin"), BytesAleatorios(20000, 2));
        TDispositivoTeste disp;
        TRegistroErros erros;
        ASSERT_TRUE(d.Montar());
        EXPECT_FALSE(d.p->SubValida(1));
        ASSERT_TRUE(d.p->Raiz->AdicionarArquivo(pc.Arquivo("a.bin"), nullptr)) << erros.Textos.front();
        // Every write inside the main part, none in the master header's piece.
        EXPECT_FALSE(disp.EscreveuForaDe({{2048 * 512, (2048 + 16384) * 512}}));
        EXPECT_EQ(d.p->EspacoLivre(), (16384 * 512LL - (641 + 4) * 8192));
    }
}

// A main part whose recorded length runs over the next partition's header. Filling it placed
// files over that header; now the zones behind it are never free.
TEST(Achados, ParteQueAvancaSobreOProximoCabecalhoParaNele) {
    const uint32_t proximo = 2048 + 10240; // 5 MiB into +A, which says it has 64 MiB
    TDiscoTorto d(proximo + 2048, CabecalhoA(131072, {}, proximo), proximo);
    TPastaTemp pc;
    EscreverArquivoPC(pc.Arquivo("a.bin"), BytesAleatorios(100000, 3));
    TDispositivoTeste disp;
    TRegistroErros erros;
    ASSERT_TRUE(d.Montar());
    EXPECT_EQ(d.p->Utilizavel[0], 10240 * 512LL);
    // Zones 641 to 639 + 1: none before the next header, so nothing fits.
    EXPECT_EQ(d.p->EspacoLivre(), 0);
    EXPECT_FALSE(d.p->Raiz->AdicionarArquivo(pc.Arquivo("a.bin"), nullptr));
    EXPECT_TRUE(disp.Escritas.empty());
    EXPECT_EQ(d.img.LerHeader(proximo).TextoNome(), "+B");
}

// Formatting a partition whose table puts sub-partition 2 inside sub-partition 1: that
// sub-partition names nothing, and formatting wrote its fresh bitmap at no position at all (a
// seek to -1). It refuses, naming the sub-partition, and writes nothing.
TEST(Achados, FormatacaoRecusaSubparticaoDentroDeOutra) {
    const uint32_t inicio1 = 2048 + 16384;
    TDiscoTorto d(inicio1 + 3 * 16384, CabecalhoA(16384, {{inicio1, 32768}, {inicio1 + 16384, 16384}}));
    TRegistroErros erros;
    TDispositivoTeste disp;
    ASSERT_TRUE(d.hdd.Abrir(d.img.Caminho()));
    TParticao* p = d.hdd.Particao(0);
    EXPECT_TRUE(p->SubValida(1));
    EXPECT_FALSE(p->SubValida(2));
    p->Formatar();
    ASSERT_EQ(erros.Textos.size(), 1u);
    EXPECT_NE(erros.Textos[0].find("subpartição 2"), std::string::npos) << erros.Textos[0];
    EXPECT_TRUE(disp.Escritas.empty());
}

// A damaged main bitmap that shows the log's zones free, while everything the root holds is
// marked (so the soundness check passes). Adding a file put its data over the log. The log and
// the root inode behind the bitmap are never handed out now, whatever their bits say.
TEST(Achados, ArquivoNuncaCaiSobreOLog) {
    TCadeia cadeia;
    cadeia.Mestre(2048).Particao("+A", 16384);
    TImagem img(static_cast<int64_t>(cadeia.Fim()) * 512);
    cadeia.Gravar(img);
    LancarPFS(img, cadeia);
    const int64_t base = 2048 * 512LL;
    // Zones 0 to 0x201 used, the log (0x202 to 0x211) free, the root's 0x212 and 0x213 used.
    std::vector<uint8_t> bits(512, 0);
    std::fill(bits.begin(), bits.begin() + 64, 0xFF);
    bits[64] = 0x03;
    bits[66] = 0x0C;
    img.Escrever(base + 0x201 * 8192LL, bits);
    TPastaTemp pc;
    EscreverArquivoPC(pc.Arquivo("a.bin"), BytesAleatorios(20000, 4));

    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    TParticao* p = hdd.Particao(0);
    p->Montar();
    ASSERT_TRUE(p->Raiz);
    ASSERT_TRUE(p->Raiz->AdicionarArquivo(pc.Arquivo("a.bin"), nullptr));
    // Into the log go only its header and the change's blocks, never the file's data.
    EXPECT_LE(disp.BytesEscritosEntre(base + 0x202 * 8192LL, base + 0x212 * 8192LL), 3 * 1024 + 8 * 1024);
    EXPECT_EQ(p->Raiz->Entrada(2)->Inode, 0x214u);
    TPFS_Inode in = img.LerInode(base + 0x214 * 8192LL);
    EXPECT_EQ(static_cast<uint32_t>(in.Segmentos[1].Bloco), 0x215u);
    auto log = img.Ler(base + 0x202 * 8192LL, 8);
    EXPECT_EQ(log, (std::vector<uint8_t>{0x4C, 0x53, 0x46, 0x50, 0, 0, 0, 0}));
}
