// PC files of the platform layer: replacing an existing file, names beyond ASCII, the
// system's own error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "ArquivoPC.h"
#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// In pieces that do not divide the buffer: some find too little room left in it.
bool Gravar(const std::string& caminho, const std::vector<uint8_t>& bytes, std::string* erro = nullptr) {
    TArquivoPCSaida s;
    bool ok = s.Criar(caminho);
    for (size_t feito = 0; ok && feito < bytes.size();) {
        const size_t n = std::min<size_t>(bytes.size() - feito, 5000);
        std::span<uint8_t> livre = s.Reservar(n);
        ok = livre.size() >= n;
        if (ok) std::memcpy(livre.data(), bytes.data() + feito, n);
        ok = ok && s.Confirmar(n);
        feito += n;
    }
    ok = ok && s.Concluir();
    if (erro) *erro = s.Erro();
    return ok;
}

struct TFalhaDeRenomear {
    explicit TFalhaDeRenomear(TFalhaRenomear f) { DefinirFalhaRenomear(std::move(f)); }
    ~TFalhaDeRenomear() { DefinirFalhaRenomear(nullptr); }
};

bool TerminaCom(const std::string& s, const std::string& fim) {
    return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}

} // namespace

TEST(ArquivoPC, ReplacingKeepsTheOldFileUntilTheNewOneIsInPlace) {
    const auto velho = BytesAleatorios(30000, 1), novo = BytesAleatorios(3 << 20, 2);
    struct TCaso {
        const char* nome;
        bool existe;                                                // a file of that name is there
        std::function<bool(const std::string&, const std::string&)> falha; // which rename fails
        bool ok;
        std::vector<std::string> ficam;
        bool comNovo; // "f" holds the new bytes (else the old ones)
    };
    const auto doDestino = [](const std::string& de, const std::string&) { return TerminaCom(de, "/f"); };
    const auto doTemporario = [](const std::string& de, const std::string&) { return de.find(".~tessarine") != std::string::npos && de.find("velho") == std::string::npos; };
    const TCaso casos[] = {
        {"over an existing file", true, nullptr, true, {"f"}, true},
        {"into a new file", false, nullptr, true, {"f"}, true},
        {"the old file cannot step aside", true, doDestino, false, {"f"}, false},
        {"the new file cannot take the name", true, doTemporario, false, {"f"}, false},
        {"a new file cannot take the name", false, doTemporario, false, {}, false},
        // Nothing can be renamed back: the old file is kept under its aside name, and said so.
        {"the old file cannot come back", true,
         [](const std::string& de, const std::string&) { return !TerminaCom(de, "/f"); }, false,
         {"f.~tessarine-velho0"}, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TPastaTemp pc;
        const std::string f = pc.Arquivo("f");
        if (c.existe) EscreverArquivoPC(f, velho);
        std::string erro;
        bool ok;
        {
            TFalhaDeRenomear falha(c.falha);
            ok = Gravar(f, novo, &erro);
        }
        EXPECT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_FALSE(erro.empty());
        }
        EXPECT_EQ(ArquivosEm(pc), c.ficam);
        if (c.ficam == std::vector<std::string>{"f"}) {
            EXPECT_EQ(LerArquivoPC(f), c.comNovo ? novo : velho);
        }
        if (c.ficam == std::vector<std::string>{"f.~tessarine-velho0"}) {
            EXPECT_NE(erro.find(pc.Arquivo("f.~tessarine-velho0")), std::string::npos) << erro;
            EXPECT_EQ(LerArquivoPC(pc.Arquivo("f.~tessarine-velho0")), velho);
        }
    }
}

// Every name for putting the old file aside is taken: the old file stays, and the text says why.
TEST(ArquivoPC, NoNameLeftToPutTheOldFileAside) {
    TPastaTemp pc;
    const std::string f = pc.Arquivo("f");
    const auto velho = BytesAleatorios(100, 1);
    EscreverArquivoPC(f, velho);
    for (int i = 0; i < 1000; ++i) EscreverArquivoPC(f + ".~tessarine-velho" + std::to_string(i), {});
    std::string erro;
    EXPECT_FALSE(Gravar(f, BytesAleatorios(100, 2), &erro));
    EXPECT_NE(erro.find("nome livre"), std::string::npos) << erro;
    EXPECT_EQ(LerArquivoPC(f), velho);
    EXPECT_EQ(ArquivosEm(pc).size(), 1001u); // no temporary file left
}

