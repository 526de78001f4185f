// The sample image that newcomers open must mount like a real disk.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Amostra.h"
#include "Datas.h"
#include "Fixtures.h"
#include "Hex.h"
#include "Solidez.h"

namespace tessarine::teste {
namespace {

// Names of a folder's entries past "." and "..", files marked with their size.
std::vector<std::string> Conteudo(TPasta& p) {
    std::vector<std::string> v;
    for (int i = 2; i < p.NumeroEntradas(); ++i) {
        TEntrada* e = p.Entrada(i);
        // A folder comes out as "SAVES/" and a file as "readme.txt 201", so one string compare
        // checks kind, name and size together.
        v.push_back(e->Arquivo ? e->Nome + " " + std::to_string(e->Tamanho) : e->Nome + "/");
    }
    // Sorting makes the result independent of the order of entries on the disk. The order is by
    // byte value, so upper case comes first: "SAVES/" stands before "photo.bin 100000" in the
    // expected lists.
    std::sort(v.begin(), v.end());
    return v;
}

// Looks the name up among the folders of pai, reads that folder into a local TPasta and lists it.
// A file of the same name is passed over. When no folder matches, the one string returned names
// what was sought, so the failed comparison explains itself.
std::vector<std::string> ConteudoDe(TPasta& pai, const std::string& nome) {
    for (int i = 2; i < pai.NumeroEntradas(); ++i) {
        TEntrada* e = pai.Entrada(i);
        if (e->Arquivo == 0 && e->Nome == nome) {
            TPasta p(pai.Particao, e->Inode, e->Nome, e->Sub);
            pai.Particao->LerPasta(&p);
            return Conteudo(p);
        }
    }
    return {"(missing " + nome + ")"};
}

TEST(Amostra, MontaComPastasEArquivos) {
    TPastaTemp pasta;
    const std::string caminho = pasta.Arquivo("sample-ps2.bin");
    std::string erro;
    ASSERT_TRUE(GravarAmostra(caminho, erro)) << erro;
    EXPECT_FALSE(ExisteArquivoPC(caminho + ".parcial"));

    TRegistroErros erros;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(caminho));
    ASSERT_EQ(hdd.NumeroParticoes(), 2);
    TParticao* dados = hdd.Particao(0);
    TParticao* jogos = hdd.Particao(1);
    EXPECT_EQ(dados->Nome, "+DATA");
    EXPECT_EQ(jogos->Nome, "+GAMES");
    for (TParticao* p : {dados, jogos}) {
        p->Montar();
        // The assert has to stop the test here, because the checks below go through Raiz of both
        // partitions.
        ASSERT_TRUE(p->Montada) << p->ErroMontagem;
        EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{}) << p->Nome;
    }
    using V = std::vector<std::string>;
    EXPECT_EQ(Conteudo(*dados->Raiz), (V{"MUSIC/", "SAVES/", "photo.bin 100000", "readme.txt 201"}));
    EXPECT_EQ(ConteudoDe(*dados->Raiz, "SAVES"), (V{"slot1.sav 20000", "slot2.sav 4096"}));
    EXPECT_EQ(ConteudoDe(*dados->Raiz, "MUSIC"), (V{"track01.raw 300000"}));
    EXPECT_EQ(Conteudo(*jogos->Raiz), (V{"CFG/", "games.lst 34"}));
    EXPECT_EQ(ConteudoDe(*jogos->Raiz, "CFG"), (V{"settings.cfg 25"}));

    // A file copied out comes back byte for byte.
    for (int i = 2; i < dados->Raiz->NumeroEntradas(); ++i) {
        TEntrada* e = dados->Raiz->Entrada(i);
        // The loop would pass silently if photo.bin were absent; the listing of the root above is
        // what catches that case.
        if (e->Nome != "photo.bin") continue;
        ASSERT_TRUE(e->CopiarPara(pasta.Arquivo("photo.bin"), nullptr));
        EXPECT_EQ(LerArquivoPC(pasta.Arquivo("photo.bin")), BytesAleatorios(100000, 1));
    }
    EXPECT_TRUE(erros.Textos.empty());
}

