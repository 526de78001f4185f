// Speed and memory of the disk model against plain baselines on the same bytes.
// Each scenario runs in a child process of its own so that its peak memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <vector>

#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

using Relogio = std::chrono::steady_clock;

double Medir(const std::function<void()>& f) {
    auto t0 = Relogio::now();
    f();
    return std::chrono::duration<double>(Relogio::now() - t0).count();
}

// Best of several runs; `preparar` runs untimed before each.
double Melhor(int vezes, const std::function<void()>& preparar, const std::function<void()>& f) {
    double melhor = 1e300;
    for (int i = 0; i < vezes; ++i) {
        if (preparar) preparar();
        melhor = std::min(melhor, Medir(f));
    }
    return melhor;
}

void Relatar(const char* nome, double nosso, double base) {
    if (base > 0)
        std::printf("%-44s ours %8.3f s   baseline %8.3f s   ratio %5.2f\n", nome, nosso, base, nosso / base);
    else
        std::printf("%-44s ours %8.3f s\n", nome, nosso);
    std::fflush(stdout);
}

void Falhar(const char* o_que) {
    std::fprintf(stderr, "bench: %s\n", o_que);
    std::exit(1);
}

// Plain copy of n bytes between two files with a 1 MiB buffer.
void CopiaSimples(const std::string& de, int64_t posDe, const std::string& para, int64_t posPara, int64_t n,
                  bool criar) {
    int a = ::open(de.c_str(), O_RDONLY);
    int b = ::open(para.c_str(), criar ? (O_WRONLY | O_CREAT | O_TRUNC) : O_WRONLY, 0644);
    if (a < 0 || b < 0) Falhar("open");
    std::vector<uint8_t> buf(1 << 20);
    while (n > 0) {
        size_t k = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(buf.size())));
        ssize_t r = ::pread(a, buf.data(), k, posDe);
        if (r <= 0) Falhar("read");
        if (::pwrite(b, buf.data(), static_cast<size_t>(r), posPara) != r) Falhar("write");
        posDe += r;
        posPara += r;
        n -= r;
    }
    ::fsync(b);
    ::close(a);
    ::close(b);
}