TEST(ArquivoPC, NamesBeyondAsciiAndTheSystemsTexts) {
    TPastaTemp pc;
    const std::string nome = pc.Arquivo("café ü 名前.bin");
    const auto bytes = BytesAleatorios((1 << 20) + 777, 3);
    ASSERT_TRUE(Gravar(nome, bytes));
    TArquivoPCEntrada e;
    ASSERT_TRUE(e.Abrir(nome)) << e.Erro();
    EXPECT_EQ(e.Tamanho(), static_cast<int64_t>(bytes.size()));
    std::vector<uint8_t> lido(bytes.size() + 10);
    EXPECT_EQ(e.Ler(lido.data(), 1000), 1000);
    EXPECT_EQ(e.Ler(lido.data() + 1000, lido.size() - 1000), static_cast<int64_t>(bytes.size()) - 1000);
    lido.resize(bytes.size());
    EXPECT_EQ(lido, bytes);
    e.Fechar();
    EXPECT_EQ(ArquivosEm(pc), std::vector<std::string>{"café ü 名前.bin"});

    // Failures carry the system's text; nothing is left behind.
    std::filesystem::create_directory(pc.Arquivo("pasta"));
    const std::pair<std::string, std::string> ruins[] = {
        {pc.Arquivo("nao/existe.bin"), TextoSemCaminho()},
        {pc.Arquivo("pasta"), TextoEhPasta()},
    };
    for (const auto& [ruim, texto] : ruins) {
        SCOPED_TRACE(ruim);
        std::string erro;
        EXPECT_FALSE(Gravar(ruim, bytes, &erro));
        EXPECT_EQ(erro, texto);
    }
    TArquivoPCEntrada faltando;
    EXPECT_FALSE(faltando.Abrir(pc.Arquivo("nao/existe.bin")));
    EXPECT_EQ(faltando.Erro(), TextoSemCaminho());
    EXPECT_EQ(ArquivosEm(pc), (std::vector<std::string>{"café ü 名前.bin", "pasta"}));
}

#ifndef _WIN32
// A link stays a link: the file it names takes the new bytes.
TEST(ArquivoPC, ReplacingThroughALinkReplacesTheFileItNames) {
    TPastaTemp pc;
    const std::string alvo = pc.Arquivo("alvo.bin"), elo = pc.Arquivo("elo.bin");
    EscreverArquivoPC(alvo, BytesAleatorios(1000, 1));
    std::filesystem::create_symlink("alvo.bin", elo);
    const auto novo = BytesAleatorios(5000, 2);
    std::string erro;
    ASSERT_TRUE(Gravar(elo, novo, &erro)) << erro;
    EXPECT_TRUE(std::filesystem::is_symlink(elo));
    EXPECT_EQ(LerArquivoPC(alvo), novo);
    EXPECT_EQ(ArquivosEm(pc), (std::vector<std::string>{"alvo.bin", "elo.bin"}));
}
#endif

TEST(ArquivoPC, BuffersAlinhadosAPagina) {
    TPastaTemp pasta;
    auto alinhado = [](const uint8_t* p) { return p && reinterpret_cast<uintptr_t>(p) % 4096 == 0; };
    TArquivoPCSaida s;
    ASSERT_TRUE(s.Criar(pasta.Arquivo("f")));
    // With the buffer empty, the room starts where the buffer does.
    std::span<uint8_t> livre = s.Reservar(8192);
    ASSERT_GE(livre.size(), 8192u);
    EXPECT_TRUE(alinhado(livre.data()));
    std::memset(livre.data(), 0x42, 8192);
    ASSERT_TRUE(s.Confirmar(8192));
    ASSERT_TRUE(s.Concluir());
    TArquivoPCEntrada e;
    ASSERT_TRUE(e.Abrir(pasta.Arquivo("f")));
    EXPECT_TRUE(alinhado(e.Buffer()));
    std::vector<uint8_t> lido(8192);
    EXPECT_EQ(e.Ler(lido.data(), lido.size()), 8192);
    EXPECT_EQ(lido, std::vector<uint8_t>(8192, 0x42));
}

// Sectors taken in place where the buffer holds them whole, the rest read: the same bytes.
TEST(ArquivoPC, TrechosSemCopiaEOResto) {
    TPastaTemp pasta;
    const auto bytes = BytesAleatorios((2 << 20) + 300, 6);
    EscreverArquivoPC(pasta.Arquivo("f"), bytes);
    TArquivoPCEntrada e;
    ASSERT_TRUE(e.Abrir(pasta.Arquivo("f")));
    std::vector<uint8_t> lido;
    size_t emLugar = 0;
    for (;;) {
        std::span<const uint8_t> t = e.Trecho(512);
        if (t.empty()) break;
        EXPECT_EQ(t.size(), 512u);
        lido.insert(lido.end(), t.begin(), t.end());
        ++emLugar;
    }
    // Only the 300 bytes at the end are not there whole.
    EXPECT_EQ(emLugar, (2u << 20) / 512);
    std::vector<uint8_t> resto(512);
    ASSERT_EQ(e.Ler(resto.data(), resto.size()), 300);
    lido.insert(lido.end(), resto.begin(), resto.begin() + 300);
    EXPECT_EQ(lido, bytes);
    EXPECT_TRUE(e.Trecho(512).empty());
    EXPECT_EQ(e.Ler(resto.data(), resto.size()), 0);
}
