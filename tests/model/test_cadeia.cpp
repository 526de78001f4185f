// The APA chain: which partitions are listed, the guard, renaming, the checksum rule.
#include <gtest/gtest.h>

#include <cstring>

#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

// The sum leaves out the checksum field: the first header holds 0x12345678 there, yet the result
// is just the magic, its one other nonzero word. It also wraps at 32 bits: 0x80000000 + 0x80000000
// is 2^32, stored as 0.
TEST(Checksum, ExemplosDoRegistro) {
    TAPA_Header h{};
    h.Magica = MAGICA_APA;
    h.Checksum = 0x12345678;
    ChecksumAPA(h);
    EXPECT_EQ(static_cast<uint32_t>(h.Checksum), 0x00415041u);
    TAPA_Header z{};
    z.Magica = 0x80000000;
    z.Proximo = 0x80000000;
    ChecksumAPA(z);
    EXPECT_EQ(static_cast<uint32_t>(z.Checksum), 0u);
}

namespace {

// The sector of the one partition behind the master header.
constexpr uint32_t P = 1024;
// NovoHeader takes name, start, size, next and previous. With one partition in the chain, both
// links of the master lead to it.
void GravarMestre(TImagem& img) { GravarHeader(img, 0, NovoHeader("__mbr", 0, P, P, P)); }

} // namespace

TEST(Cadeia, DispositivoPrecisaDeMestre) {
    TPastaDrives drives;
    struct Caso { const char* nome; uint8_t byte7; bool abre; };
    for (Caso c : {Caso{"__mbr", 0, true}, Caso{"__MBR", 0, false}, Caso{"__mbr", 1, false}}) {
        TRegistroErros erros;
        std::string caminho = drives.Adicionar(0, 64 << 20);
        TImagem disco(caminho, 64 << 20);
        TAPA_Header h = NovoHeader(c.nome, 0, 2048, 0, 0);
        // This byte is 0 in a valid header, so the third case differs from the first here alone.
        // It is the last of the four magic bytes, all of which must match.
        h.Magica.b[3] = c.byte7;
        GravarHeader(disco, 0, h);
        THDD hdd;
        EXPECT_EQ(hdd.Abrir(caminho), c.abre) << c.nome;
        if (!c.abre) {
            EXPECT_EQ(erros.Textos, std::vector<std::string>{"O HDD selecionado não parece ser um HDD de PS2!"});
            EXPECT_FALSE(hdd.Aberto());
            EXPECT_EQ(hdd.NumeroParticoes(), 0);
        } else {
            EXPECT_TRUE(erros.Textos.empty());
        }
    }
}

// A file that holds no PS2 disk is refused as a drive would be, and nothing of it is listed:
// walked as a chain, its bytes could name partitions anywhere.
TEST(Cadeia, ImagemSemMestreERecusada) {
    struct Caso {
        const char* o;
        std::vector<uint8_t> inicio; // the file's bytes; the file is this long unless `tamanho`
        // A positive size makes an image of that length with `inicio` at its start; 0 writes
        // exactly the bytes of `inicio`, so the empty file really has length zero.
        int64_t tamanho;
    };
    // These two headers go into the file as raw bytes and not through GravarHeader, so their
    // checksum is set here. That leaves the name as the reason to refuse them.
    TAPA_Header mais = NovoHeader("+GAMES", 0, 2048, 0, 0);
    ChecksumAPA(mais);
    TAPA_Header maiusculas = NovoHeader("__MBR", 0, 2048, 0, 0);
    ChecksumAPA(maiusculas);
    const std::string texto = "Lista de compras:\nleite\npão\n";
    const Caso casos[] = {
        {"empty file", {}, 0},
        {"random bytes", BytesAleatorios(3000, 11), 0},
        {"a text file", std::vector<uint8_t>(texto.begin(), texto.end()), 0},
        {"an image of zero bytes", {}, 1 << 20},
        {"a first header named +GAMES", std::vector<uint8_t>(mais.Bytes().begin(), mais.Bytes().end()), 1 << 20},
        {"a first header named __MBR",
         std::vector<uint8_t>(maiusculas.Bytes().begin(), maiusculas.Bytes().end()), 1 << 20},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TPastaTemp pasta;
        const std::string caminho = pasta.Arquivo("disco.bin");
        if (c.tamanho > 0) {
            TImagem img(caminho, c.tamanho);
            if (!c.inicio.empty()) img.Escrever(0, c.inicio);
        } else {
            EscreverArquivoPC(caminho, c.inicio);
        }
        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        EXPECT_FALSE(hdd.Abrir(caminho));
        EXPECT_EQ(erros.Textos, std::vector<std::string>{"O HDD selecionado não parece ser um HDD de PS2!"});
        EXPECT_FALSE(hdd.Aberto());
        EXPECT_EQ(hdd.NumeroParticoes(), 0);
        EXPECT_TRUE(disp.Escritas.empty());
    }
}