// A 40 GB drive (a sparse file behind the drive seam) holding one new 10,240 MiB partition.
struct TDiscoGrande {
    TPastaDrives drives;
    std::string caminho;
    TDiscoGrande() {
        caminho = drives.Adicionar(0, 40'000'000'000LL);
        TImagem disco(caminho, 40'000'000'000LL);
        GravarHeader(disco, 0, NovoHeader("__mbr", 0, SETORES_128MIB, 0, 0));
        THDD hdd;
        if (!hdd.Abrir(caminho)) Falhar("open drive");
        hdd.CriarParticao("+BENCH", 10240LL << 20);
        hdd.Fechar();
    }
};

void CenarioCopiarParaFora(int64_t bytes) {
    TDiscoGrande disco;
    TPastaTemp pc;
    std::string origem = pc.Arquivo("grande.bin");
    {
        std::vector<uint8_t> bloco = BytesAleatorios(1 << 20, 1);
        int fd = ::open(origem.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int64_t k = 0; k < bytes; k += static_cast<int64_t>(bloco.size()))
            if (::write(fd, bloco.data(), bloco.size()) != static_cast<ssize_t>(bloco.size())) Falhar("write");
        ::close(fd);
    }
    THDD hdd;
    if (!hdd.Abrir(disco.caminho)) Falhar("open");
    TParticao* p = hdd.Particao(0);
    p->Montar();
    if (!p->Raiz) Falhar("mount");
    uint64_t chamadas = 0;
    TEventoProgresso progresso = [&](void*) { ++chamadas; };

    // Adding: ours against a plain copy of the same bytes into the image.
    TEntrada* e = nullptr;
    double nosso = Melhor(3,
                          [&] {
                              if (p->Raiz->NumeroEntradas() > 2) p->Raiz->Excluir(p->Raiz->Entrada(2));
                          },
                          [&] {
                              if (!p->Raiz->AdicionarArquivo(origem, progresso)) Falhar("add");
                          });
    e = p->Raiz->Entrada(p->Raiz->NumeroEntradas() - 1);
    TPFS_Inode ino{};
    p->LerInode(e->Inode, ino, e->Sub);
    int64_t posDados = p->PosicaoBloco(ino.Segmentos[1].Bloco, static_cast<uint8_t>(ino.Segmentos[1].Sub));
    double base = Melhor(3, nullptr, [&] { CopiaSimples(origem, 0, disco.caminho, posDados, bytes, false); });
    Relatar("add a 1 GiB PC file (AdicionarArquivo)", nosso, base);

    // Copying out: ours against a plain copy of the same bytes from the image.
    std::string destino = pc.Arquivo("copia.bin");
    nosso = Melhor(3, nullptr, [&] {
        if (!e->CopiarPara(destino, progresso)) Falhar("copy out");
    });
    base = Melhor(3, nullptr, [&] { CopiaSimples(disco.caminho, posDados, destino, 0, bytes, true); });
    Relatar("copy a 1 GiB file out (CopiarPara)", nosso, base);
    std::printf("    progress callbacks: %llu\n", static_cast<unsigned long long>(chamadas));
}

void CenarioCriarEFormatar() {
    TPastaDrives drives;
    std::string caminho = drives.Adicionar(0, 40'000'000'000LL);
    TImagem disco(caminho, 40'000'000'000LL);
    double criar = Melhor(3,
                          [&] { GravarHeader(disco, 0, NovoHeader("__mbr", 0, SETORES_128MIB, 0, 0)); },
                          [&] {
                              THDD hdd;
                              if (!hdd.Abrir(caminho)) Falhar("open");
                              hdd.CriarParticao("+NOVA", 10240LL << 20);
                              hdd.Fechar();
                          });
    Relatar("create a 10,240 MiB partition (CriarParticao)", criar, 0);
    THDD hdd;
    if (!hdd.Abrir(caminho) || hdd.NumeroParticoes() < 1) Falhar("open");
    double formatar = Melhor(3, nullptr, [&] { hdd.Particao(0)->Formatar(); });
    Relatar("format that partition (Formatar)", formatar, 0);
}

void CenarioMontarPastaGrande() {
    TDiscoGrande disco;
    TPastaTemp pc;
    std::string vazio = pc.Arquivo("f");
    EscreverArquivoPC(vazio, std::vector<uint8_t>(100, 1));
    {
        THDD hdd;
        if (!hdd.Abrir(disco.caminho)) Falhar("open");
        TParticao* p = hdd.Particao(0);
        p->Montar();
        for (int i = 0; i < 50; ++i)
            if (!p->Raiz->NovaPasta("pasta" + std::to_string(i))) Falhar("folder");
        TEntrada* alvo = p->Raiz->Entrada(2);
        TPasta grande(p, alvo->Inode, alvo->Nome, alvo->Sub);
        p->LerPasta(&grande);
        for (int i = 0; i < 5000; ++i) {
            char nome[64];
            std::snprintf(nome, sizeof nome, "%s/arquivo_de_teste_numero_%05d", pc.Caminho().c_str(), i);
            std::rename(vazio.c_str(), nome);
            if (!grande.AdicionarArquivo(nome, nullptr)) Falhar("add");
            std::rename(nome, vazio.c_str());
        }
        hdd.Fechar();
    }
    int32_t n = 0;
    double nosso = Melhor(5, nullptr, [&] {
        THDD hdd;
        if (!hdd.Abrir(disco.caminho)) Falhar("open");
        TParticao* p = hdd.Particao(0);
        p->Montar();
        TEntrada* alvo = p->Raiz->Entrada(2);
        TPasta grande(p, alvo->Inode, alvo->Nome, alvo->Sub);
        p->LerPasta(&grande);
        n = grande.NumeroEntradas();
    });
    int64_t registros = n + 50;
    double base = Melhor(5, nullptr, [&] {
        int fd = ::open(disco.caminho.c_str(), O_RDONLY);
        std::vector<uint8_t> buf(1024);
        // The same number of 1 KiB records, each at a position of its own.
        for (int64_t i = 0; i < registros; ++i)
            if (::pread(fd, buf.data(), buf.size(), (128LL << 20) + (4LL << 20) + i * 8192) < 0) Falhar("read");
        ::close(fd);
    });
    std::printf("    listed %d entries\n", n);
    Relatar("mount, list a folder of 5,000 files", nosso, base);
}

void CenarioEspacoLivre64() {
    TPastaDrives drives;
    std::string caminho = drives.Adicionar(0, 6'000'000'000LL);
    {
        TImagem disco(caminho, 6'000'000'000LL);
        GravarHeader(disco, 0, NovoHeader("__mbr", 0, SETORES_128MIB, 0, 0));
        THDD hdd;
        if (!hdd.Abrir(caminho)) Falhar("open");
        hdd.CriarParticao("+SESSENTA", 10240LL << 20); // 64 pieces of 128 MiB
    }
    THDD hdd;
    if (!hdd.Abrir(caminho)) Falhar("open");
    TParticao* p = hdd.Particao(0);
    p->Montar();
    std::printf("    sub-partitions: %d\n", p->NumSubs);
    std::string texto;
    double nosso = Melhor(5, nullptr, [&] { texto = p->TextoEspacoLivre(); });
    std::printf("    free space: %s\n", texto.c_str());
    Relatar("free-space text, 64 sub-partitions", nosso, 0);
}

void EmFilho(const char* nome, const std::function<void()>& f) {
    pid_t pid = fork();
    if (pid == 0) {
        DefinirRelatorErro([](const std::string& t) { std::fprintf(stderr, "  box: %s\n", t.c_str()); });
        f();
        std::fflush(stdout);
        std::_Exit(0);
    }
    int estado = 0;
    rusage uso{};
    wait4(pid, &estado, 0, &uso);
    std::printf("    peak resident memory of \"%s\": %.1f MiB%s\n\n", nome, uso.ru_maxrss / 1024.0,
                WIFEXITED(estado) && WEXITSTATUS(estado) == 0 ? "" : "  (FAILED)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::string so = argc > 1 ? argv[1] : "";
    auto quer = [&](const char* n) { return so.empty() || so == n; };
    if (quer("copy")) EmFilho("copy", [] { CenarioCopiarParaFora(1LL << 30); });
    if (quer("create")) EmFilho("create", CenarioCriarEFormatar);
    if (quer("mount")) EmFilho("mount", CenarioMontarPastaGrande);
    if (quer("free")) EmFilho("free", CenarioEspacoLivre64);
    return 0;
}
