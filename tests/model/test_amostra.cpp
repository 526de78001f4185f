// The sample image that newcomers open must mount like a real disk.
#include <gtest/gtest.h>

#include "Amostra.h"
#include "Fixtures.h"
#include "Solidez.h"

namespace tessarine::teste {
namespace {

TEST(Amostra, MontaComDuasParticoesSas) {
    TPastaTemp pasta;
    const std::string caminho = pasta.Arquivo("sample-ps2.img");
    std::string erro;
    ASSERT_TRUE(GravarAmostra(caminho, erro)) << erro;
    EXPECT_FALSE(ExisteArquivoPC(caminho + ".parcial"));

    TRegistroErros erros;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(caminho));
    ASSERT_EQ(hdd.NumeroParticoes(), 2);
    EXPECT_EQ(hdd.Particao(0)->Nome, "+DATA");
    EXPECT_EQ(hdd.Particao(1)->Nome, "+GAMES");
    for (int i = 0; i < 2; ++i) {
        TParticao* p = hdd.Particao(i);
        p->Montar();
        ASSERT_TRUE(p->Montada) << p->ErroMontagem;
        EXPECT_EQ(VerificarSolidez(hdd, *p), std::vector<std::string>{}) << p->Nome;
    }
    EXPECT_TRUE(erros.Textos.empty());
}

TEST(Amostra, FalhaNaoDeixaArquivo) {
    TPastaTemp pasta;
    const std::string caminho = pasta.Arquivo("falta/sample-ps2.img");
    std::string erro;
    EXPECT_FALSE(GravarAmostra(caminho, erro));
    EXPECT_FALSE(erro.empty());
    EXPECT_FALSE(ExisteArquivoPC(caminho));
    EXPECT_FALSE(ExisteArquivoPC(caminho + ".parcial"));
}

} // namespace
} // namespace tessarine::teste
