// The folder-record codec: one answer, for reading and for editing, to a record whose length
// runs past the folder's data.
#include <gtest/gtest.h>

#include "DiscoMontado.h"
#include "Fixtures.h"
#include "RegistrosPasta.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// ".", "..", then "last" whose recorded 600 bytes run past the 512 bytes of data.
std::vector<uint8_t> PastaComRegistroAlem() {
    std::vector<uint8_t> d;
    AnexarRegistro(d, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(d, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(d, 0x300, 0, "last", 600, TIPO_DENTRY_ARQUIVO);
    d.resize(512);
    return d;
}

} // namespace

TEST(RegistrosPasta, ARecordPastTheDataIsListedAndFlagged) {
    const auto dados = PastaComRegistroAlem();
    const TAnaliseRegistros a = AnalisarRegistros(dados);
    ASSERT_EQ(a.Registros.size(), 3u);
    const TRegistro& x = a.Registros.back();
    EXPECT_TRUE(x.Ultrapassa);
    EXPECT_TRUE(a.Ultrapassa());
    EXPECT_EQ(x.Nome, "last");
    EXPECT_EQ(x.Inode, 0x300u);
    EXPECT_EQ(x.Inicio, 24u);
    EXPECT_EQ(x.Comprimento, 512u - 24); // cut to the data
    EXPECT_NE(a.Defeito.find("ultrapassa o fim dos dados"), std::string::npos) << a.Defeito;
    EXPECT_FALSE(a.Registros[1].Ultrapassa);
}

TEST(RegistrosPasta, ARecordPastTheDataIsReadListedAndNeverRewritten) {
    TDiscoMontado d;
    d.Raiz(PastaComRegistroAlem());
    d.p->Montar();
    TPasta& raiz = *d.p->Raiz;
    EXPECT_EQ(d.Nomes(raiz), (std::vector<std::string>{".", "..", "last"}));
    EXPECT_FALSE(raiz.LidaInteira);
    EXPECT_NE(raiz.Defeito.find("o registro no byte 24 ultrapassa o fim dos dados da pasta"), std::string::npos);

    const auto antes = d.img->Ler(0, static_cast<size_t>(d.img->Tamanho()));
    TRegistroErros erros;
    EXPECT_FALSE(raiz.NovaPasta("novo"));
    EXPECT_FALSE(raiz.Renomear(raiz.Entrada(2), "outro"));
    EXPECT_FALSE(raiz.Excluir(raiz.Entrada(2)));
    ASSERT_EQ(erros.Textos.size(), 3u);
    for (const auto& t : erros.Textos) EXPECT_NE(t.find("ultrapassa o fim dos dados da pasta"), std::string::npos) << t;
    d.hdd.Fechar();
    EXPECT_TRUE(d.img->Ler(0, static_cast<size_t>(d.img->Tamanho())) == antes);
}

TEST(RegistrosPasta, ARecordThatCameToRunPastTheDataStopsAChange) {
    // Read whole, then the folder's size shrinks on the disk under the last record ("b", run to
    // the sector's end): a change would rewrite its sector, so it is refused.
    TDiscoMontado d;
    const auto dados = PastaEmSetores(
        {{0x212, 0, ".", TIPO_DENTRY_PASTA}, {0x212, 0, "..", TIPO_DENTRY_PASTA}, {0x300, 0, "b", TIPO_DENTRY_ARQUIVO}});
    d.Raiz(dados);
    d.p->Montar();
    TPasta& raiz = *d.p->Raiz;
    ASSERT_TRUE(raiz.LidaInteira) << raiz.Defeito;
    d.Raiz(dados, {}, 256);

    const auto antes = d.img->Ler(0, static_cast<size_t>(d.img->Tamanho()));
    TRegistroErros erros;
    EXPECT_FALSE(raiz.NovaPasta("novo"));
    EXPECT_FALSE(raiz.Renomear(raiz.Entrada(2), "c"));
    raiz.Gravar();
    ASSERT_EQ(erros.Textos.size(), 3u);
    for (const auto& t : erros.Textos) EXPECT_NE(t.find("não são mais os listados"), std::string::npos) << t;
    d.hdd.Fechar();
    EXPECT_TRUE(d.img->Ler(0, static_cast<size_t>(d.img->Tamanho())) == antes);
}
