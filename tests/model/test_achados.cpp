// Damaged disks that the fuzz harnesses found mishandled, each the smallest fixture that shows
// what went wrong, with the sound behaviour the model has now.
#include <gtest/gtest.h>

#include "DiscoMontado.h"
#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

constexpr int64_t MIB = 1 << 20;
constexpr uint32_t S128 = SETORES_128MIB;

} // namespace

// A partition whose table names a sub-partition that the chain never walks to (its header is
// linked to no other): the model mounts and writes that sub-partition all the same, so creation
// must not put a new partition over it. One whose start holds no header of that partition's, or
// that begins past the disk's end, names nothing and is no obstacle.
TEST(Achados, CriacaoNaoCobreSubparticaoQueSoATabelaNomeia) {
    struct Caso {
        const char* o;
        uint32_t inicioSub;
        bool comCabecalho;
        bool recusa;
    };
    const int64_t disco = 40'000'000'000LL;
    const Caso casos[] = {
        {"sub-partition right behind the chain", 2 * S128, true, true},
        {"sub-partition far behind the chain", 100 * S128, true, true},
        {"no header where the table says", 2 * S128, false, false},
        {"sub-partition past the disk's end", static_cast<uint32_t>(disco / 512) + S128, false, false},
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
        if (c.comCabecalho) GravarHeader(img, c.inicioSub, NovoHeaderSub(c.inicioSub, S128, S128, 1));

        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(drives.Caminho(0)));
        hdd.CriarParticao("NEW", 128 * MIB);
        const int64_t sub = static_cast<int64_t>(c.inicioSub) * 512;
        if (c.recusa) {
            EXPECT_EQ(disp.BytesEscritosEntre(sub, sub + 128 * MIB), 0);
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
        // Each sub-partition's own header where the table puts it (but over the main header).
        for (uint32_t k = 0; k < a.NumSubs; ++k) {
            const uint32_t ini = a.Subs[k].Inicio;
            if (ini != 2048) GravarHeader(img, ini, NovoHeaderSub(ini, a.Subs[k].Tamanho, 2048, k + 1));
        }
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

// Partition +H2's table names a sub-partition whose start holds no header of +H2's: another
// partition's main or sub-partition header, nothing, or a header that lacks the magic, the
// sub-partition flag or +H2's start as its Principal. Adding a file to a full +H2 wrote into
// that place (over +H1, whose superblock could go). Such an entry names nothing now, for
// writing and formatting alike; only +H2's own sub-partition header makes the entry a part.
TEST(Achados, SubparticaoSoComCabecalhoProprio) {
    TCadeia cadeia;
    cadeia.Mestre(2048).Particao("+H1", 16384, {16384}).Particao("+H2", 16384);
    const uint32_t h1 = 2048, h1sub = 18432, h2 = 34816, fora = 51200; // fora: behind the chain
    struct Caso {
        const char* o;
        uint32_t inicio;
        bool gravar;
        uint32_t magica;
        uint16_t flags;
        uint32_t principal;
        bool valida;
    };
    const Caso casos[] = {
        {"+H1's main header", h1, false, 0, 0, 0, false},
        {"+H1's sub-partition header", h1sub, false, 0, 0, 0, false},
        {"no header at all", fora, false, 0, 0, 0, false},
        {"no magic", fora, true, 0, FLAG_SUBPARTICAO, h2, false},
        {"no sub-partition flag", fora, true, MAGICA_APA, 0, h2, false},
        {"another partition as Principal", fora, true, MAGICA_APA, FLAG_SUBPARTICAO, h1, false},
        {"Principal one sector off", fora, true, MAGICA_APA, FLAG_SUBPARTICAO, h2 + 1, false},
        {"+H2's own sub-partition header", fora, true, MAGICA_APA, FLAG_SUBPARTICAO, h2, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TImagem img((fora + 16384) * 512LL);
        cadeia.Gravar(img);
        LancarPFS(img, cadeia);
        TAPA_Header a = img.LerHeader(h2);
        a.NumSubs = 1;
        a.Subs[0].Inicio = c.inicio;
        a.Subs[0].Tamanho = 16384;
        GravarHeader(img, h2, a);
        if (c.gravar) {
            TAPA_Header sub = NovoHeaderSub(c.inicio, 16384, c.principal, 1);
            sub.Magica = c.magica;
            sub.Flags = c.flags;
            GravarHeader(img, c.inicio, sub);
        }
        if (c.valida) img.Escrever(fora * 512LL + 8192, std::vector<uint8_t>{0x03});
        // +H2's main part full: a file can only go to the sub-partition.
        img.Escrever(h2 * 512LL + 0x201 * 8192LL, std::vector<uint8_t>(512, 0xFF));
        TPastaTemp pc;
        EscreverArquivoPC(pc.Arquivo("a.bin"), BytesAleatorios(20000, 7));

        {
            TRegistroErros erros;
            TDispositivoTeste disp;
            THDD hdd;
            ASSERT_TRUE(hdd.Abrir(img.Caminho()));
            ASSERT_EQ(hdd.NumeroParticoes(), 2);
            TParticao* p = hdd.Particao(1);
            EXPECT_EQ(p->SubValida(1), c.valida);
            p->Montar();
            ASSERT_TRUE(p->Raiz);
            const std::pair<int64_t, int64_t> principal{h2 * 512LL, fora * 512LL};
            const std::pair<int64_t, int64_t> sub{fora * 512LL, (fora + 16384) * 512LL};
            EXPECT_EQ(p->Raiz->AdicionarArquivo(pc.Arquivo("a.bin"), nullptr), c.valida);
            if (c.valida)
                EXPECT_FALSE(disp.EscreveuForaDe({principal, sub}));
            else
                EXPECT_FALSE(disp.EscreveuForaDe({principal}));
            disp.Escritas.clear();
            erros.Textos.clear();
            p->Formatar();
            if (c.valida) {
                EXPECT_TRUE(erros.Textos.empty()) << erros.Textos.front();
                EXPECT_FALSE(disp.EscreveuForaDe({principal, sub}));
            } else {
                ASSERT_EQ(erros.Textos.size(), 1u);
                EXPECT_NE(erros.Textos[0].find("subpartição 1"), std::string::npos) << erros.Textos[0];
                EXPECT_TRUE(disp.Escritas.empty());
            }
        }
        // +H1 is as it was.
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(img.Caminho()));
        TParticao* p1 = hdd.Particao(0);
        EXPECT_EQ(p1->Nome, "+H1");
        EXPECT_TRUE(p1->SubValida(1));
        p1->Montar();
        ASSERT_TRUE(p1->Raiz);
        EXPECT_TRUE(p1->Raiz->LidaInteira);
        EXPECT_EQ(img.Ler(h1sub * 512LL + 8192, 1), std::vector<uint8_t>{0x03});
    }
}

// Files and folders of +A whose inode or data lie past +A's usable zones: in +B behind it
// (+A's header claims twice the room before +B's header). Copying such a file out returned
// True with +B's bytes. Now nothing past the part is read: the copy fails with a box and
// leaves no PC file, and such a folder is listed but never rewritten.
TEST(Achados, NadaSeLeAlemDaParte) {
    TCadeia cadeia;
    cadeia.Mestre(2048).Particao("+A", 16384).Particao("+B", 16384);
    const uint32_t zonasA = 1024; // +A's zones before +B's header
    struct Caso {
        const char* o;
        uint32_t inode;
        TPFS_BlockInfo dados;
        int64_t tamanho;
        bool legivel;
    };
    const Caso casos[] = {
        {"data in the next partition", 0x290, BlockInfo(zonasA + 10, 0, 3), 20000, false},
        {"data that run past the part's end", 0x291, BlockInfo(zonasA - 2, 0, 3), 20000, false},
        {"inode in the next partition", zonasA + 20, BlockInfo(zonasA + 21, 0, 3), 20000, false},
        {"data right before the part's last zone", 0x292, BlockInfo(zonasA - 4, 0, 3), 20000, true},
        {"in the last zone, an unread tail past the end", 0x293, BlockInfo(zonasA - 1, 0, 4), 5000, true},
    };
    TImagem img(static_cast<int64_t>(cadeia.Fim()) * 512);
    cadeia.Gravar(img);
    LancarPFS(img, cadeia);
    TAPA_Header a = img.LerHeader(2048);
    a.Tamanho = 32768;
    GravarHeader(img, 2048, a);
    const int64_t baseA = 2048 * 512LL;
    auto zona = [&](uint32_t z) { return baseA + static_cast<int64_t>(z) * 8192; };
    // +B's bytes where the hostile extents point.
    img.Escrever(zona(zonasA), BytesAleatorios(64 * 8192, 9));

    std::vector<uint8_t> raiz;
    AnexarRegistro(raiz, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(raiz, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    std::vector<std::vector<uint8_t>> conteudos;
    for (size_t k = 0; k < std::size(casos); ++k) {
        const Caso& c = casos[k];
        TPFS_Inode i = TDiscoMontado::NovoInode(0, c.inode, true, c.tamanho, {c.dados});
        ChecksumInode(i);
        img.Escrever(zona(c.inode), i.Bytes());
        conteudos.push_back(BytesAleatorios(static_cast<size_t>(c.tamanho), static_cast<uint32_t>(k)));
        if (c.legivel) img.Escrever(zona(c.dados.Bloco), conteudos.back());
        const std::string nome = "f" + std::to_string(k);
        AnexarRegistro(raiz, c.inode, 0, nome, ComprimentoRegistro(nome.size()), TIPO_DENTRY_ARQUIVO);
    }
    // A folder whose records lie in +B, where sound records stand.
    TPFS_Inode pasta = TDiscoMontado::NovoInode(0, 0x2A0, false, 512, {BlockInfo(zonasA + 30, 0, 1)});
    ChecksumInode(pasta);
    img.Escrever(zona(0x2A0), pasta.Bytes());
    std::vector<uint8_t> alheia;
    AnexarRegistro(alheia, 0x2A0, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(alheia, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(alheia, 0x2A1, 0, "de B", 512 - alheia.size(), TIPO_DENTRY_ARQUIVO);
    img.Escrever(zona(zonasA + 30), alheia);
    AnexarRegistro(raiz, 0x2A0, 0, "d", 512 - raiz.size(), TIPO_DENTRY_PASTA);
    ASSERT_EQ(raiz.size(), 512u);
    img.Escrever(zona(0x213), raiz);

    TPastaTemp pc;
    TRegistroErros erros;
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    TParticao* p = hdd.Particao(0);
    ASSERT_EQ(p->ZonasUtilizaveis(0), zonasA);
    p->Montar();
    ASSERT_TRUE(p->Raiz);
    ASSERT_TRUE(p->Raiz->LidaInteira);
    ASSERT_EQ(p->Raiz->NumeroEntradas(), static_cast<int32_t>(std::size(casos)) + 3);
    for (size_t k = 0; k < std::size(casos); ++k) {
        const Caso& c = casos[k];
        SCOPED_TRACE(c.o);
        erros.Textos.clear();
        const std::string destino = pc.Arquivo("f" + std::to_string(k));
        EXPECT_EQ(p->Raiz->Entrada(static_cast<int32_t>(k) + 2)->CopiarPara(destino, nullptr), c.legivel);
        if (c.legivel) {
            EXPECT_TRUE(erros.Textos.empty()) << erros.Textos.front();
            EXPECT_EQ(LerArquivoPC(destino), conteudos[k]);
        } else {
            EXPECT_EQ(erros.Textos.size(), 1u);
            EXPECT_FALSE(ExisteArquivoPC(destino));
        }
    }
    TEntrada* d = p->Raiz->Entrada(p->Raiz->NumeroEntradas() - 1);
    EXPECT_EQ(d->Arquivo, 0);
    TPasta sub(p, d->Inode, d->Nome, d->Sub);
    p->LerPasta(&sub);
    EXPECT_FALSE(sub.LidaInteira);
    EXPECT_TRUE(sub.Entradas.empty());
    EXPECT_FALSE(sub.NovaPasta("x"));
    EXPECT_TRUE(disp.Escritas.empty());
}

// The largest PC file the disk's inode takes is 2^31 - 1 bytes: it is never refused for its
// size (here it fails only for want of room), one byte more is. Sparse PC files: nothing is
// read before the refusals.
TEST(Achados, ArquivoPCNoLimiteDeTamanho) {
    struct Caso {
        int64_t bytes;
        const char* trecho;
    };
    const Caso casos[] = {
        {2147483647LL, "alocar blocos"},
        {2147483648LL, "2 GiB ou mais"},
    };
    TDiscoMontado d;
    d.p->Montar();
    ASSERT_TRUE(d.p->Raiz);
    TPastaTemp pc;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.bytes);
        TImagem arquivo(pc.Arquivo("grande.bin"), c.bytes);
        TRegistroErros erros;
        TDispositivoTeste disp;
        EXPECT_FALSE(d.p->Raiz->AdicionarArquivo(arquivo.Caminho(), nullptr));
        ASSERT_EQ(erros.Textos.size(), 1u);
        EXPECT_NE(erros.Textos[0].find(c.trecho), std::string::npos) << erros.Textos[0];
        EXPECT_TRUE(disp.Escritas.empty());
    }
}