// A partition is listed when its name starts with + or is __boot; a bare + is enough. OTHER is
// passed over, but the walk goes on behind it.
TEST(Cadeia, ListaSoBootEMais) {
    TImagem img(2LL << 30);
    TCadeia c;
    c.Mestre(2048).Particao("+DATA", 4096, {2048, 2048}).Particao("__boot", 2048).Particao("OTHER", 2048)
        .Particao("+", 2048);
    c.Gravar(img);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    ASSERT_EQ(hdd.NumeroParticoes(), 3);
    EXPECT_EQ(hdd.Particao(0)->Nome, "+DATA");
    EXPECT_EQ(hdd.Particao(1)->Nome, "__boot");
    EXPECT_EQ(hdd.Particao(2)->Nome, "+");
    EXPECT_EQ(hdd.Particao(0)->NumSubs, 2);
    EXPECT_EQ(hdd.Particao(0)->Posicao, 2048 * 512);
    // Subs numbers the sub-partitions from 1. The first starts behind the main part at 2048 + 4096
    // = 6144, the second 2048 sectors later at 8192.
    EXPECT_EQ(static_cast<uint32_t>(hdd.Particao(0)->Subs[2].Inicio), 2048u + 4096 + 2048);
}

TEST(Cadeia, PosicaoVemDoProximoNaoDoInicio) {
    TImagem img(64 << 20);
    GravarHeader(img, 0, NovoHeader("__mbr", 0, 2048, 4096, 0));
    // The size needs 64-bit arithmetic: 16777216 * 512 is 2^33, which would become 0 in 32 bits.
    // Reaching far past the 64 MiB image doesn't keep the partition from being listed.
    TAPA_Header p = NovoHeader("+X", 999999, 16777216, 0, 0); // Inicio disagrees; 8 GiB main part
    p.NumSubs = 3;
    for (int k = 0; k < 64; ++k) {
        // A different start per entry makes a shifted copy show. Entry k of the header becomes
        // Subs[k + 1], so the last, 1000 + 63 = 1063, must turn up in Subs[64].
        p.Subs[k].Inicio = 1000u + static_cast<uint32_t>(k);
        p.Subs[k].Tamanho = 7;
    }
    GravarHeader(img, 4096, p, false); // a wrong checksum is not tested
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    ASSERT_EQ(hdd.NumeroParticoes(), 1);
    TParticao* part = hdd.Particao(0);
    EXPECT_EQ(part->Posicao, 4096 * 512);
    EXPECT_EQ(part->Tamanho, 8589934592LL);
    EXPECT_EQ(part->NumSubs, 3);
    // All 64 entries are copied, those behind the count as they stand.
    EXPECT_EQ(static_cast<uint32_t>(part->Subs[64].Inicio), 1063u);
    EXPECT_EQ(static_cast<uint32_t>(part->Subs[4].Tamanho), 7u);
}

TEST(Cadeia, MaisDe64SubsCortaEm64) {
    TImagem img(64 << 20);
    GravarMestre(img);
    TAPA_Header p = NovoHeader("+X", P, 2048, 0, 0);
    p.NumSubs = 0x1FF; // low byte 255
    GravarHeader(img, P, p);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    // A header has 64 entries, so a larger count is cut to that; a loop up to NumSubs then stays
    // within what was copied.
    EXPECT_EQ(hdd.Particao(0)->NumSubs, 64);
}

