// Raw drives through udisks2: a stand-in service on a private bus answers for drives that the
// program may not open itself.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "BarramentoTeste.h"
#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

const std::string kAbertura = "rw " + std::to_string(O_EXCL);

// Skips the test when this machine cannot run the bus.
#define EXIGIR_BARRAMENTO(b)                                 \
    do {                                                     \
        if (!(b).Falta().empty()) GTEST_SKIP() << (b).Falta(); \
        ASSERT_TRUE((b).Pronto());                           \
    } while (0)

// A PS2 disk with one formatted partition.
struct TDiscoDoDrive {
    TDiscoDoDrive() {
        cadeia.Mestre().Particao("+JOGOS", SETORES_128MIB);
        img = std::make_unique<TImagem>(static_cast<int64_t>(cadeia.Fim()) * 512);
        cadeia.Gravar(*img);
        LancarPFS(*img, cadeia);
    }
    TCadeia cadeia;
    std::unique_ptr<TImagem> img;
};

TDriveUDisks Drive(const TPastaDrives& drives, int d, int64_t tamanho, const std::string& imagem = "") {
    return {drives.Caminho(d), "sd" + std::string(1, static_cast<char>('a' + d)), tamanho, imagem, false, ""};
}

} // namespace

// Listed without a password asked: the size is udisks2's; a drive with a mounted file system,
// on itself or on a partition, is left out as the exclusive open leaves it out. A drive the
// program opens itself is not asked of udisks2.
TEST(UDisks, TheChooserListsTheDrivesItKnows) {
    TSeparadoresFixos sep(",", ".");
    TPastaDrives drives;
    TBarramentoTeste bus;
    EXIGIR_BARRAMENTO(bus);
    drives.Adicionar(0, 1LL << 30); // one the program opens itself
    TDriveUDisks recusa = Drive(drives, 4, 250059350016LL);
    recusa.Recusa = true;
    TDriveUDisks disco = Drive(drives, 5, 1LL << 40), particao = Drive(drives, 6, 1LL << 40),
                 livre = Drive(drives, 7, 80026361856LL);
    disco.Montado = "disco";
    particao.Montado = "particao";
    livre.Montado = "livre";
    ASSERT_TRUE(bus.ServirUDisks(
        {Drive(drives, 0, 1LL << 40), Drive(drives, 3, 2000398934016LL), recusa, disco, particao, livre}));
    std::vector<std::string> lista;
    THDD::ListarDiscos(lista);
    EXPECT_EQ(lista, (std::vector<std::string>{"HDD 0 - (1GB)", "HDD 3 - (1,863GB)", "HDD 4 - (233GB)",
                                               "HDD 7 - (75GB)"}));
    EXPECT_TRUE(bus.Aberturas().empty());
}

// Mounting reads the partitions through the descriptor udisks2 hands out, and what is added
// through it is on the disk.
TEST(UDisks, MountingGoesThroughTheDescriptor) {
    TRegistroErros erros;
    TPastaDrives drives;
    TBarramentoTeste bus;
    EXIGIR_BARRAMENTO(bus);
    TDiscoDoDrive disco;
    const int64_t tamanho = static_cast<int64_t>(disco.cadeia.Fim()) * 512;
    ASSERT_TRUE(bus.ServirUDisks({Drive(drives, 3, tamanho, disco.img->Caminho())}));
    TPastaTemp pc;
    const std::string origem = pc.Arquivo("save.bin");
    const auto bytes = BytesAleatorios(100000, 21);
    EscreverArquivoPC(origem, bytes);
    {
        THDD hdd;
        ASSERT_TRUE(hdd.Abrir(drives.Caminho(3)));
        EXPECT_FALSE(hdd.Imagem);
        EXPECT_EQ(hdd.Tamanho, tamanho);
        ASSERT_EQ(hdd.NumeroParticoes(), 1);
        TParticao* p = hdd.Particao(0);
        EXPECT_EQ(p->Nome, "+JOGOS");
        p->Montar();
        ASSERT_TRUE(p->Raiz);
        ASSERT_TRUE(p->Raiz->AdicionarArquivo(origem, nullptr));
        // One opener at a time, through udisks2 as well.
        THDD segundo;
        EXPECT_FALSE(segundo.Abrir(drives.Caminho(3)));
        EXPECT_EQ(erros.Textos, std::vector<std::string>{MSG_FALHA_ACESSO});
        hdd.Fechar();
    }
    EXPECT_EQ(bus.Aberturas(), (std::vector<std::string>{kAbertura, kAbertura}));
    THDD relido;
    ASSERT_TRUE(relido.Abrir(disco.img->Caminho()));
    TParticao* p = relido.Particao(0);
    p->Montar();
    ASSERT_TRUE(p->Raiz);
    ASSERT_EQ(p->Raiz->NumeroEntradas(), 3);
    EXPECT_EQ(p->Raiz->Entrada(2)->Nome, "save.bin");
    const std::string copia = pc.Arquivo("copia.bin");
    ASSERT_TRUE(p->Raiz->Entrada(2)->CopiarPara(copia, nullptr));
    EXPECT_EQ(LerArquivoPC(copia), bytes);
    EXPECT_EQ(erros.Textos.size(), 1u);
}

// Refused by polkit (or the prompt dismissed), and a drive with a mounted file system: the
// access message, and nothing open.
TEST(UDisks, RefusedOrMountedGivesTheAccessMessage) {
    TPastaDrives drives;
    TBarramentoTeste bus;
    EXIGIR_BARRAMENTO(bus);
    TDiscoDoDrive disco;
    TDriveUDisks recusa = Drive(drives, 4, 1 << 30, disco.img->Caminho());
    recusa.Recusa = true;
    TDriveUDisks montado = Drive(drives, 5, 1 << 30, disco.img->Caminho());
    montado.Montado = "particao";
    ASSERT_TRUE(bus.ServirUDisks({recusa, montado}));
    for (int d : {4, 5}) {
        SCOPED_TRACE(d);
        TRegistroErros erros;
        THDD hdd;
        EXPECT_FALSE(hdd.Abrir(drives.Caminho(d)));
        EXPECT_EQ(erros.Textos, std::vector<std::string>{MSG_FALHA_ACESSO});
        EXPECT_FALSE(hdd.Aberto());
    }
    // The mounted one was not even asked for.
    EXPECT_EQ(bus.Aberturas(), std::vector<std::string>{kAbertura});
}

// No system bus, or one without udisks2: only what the program opens itself.
TEST(UDisks, WithoutTheServiceAsBefore) {
    TSeparadoresFixos sep(",", ".");
    for (bool semDaemon : {true, false}) {
        SCOPED_TRACE(semDaemon ? "no bus" : "no udisks2");
        TPastaDrives drives;
        TBarramentoTeste bus(semDaemon);
        if (!semDaemon) EXIGIR_BARRAMENTO(bus);
        drives.Adicionar(1, 1LL << 30);
        std::vector<std::string> lista;
        THDD::ListarDiscos(lista);
        EXPECT_EQ(lista, std::vector<std::string>{"HDD 1 - (1GB)"});
        TRegistroErros erros;
        THDD hdd;
        EXPECT_FALSE(hdd.Abrir(drives.Caminho(3)));
        EXPECT_EQ(erros.Textos, std::vector<std::string>{MSG_FALHA_ACESSO});
    }
}
