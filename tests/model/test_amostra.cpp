// The sample image that newcomers open must mount like a real disk.
#include <algorithm>

#include <gtest/gtest.h>

#include "Amostra.h"
#include "Fixtures.h"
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