TEST(Cadeia, Nome32BytesSemZero) {
    TImagem img(1 << 20);
    GravarMestre(img);
    std::string nome = "+" + std::string(31, 'N');
    TAPA_Header h = NovoHeader(nome, P, 1024, 0, 0);
    GravarHeader(img, P, h); // Reservado1 starts with zero, but the field alone holds 32 bytes
    std::vector<uint8_t> x{'X'};
    // The name fills its field, bytes 0x10 to 0x2F. With an X right behind it, a reader that ran
    // on to the next zero would return 33 characters, so it has to stop at 32 by itself.
    img.Escrever(P * 512 + 0x30, x);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    EXPECT_EQ(hdd.Particao(0)->Nome, nome);
}

// A next link to a header already visited ends the walk quietly, with +A and +B listed once. A
// link past the end also stops it, but with an error, and Abrir still succeeds.
TEST(Cadeia, GuardaContraLaços) {
    // A chain that runs past the disk's end says so; the partitions before it are listed.
    const std::string alem = "A cadeia de partições continua além do fim do disco (o próximo cabeçalho estaria no setor ";
    const std::string resto = ", e o disco tem 16384 setores): pelo menos 1 partição não pôde ser listada. "
                              "Só as partições anteriores são mostradas.";
    // The disk has 8 MiB / 512 = 16384 sectors, 0 to 16383. The last case points at 16383, inside
    // the disk, but a header takes two sectors, so it counts as past the end too.
    struct Caso { const char* nome; uint32_t proximoDoUltimo; std::string erro; };
    for (const Caso& c : {Caso{"volta ao primeiro", 2048, ""}, Caso{"volta a si mesmo", 4096, ""},
                          Caso{"volta ao mestre", 0xFFFFFFFF /* replaced */, ""},
                          Caso{"além do fim", 0x7FFFFFFF, alem + "2147483647" + resto},
                          Caso{"último setor", (8u << 20) / 512 - 1, alem + "16383" + resto}}) {
        TRegistroErros erros;
        TImagem img(8 << 20);
        uint32_t prox = c.proximoDoUltimo == 0xFFFFFFFF ? 0 : c.proximoDoUltimo;
        GravarHeader(img, 0, NovoHeader("__mbr", 0, 2048, 2048, 0));
        GravarHeader(img, 2048, NovoHeader("+A", 2048, 2048, 4096, 0));
        TAPA_Header b = NovoHeader("+B", 4096, 2048, prox, 0);
        GravarHeader(img, 4096, b);
        // The links here run 0, 2048, 4096, 6144 and back to 2048. The header at 6144 has an empty
        // name, so the expected count stays 2.
        if (c.proximoDoUltimo == 0xFFFFFFFF) {
            // Leads back to sector 0 through a header of its own.
            GravarHeader(img, 4096, NovoHeader("+B", 4096, 2048, 6144, 0));
            GravarHeader(img, 6144, NovoHeader("", 6144, 2048, 2048, 0));
        }
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(img.Caminho())) << c.nome;
        ASSERT_EQ(hdd.NumeroParticoes(), 2) << c.nome;
        EXPECT_EQ(hdd.Particao(1)->Nome, "+B");
        EXPECT_EQ(erros.Textos, c.erro.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.erro}) << c.nome;
    }
}

// Renomear puts a + in front unless there is one, then cuts to 32 bytes: 40 q's become + and 31
// q's. An empty name leaves the old one on disk.
TEST(Cadeia, Renomear) {
    struct Caso { std::string novo; std::string gravado; };
    std::string quarenta(40, 'q');
    for (const Caso& c : {Caso{"abc", "+abc"}, Caso{"+abc", "+abc"}, Caso{quarenta, "+" + quarenta.substr(0, 31)},
                          Caso{"", "+LONGNAME"}, Caso{"+AB", "+AB"}}) {
        TImagem img(1 << 20);
        GravarMestre(img);
        GravarHeader(img, P, NovoHeader("+LONGNAME", P, 1024, 0, 0));
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(img.Caminho()));
        hdd.Particao(0)->Renomear(c.novo);
        // The object keeps the old name after the rename; the new one is seen in the header on
        // disk.
        EXPECT_EQ(hdd.Particao(0)->Nome, "+LONGNAME");
        hdd.Fechar();
        TAPA_Header h = img.LerHeader(P);
        EXPECT_EQ(h.TextoNome(), c.gravado) << c.novo;
        EXPECT_EQ(static_cast<uint32_t>(h.Checksum), SomaRegistro1024(h.Bytes()));
        if (c.gravado.size() == 32) {
            EXPECT_EQ(h.Bytes()[0x30], 0);
        }
    }
}

