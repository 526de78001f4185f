// Any bytes as a disk, then every kind of change. Every write must land inside the pieces
// of the partition changed (or, for creation, behind the chain's end and on the two headers
// it links); anything else aborts.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ClassesTessarine.h"
#include "Fixtures.h"
#include "ImagemFuzz.h"

using namespace tessarine;

namespace {

using TFaixas = std::vector<std::pair<int64_t, int64_t>>;

constexpr int64_t kTamanhoDrive = 8LL << 30;

TFaixas PecasDe(const TParticao& p) {
    TFaixas f{{p.Posicao, p.Posicao + std::max<int64_t>(p.Tamanho, 1024)}};
    for (int s = 1; s <= p.NumSubs; ++s) {
        int64_t ini = static_cast<int64_t>(static_cast<uint32_t>(p.Subs[static_cast<size_t>(s)].Inicio)) * 512;
        f.push_back({ini, ini + static_cast<int64_t>(static_cast<uint32_t>(p.Subs[static_cast<size_t>(s)].Tamanho)) * 512});
    }
    return f;
}

void Conferir(teste::TDispositivoTeste& disp, const TFaixas& permitidas, const char* operacao) {
    if (disp.EscreveuForaDe(permitidas)) {
        std::fprintf(stderr, "write out of place during %s\n", operacao);
        for (const auto& e : disp.Escritas) std::fprintf(stderr, "  write %lld +%lld\n", (long long)e.Pos, (long long)e.Tamanho);
        for (const auto& [a, b] : permitidas) std::fprintf(stderr, "  allowed [%lld, %lld)\n", (long long)a, (long long)b);
        std::abort();
    }
    disp.Escritas.clear();
}

struct TAmbiente {
    teste::TPastaDrives drives;
    teste::TPastaTemp pc;
    std::string drive;
    std::string arquivo;
    TAmbiente() {
        drive = drives.Adicionar(0, kTamanhoDrive);
        arquivo = pc.Arquivo("pequeno.bin");
        teste::EscreverArquivoPC(arquivo, teste::BytesAleatorios(3000, 5));
        DefinirRelatorErro([](const std::string&) {});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    static TAmbiente amb;
    fuzz::EscreverImagem(amb.drive, kTamanhoDrive, dados, n);
    teste::TDispositivoTeste disp;
    THDD hdd;
    if (!hdd.Abrir(amb.drive)) return 0;
    disp.Escritas.clear();

    TParticao* alvo = nullptr;
    for (int32_t i = 0; i < hdd.NumeroParticoes() && !alvo; ++i) {
        TParticao* p = hdd.Particao(i);
        p->Montar();
        if (p->Raiz) alvo = p;
    }
    Conferir(disp, {}, "mounting");
    if (alvo) {
        TFaixas pecas = PecasDe(*alvo);
        TPasta* raiz = alvo->Raiz.get();
        raiz->AdicionarArquivo(amb.arquivo, [](void*) {});
        Conferir(disp, pecas, "adding a file");
        raiz->NovaPasta("nova");
        Conferir(disp, pecas, "making a folder");
        if (raiz->NumeroEntradas() > 2) {
            TEntrada* e = raiz->Entrada(raiz->NumeroEntradas() - 1);
            raiz->Renomear(e, "renomeado");
            Conferir(disp, pecas, "renaming");
            raiz->Excluir(e);
            Conferir(disp, pecas, "deleting");
        }
        alvo->Renomear("+outro");
        Conferir(disp, pecas, "renaming the partition");
    }
    if (hdd.NumeroParticoes() > 0) {
        TParticao* p = hdd.Particao(0);
        p->Formatar();
        Conferir(disp, PecasDe(*p), "formatting");
    }
    int64_t maximo = 0;
    TAPA_Header ultimo{};
    hdd.LerUltimaParticao(maximo, ultimo);
    int64_t inicioUltimo = static_cast<int64_t>(static_cast<uint32_t>(ultimo.Inicio)) * 512;
    int64_t fim = (static_cast<int64_t>(static_cast<uint32_t>(ultimo.Inicio)) +
                   static_cast<uint32_t>(ultimo.Tamanho)) * 512;
    hdd.CriarParticao("+fuzz", 128LL << 20);
    Conferir(disp, {{0, 1024}, {inicioUltimo, inicioUltimo + 1024}, {fim, kTamanhoDrive}}, "creating a partition");
    return 0;
}