// The bytes of a PC file at `pos`.
std::vector<uint8_t> LerEm(const std::string& caminho, int64_t pos, size_t n) {
    std::ifstream f(CaminhoDe(caminho), std::ios::binary);
    f.seekg(pos);
    std::vector<uint8_t> v(n);
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n));
    v.resize(static_cast<size_t>(f.gcount()));
    return v;
}

uint32_t U32(const std::vector<uint8_t>& v, size_t pos) {
    return uint32_t(v[pos]) | uint32_t(v[pos + 1]) << 8 | uint32_t(v[pos + 2]) << 16 | uint32_t(v[pos + 3]) << 24;
}

// The master header identifies the disk as the console's driver wants it, under its
// checksum, and the disk has room behind its last partition.
TEST(Amostra, CabecalhoMestreDoConsole) {
    TPastaTemp pasta;
    const std::string caminho = pasta.Arquivo("sample-ps2.bin");
    std::string erro;
    const TDateTime antes = DataHoraOuZero(AgoraPS2());
    ASSERT_TRUE(GravarAmostra(caminho, erro)) << erro;
    const TDateTime depois = DataHoraOuZero(AgoraPS2());
    EXPECT_EQ(std::filesystem::file_size(CaminhoDe(caminho)), uint64_t{1} << 30);

    const std::vector<uint8_t> mestre = LerEm(caminho, 0, 1024);
    ASSERT_EQ(mestre.size(), 1024u);
    // "Sony Computer Entertainment Inc.", version 2, 2,097,152 sectors; the time apart.
    const std::vector<uint8_t> esperado = {
        0x53, 0x6F, 0x6E, 0x79, 0x20, 0x43, 0x6F, 0x6D, 0x70, 0x75, 0x74, 0x65, 0x72, 0x20, 0x45, 0x6E,
        0x74, 0x65, 0x72, 0x74, 0x61, 0x69, 0x6E, 0x6D, 0x65, 0x6E, 0x74, 0x20, 0x49, 0x6E, 0x63, 0x2E,
        0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00,
    };
    EXPECT_TRUE(BytesIguais(std::span(mestre).subspan(0x100, 0x28), esperado, 0x100));
    // Nothing else in those 256 bytes.
    EXPECT_TRUE(BytesIguais(std::span(mestre).subspan(0x130, 0xD0), std::vector<uint8_t>(0xD0, 0), 0x130));
    TPS2_Time criacao{};
    std::memcpy(&criacao, &mestre[0x128], sizeof criacao);
    EXPECT_EQ(criacao.Reservado, 0);
    TDateTime quando = 0;
    ASSERT_TRUE(DataHoraPS2(criacao, quando));
    EXPECT_GE(quando, antes);
    EXPECT_LE(quando, depois);
    EXPECT_EQ(U32(mestre, 0), SomaRegistro1024(std::span<const uint8_t, 1024>(mestre.data(), 1024)));
    // The first 256 bytes are the chain's master header as ever.
    EXPECT_EQ(U32(mestre, 4), MAGICA_APA);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&mestre[0x10])), "__mbr");

    // The master's Anterior names the last header; its piece ends at 512 MiB.
    const std::vector<uint8_t> ultimo = LerEm(caminho, int64_t{U32(mestre, 0x0C)} * 512, 1024);
    ASSERT_EQ(ultimo.size(), 1024u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ultimo[0x10])), "+GAMES");
    EXPECT_EQ(U32(ultimo, 0x40) + U32(ultimo, 0x44), 1048576u);
}

TEST(Amostra, FalhaNaoDeixaArquivo) {
    TPastaTemp pasta;
    // The test never creates the folder "falta", so the write has nowhere to go. Neither the final
    // name nor the ".parcial" one may exist afterwards.
    const std::string caminho = pasta.Arquivo("falta/sample-ps2.bin");
    std::string erro;
    EXPECT_FALSE(GravarAmostra(caminho, erro));
    EXPECT_FALSE(erro.empty());
    EXPECT_FALSE(ExisteArquivoPC(caminho));
    EXPECT_FALSE(ExisteArquivoPC(caminho + ".parcial"));
}

} // namespace
} // namespace tessarine::teste
