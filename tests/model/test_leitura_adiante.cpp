// Read-ahead of sequential reads: the same bytes and the same failures as plain reads, and
// never a byte older than the last write or than the start of the operation.
#include <gtest/gtest.h>

#include <cstring>

#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

constexpr int64_t kImagem = 6 << 20;
constexpr int64_t kInicio = 8192; // where the sequential reads start

struct TLeitura {
    TImagem img{kImagem};
    std::vector<uint8_t> conteudo = BytesAleatorios(static_cast<size_t>(kImagem - kInicio), 11);
    TDispositivoTeste disp;
    THDD hdd;
    TLeitura() {
        GravarHeader(img, 0, NovoHeader("__mbr", 0, 16, 0, 0));
        img.Escrever(kInicio, conteudo);
        if (!hdd.Abrir(img.Caminho())) throw std::runtime_error("cannot open the fixture");
        hdd.Posicionar(kInicio, FILE_BEGIN);
    }
    // The next piece of n bytes; false when it differs from the image.
    bool Peca(int64_t& pos, uint32_t n) {
        std::vector<uint8_t> buf(n);
        if (hdd.Ler(buf, n) != n) return false;
        bool igual = std::memcmp(buf.data(), conteudo.data() + (pos - kInicio), n) == 0;
        pos += n;
        return igual;
    }
};

} // namespace

TEST(LeituraAdiante, MesmosBytesQueALeituraSimplesAteOFim) {
    TLeitura t;
    int64_t pos = kInicio;
    // Zone-sized pieces across several window refills, then sector-sized ones.
    while (pos + 8192 <= kImagem - 4096) ASSERT_TRUE(t.Peca(pos, 8192)) << pos;
    while (pos < kImagem) ASSERT_TRUE(t.Peca(pos, 512)) << pos;
    EXPECT_FALSE(t.hdd.HouveFalha());
    // Past the end: nothing, and the failure is told.
    std::vector<uint8_t> buf(8192);
    EXPECT_EQ(t.hdd.Ler(buf, 8192), 0);
    EXPECT_TRUE(t.hdd.HouveFalha());
}

TEST(LeituraAdiante, ImagemQueAcabaNoMeioDeUmaPeca) {
    TLeitura t;
    int64_t pos = kInicio;
    t.disp.FimLeitura = kInicio + 3 * 8192 + 1000;
    ASSERT_TRUE(t.Peca(pos, 8192));
    ASSERT_TRUE(t.Peca(pos, 8192));
    ASSERT_TRUE(t.Peca(pos, 8192));
    EXPECT_FALSE(t.hdd.HouveFalha());
    std::vector<uint8_t> buf(8192);
    EXPECT_EQ(t.hdd.Ler(buf, 8192), 1000);
    EXPECT_TRUE(t.hdd.HouveFalha());
}

TEST(LeituraAdiante, UmaEscritaNoMeioEVistaPelaLeituraSeguinte) {
    TLeitura t;
    int64_t pos = kInicio;
    ASSERT_TRUE(t.Peca(pos, 8192));
    ASSERT_TRUE(t.Peca(pos, 8192)); // the window now holds what follows
    std::vector<uint8_t> novo = BytesAleatorios(8192, 12);
    t.hdd.Posicionar(pos, FILE_BEGIN);
    t.hdd.Escrever(novo, 8192);
    std::memcpy(t.conteudo.data() + (pos - kInicio), novo.data(), novo.size());
    t.hdd.Posicionar(pos, FILE_BEGIN);
    EXPECT_TRUE(t.Peca(pos, 8192));
    EXPECT_TRUE(t.Peca(pos, 8192));
}

TEST(LeituraAdiante, UmaNovaOperacaoLeDoDisco) {
    TLeitura t;
    int64_t pos = kInicio;
    ASSERT_TRUE(t.Peca(pos, 8192));
    ASSERT_TRUE(t.Peca(pos, 8192));
    // The disk fails from here on: the next operation must see it, not the window.
    t.disp.FalharLeituras = true;
    t.hdd.LimparFalhas();
    std::vector<uint8_t> buf(8192);
    EXPECT_EQ(t.hdd.Ler(buf, 8192), 0);
    EXPECT_TRUE(t.hdd.HouveFalha());
}
