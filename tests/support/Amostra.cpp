#include "Amostra.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

#include "Datas.h"
#include "Fixtures.h"

namespace tessarine::teste {

namespace {
std::vector<uint8_t> Texto(const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); }

const char* const kLeiaMe =
    "This is the sample disk image of Tessarine.\r\n"
    "It holds two partitions, +DATA and +GAMES, with a few folders and files to try the\r\n"
    "program on: copy them to the PC, add your own, rename and delete them.\r\n";

// 1 GiB: free space stays behind the last partition, as the game installer's tool wants.
constexpr uint32_t kSetoresDisco = 2097152;

// The console's driver reads the chain only behind a master header that names the maker,
// the version 2, the disk's size in sectors and its creation time in its second 256 bytes.
void Identificar(TImagem& img) {
    TAPA_Header h = img.LerHeader(0);
    const std::span<uint8_t, 1024> b = h.Bytes();
    auto u32 = [&b](size_t pos, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) b[pos + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    static const char kFabricante[] = "Sony Computer Entertainment Inc.";
    static_assert(sizeof kFabricante - 1 == 32);
    std::memcpy(&b[0x100], kFabricante, 32);
    u32(0x120, 2);
    u32(0x124, static_cast<uint32_t>(img.Tamanho() / 512));
    const TPS2_Time agora = AgoraPS2();
    std::memcpy(&b[0x128], &agora, sizeof agora);
    GravarHeader(img, 0, h);
}

// A folder object for the sub-folder `nome` of `pai`, read from the disk.
std::unique_ptr<TPasta> SubPasta(TPasta& pai, const std::string& nome) {
    for (const auto& e : pai.Entradas)
        if (e->Arquivo == 0 && e->Nome == nome) {
            // The entry supplies the inode zone and part number; LerPasta then has to run before
            // the folder is used, to load its contents.
            auto p = std::make_unique<TPasta>(pai.Particao, e->Inode, e->Nome, e->Sub);
            pai.Particao->LerPasta(p.get());
            return p;
        }
    throw std::runtime_error("folder " + nome + " was not made");
}

// Folders and files through the model's own operations, as the program would add them.
void Preencher(const std::string& caminho) {
    // Holds the source files on the PC side and removes them when this function ends, also when it
    // throws.
    TPastaTemp pc;
    auto arquivo = [&pc](const std::string& nome, const std::vector<uint8_t>& bytes) {
        EscreverArquivoPC(pc.Arquivo(nome), bytes);
        return pc.Arquivo(nome);
    };
    // Made before the disk is opened, so that messages reported from Abrir onwards are collected
    // too.
    TRegistroErros erros;
    THDD hdd;
    if (!hdd.Abrir(caminho) || hdd.NumeroParticoes() != 2) throw std::runtime_error("the new image does not open");
    // The &= below does not short-circuit: after a refusal the remaining steps still run, and the
    // outcome is judged once at the end.
    bool ok = true;

    TParticao* dados = hdd.Particao(0);
    dados->Montar();
    TPasta& raiz = *dados->Raiz;
    ok &= raiz.NovaPasta("SAVES");
    ok &= raiz.NovaPasta("MUSIC");
    ok &= raiz.AdicionarArquivo(arquivo("readme.txt", Texto(kLeiaMe)), nullptr);
    // Each file has its own fixed seed, so every run produces the same contents.
    ok &= raiz.AdicionarArquivo(arquivo("photo.bin", BytesAleatorios(100000, 1)), nullptr);
    auto saves = SubPasta(raiz, "SAVES");
    ok &= saves->AdicionarArquivo(arquivo("slot1.sav", BytesAleatorios(20000, 2)), nullptr);
    ok &= saves->AdicionarArquivo(arquivo("slot2.sav", BytesAleatorios(4096, 3)), nullptr);
    auto musica = SubPasta(raiz, "MUSIC");
    ok &= musica->AdicionarArquivo(arquivo("track01.raw", BytesAleatorios(300000, 4)), nullptr);

    TParticao* jogos = hdd.Particao(1);
    jogos->Montar();
    TPasta& raizJogos = *jogos->Raiz;
    ok &= raizJogos.NovaPasta("CFG");
    ok &= raizJogos.AdicionarArquivo(arquivo("games.lst", Texto("SAMPLE GAME ONE\r\nSAMPLE GAME TWO\r\n")), nullptr);
    auto cfg = SubPasta(raizJogos, "CFG");
    ok &= cfg->AdicionarArquivo(arquivo("settings.cfg", Texto("language=en\r\nvideo=ntsc\r\n")), nullptr);

    // Closed before the verdict, so failures recorded while closing count as well, and before the
    // caller renames the file.
    hdd.Fechar();
    if (!ok || !erros.Textos.empty() || hdd.HouveFalha())
        throw std::runtime_error(erros.Textos.empty() ? "the model refused a file" : erros.Textos.front());
}
} // namespace

bool GravarAmostra(const std::string& caminho, std::string& erro) {
    // Written beside the target and renamed at the end, so that a broken run leaves no
    // half-made image to be opened later.
    const std::string temporario = caminho + ".parcial";
    try {
        TCadeia cadeia;
        cadeia.Mestre().Particao("+DATA", SETORES_128MIB).Particao("+GAMES", 2 * SETORES_128MIB);
        {
            TImagem img(temporario, static_cast<int64_t>(kSetoresDisco) * 512);
            cadeia.Gravar(img);
            Identificar(img);
            LancarPFS(img, cadeia);
        }
        Preencher(temporario);
        std::filesystem::rename(temporario, caminho);
        return true;
    } catch (const std::exception& e) {
        erro = e.what();
        std::error_code ec;
        std::filesystem::remove(temporario, ec);
        return false;
    }
}

} // namespace tessarine::teste
