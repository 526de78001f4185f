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