TEST(Cadeia, RenomearCurtoGuardaBytesVelhos) {
    TImagem img(1 << 20);
    GravarMestre(img);
    GravarHeader(img, P, NovoHeader("+LONGNAME", P, 1024, 0, 0));
    auto antes = img.Ler(P * 512, 1024);
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    hdd.Particao(0)->Renomear("+AB");
    hdd.Fechar();
    auto depois = img.Ler(P * 512, 1024);
    const char esperado[] = "+AB\0GNAME";
    // Only the new name and one zero are written over +LONGNAME, so GNAME stays behind them. The
    // ten bytes compared are these nine and the zero that ends both strings.
    EXPECT_EQ(0, std::memcmp(depois.data() + 0x10, esperado, 10));
    // Only the name bytes and the checksum changed.
    for (size_t i = 4; i < 1024; ++i)
        if (i < 0x10 || i > 0x13) {
            EXPECT_EQ(antes[i], depois[i]) << i;
        }
}

// The console finds a partition by its name: a rename that would give a second partition the
// name of another is refused with nothing written, one to its own name writes nothing at all.
TEST(Cadeia, RenomearSoParaNomeLivre) {
    const std::string longo = "+" + std::string(31, 'L'); // fills the header's field
    const std::string recusa = "Não foi possível renomear a partição +B para ";
    const std::string motivo = ": já existe uma partição com esse nome. Nada foi gravado no disco.";
    struct Caso {
        const char* o;
        std::string novo;
        std::string erro;  // empty: no box
        std::string gravado;
    };
    // Names are compared as they would be stored, with + added and cut to 32 bytes: longo plus xyz
    // is 35 bytes and becomes longo. The comparison is exact and covers the whole name, so +a and
    // +L are free beside +A and longo.
    const std::vector<Caso> casos = {
        {"another's name without its +", "A", recusa + "+A" + motivo, "+B"},
        {"another's name with its +", "+A", recusa + "+A" + motivo, "+B"},
        {"a sub-partition header's name", "S", recusa + "+S" + motivo, "+B"},
        {"a name that meets another once cut to 32 bytes", longo + "xyz", recusa + longo + motivo, "+B"},
        {"its own name", "B", "", "+B"},
        {"its own name with its +", "+B", "", "+B"},
        {"bytes differ in case only", "a", "", "+a"},
        {"a name that another's begins with", "L", "", "+L"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.o);
        TImagem img(1 << 20);
        GravarHeader(img, 0, NovoHeader("__mbr", 0, P, P, 1792));
        GravarHeader(img, P, NovoHeader("+A", P, 256, 1280, 0));
        GravarHeader(img, 1280, NovoHeader("+B", 1280, 256, 1536, P));
        GravarHeader(img, 1536, NovoHeader(longo, 1536, 256, 1792, 1280));
        // A header named like a partition, standing as another partition's sub-partition.
        TAPA_Header s = NovoHeaderSub(1792, 256, 1536, 1);
        // A name is taken even when it stands in a sub-partition's header, so the search can't
        // stop at main partitions.
        std::copy_n("+S", 2, s.Nome);
        GravarHeader(img, 1792, s);
        const auto antes = img.Ler(0, 1 << 20);
        TRegistroErros erros;
        TDispositivoTeste disp;
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(img.Caminho()));
        ASSERT_EQ(hdd.Particao(1)->Nome, "+B");
        // True means that a new name was stored. A refusal and a rename to its own name both
        // return false; the error text tells them apart.
        EXPECT_EQ(hdd.Particao(1)->Renomear(c.novo), c.gravado != "+B");
        hdd.Fechar();
        EXPECT_EQ(erros.Textos, c.erro.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.erro});
        EXPECT_EQ(img.LerHeader(1280).TextoNome(), c.gravado);
        if (c.gravado == "+B") {
            EXPECT_TRUE(disp.Escritas.empty());
            EXPECT_EQ(img.Ler(0, 1 << 20), antes);
        }
    }
}
