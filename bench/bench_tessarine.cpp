// Speed and memory of the disk model against plain baselines on the same bytes.
// Each scenario runs in a child process of its own so that its peak memory is its own.
//   tessarine_bench [copy|create|mount|free|add]   (no argument: every scenario)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ArquivoPC.h"
#include "BufferAlinhado.h"
#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

using Relogio = std::chrono::steady_clock;

constexpr int64_t MiB = 1LL << 20;
constexpr int64_t kDrive40GB = 40'000'000'000LL;
constexpr double kRazaoMaxima = 1.1;   // copying out and adding, against the plain copy
constexpr double kCriacaoMaxima = 1.0; // seconds
constexpr double kMemoriaMaxima = 64;  // MiB, any scenario

// Goals missed, reported by the children through their exit code.
std::vector<std::string> gFalhas;

// Used mostly inside a forked child: _Exit skips the exit handlers and stream buffers inherited
// from the parent, so stderr is flushed by hand. EmFilho reads code 2 as "did not finish".
void Falhar(const std::string& o_que) {
    std::fprintf(stderr, "bench: %s\n", o_que.c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

// Only the clock is handled here; flushing dirty pages beforehand is left to MelhorPar.
double Medir(const std::function<void()>& f) {
    auto t0 = Relogio::now();
    f();
    return std::chrono::duration<double>(Relogio::now() - t0).count();
}

// Best of several runs; `preparar` runs untimed before each.
double Melhor(int vezes, const std::function<void()>& preparar, const std::function<void()>& f) {
    // Larger than any real time, so the first run always replaces it.
    double melhor = 1e300;
    for (int i = 0; i < vezes; ++i) {
        if (preparar) preparar();
        melhor = std::min(melhor, Medir(f));
    }
    return melhor;
}

// Ours (the first) and the baselines in turns, each run after its own untimed preparation, a
// sync and the removal of replaced PC files, so that none pays for another's leftover work;
// the order turns round from one run to the next. The best of each.
std::vector<double> MelhoresEmTurnos(int vezes, const std::function<void(size_t)>& preparar,
                                     const std::vector<std::function<void()>>& fs) {
    std::vector<double> melhor(fs.size(), 1e300);
    for (int i = 0; i < vezes; ++i) {
        for (size_t j = 0; j < fs.size(); ++j) {
            const size_t k = (j + static_cast<size_t>(i)) % fs.size();
            if (preparar) preparar(k);
            EsperarRemocoesPendentes();
            ::sync();
            melhor[k] = std::min(melhor[k], Medir(fs[k]));
        }
    }
    return melhor;
}

// Times come in seconds and are printed in milliseconds. With razaoMaxima at 0 the line only
// informs; otherwise a ratio above it adds the name to gFalhas, which becomes the child's exit
// code.
void Relatar(const char* nome, double nosso, double base, double razaoMaxima = 0) {
    std::printf("%-48s ours %9.1f ms   baseline %9.1f ms   ratio %5.2f", nome, nosso * 1e3, base * 1e3, nosso / base);
    if (razaoMaxima > 0) {
        bool ok = nosso / base <= razaoMaxima;
        std::printf("   goal <= %.2f %s", razaoMaxima, ok ? "met" : "MISSED");
        if (!ok) gFalhas.push_back(nome);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// For scenarios without a baseline: the limit is an absolute time in seconds, so 1.0 is printed as
// a goal of 1000 ms, and 0 means no goal.
void RelatarTempo(const char* nome, double nosso, double maximo = 0) {
    std::printf("%-48s ours %9.1f ms", nome, nosso * 1e3);
    if (maximo > 0) {
        bool ok = nosso <= maximo;
        std::printf("   goal <= %.0f ms %s", maximo * 1e3, ok ? "met" : "MISSED");
        if (!ok) gFalhas.push_back(nome);
    }
    std::printf("\n");
    std::fflush(stdout);
}

int Abrir(const std::string& caminho, int modo) {
    // The 0644 permissions matter only when `modo` has O_CREAT; otherwise open ignores them.
    int fd = ::open(caminho.c_str(), modo, 0644);
    if (fd < 0) Falhar("cannot open " + caminho);
    return fd;
}

// Plain copy of n bytes between two open files with a page-aligned 1 MiB buffer, as dd and cp
// copy.
void CopiaSimples(int de, int64_t posDe, int para, int64_t posPara, int64_t n, TBufferAlinhado& buf) {
    while (n > 0) {
        size_t k = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(buf.size())));
        ssize_t r = ::pread(de, buf.data(), k, posDe);
        if (r <= 0) Falhar("read");
        if (::pwrite(para, buf.data(), static_cast<size_t>(r), posPara) != r) Falhar("write");
        posDe += r;
        posPara += r;
        n -= r;
    }
}

// Pieces (source offset, target offset, length) copied plainly from one file to another, the
// target then fsynced.
struct TPedaco {
    int64_t De, Para, N;
};
void CopiarPedacos(const std::string& de, const std::string& para, int modo, const std::vector<TPedaco>& pedacos,
                   TBufferAlinhado& buf) {
    int fdDe = Abrir(de, O_RDONLY), fdPara = Abrir(para, modo);
    for (const TPedaco& k : pedacos) CopiaSimples(fdDe, k.De, fdPara, k.Para, k.N, buf);
    if (::fsync(fdPara) != 0) Falhar("fsync " + para);
    ::close(fdDe);
    ::close(fdPara);
}

// The file's bytes pushed to the medium: what a baseline's fsync costs, on our side.
void Sincronizar(const std::string& caminho) {
    int fd = Abrir(caminho, O_RDONLY);
    if (::fsync(fd) != 0) Falhar("fsync " + caminho);
    ::close(fd);
}

// The byte ranges of a file's data on the disk, in data order.
std::vector<std::pair<int64_t, int64_t>> Extensoes(TParticao* p, TEntrada* e) {
    TPFS_Inode ino{};
    p->LerInode(e->Inode, ino, e->Sub);
    std::vector<std::pair<int64_t, int64_t>> r;
    int64_t falta = e->Tamanho;
    // Segment 0 holds the inode itself, so data starts at segment 1. The count read from the disk
    // is capped at MAX_SEGMENTOS to stay inside the table.
    for (uint32_t i = 1; i < std::min<uint32_t>(ino.NumSegmentos, MAX_SEGMENTOS) && falta > 0; ++i) {
        const TPFS_BlockInfo& s = ino.Segmentos[i];
        // Segments count whole zones of 8192 bytes, and the file may end inside the last one:
        // 20,000 bytes over segments of 2 and 5 zones give ranges of 16,384 and 3,616 bytes.
        int64_t n = std::min<int64_t>(falta, static_cast<int64_t>(s.Quantidade) * 8192);
        r.push_back({p->PosicaoBloco(s.Bloco, static_cast<uint8_t>(static_cast<uint16_t>(s.Sub))), n});
        falta -= n;
    }
    return r;
}

// A drive (a sparse file behind the drive seam) holding its master header alone.
std::string DriveVazio(TPastaDrives& drives, int64_t bytes) {
    // Writing the header alone leaves the rest of the image unwritten, so a 40 GB drive takes
    // little real space.
    std::string caminho = drives.Adicionar(0, bytes);
    TImagem disco(caminho, bytes);
    GravarHeader(disco, 0, NovoHeader("__mbr", 0, SETORES_128MIB, 0, 0));
    return caminho;
}

// The partition the file scenarios work in: 10,240 MiB, on an empty drive.
void CriarParticaoBench(const std::string& drive) {
    THDD hdd;
    if (!hdd.Abrir(drive)) Falhar("open");
    hdd.CriarParticao("+BENCH", 10240 * MiB);
}

// Adds the PC file origem to the folder under the name formato makes of i: the file takes that
// name for the add and gets its own back after.
void AdicionarComo(TPasta& pasta, const TPastaTemp& pc, const std::string& origem, const char* formato, int i) {
    char nome[64];
    std::snprintf(nome, sizeof nome, formato, i);
    std::string caminho = pc.Arquivo(nome);
    std::rename(origem.c_str(), caminho.c_str());
    if (!pasta.AdicionarArquivo(caminho, nullptr)) Falhar(std::string("add ") + nome);
    std::rename(caminho.c_str(), origem.c_str());
}

// ---------------------------------------------------------------------------------------------
void CenarioCopiar(int64_t bytes) {
    TPastaDrives drives;
    std::string drive = DriveVazio(drives, kDrive40GB);
    CriarParticaoBench(drive);
    TPastaTemp pc;
    std::string origem = pc.Arquivo("grande.bin");
    {
        std::vector<uint8_t> bloco = BytesAleatorios(MiB, 1);
        int fd = Abrir(origem, O_WRONLY | O_CREAT | O_TRUNC);
        for (int64_t k = 0; k < bytes; k += MiB)
            if (::write(fd, bloco.data(), bloco.size()) != static_cast<ssize_t>(bloco.size())) Falhar("write");
        ::close(fd);
    }
    THDD hdd;
    if (!hdd.Abrir(drive) || hdd.NumeroParticoes() != 1) Falhar("open");
    TParticao* p = hdd.Particao(0);
    p->Montar();
    if (!p->Raiz) Falhar("mount");
    uint64_t chamadas = 0;
    TEventoProgresso progresso = [&](void*) { ++chamadas; };
    TBufferAlinhado buf(MiB);
    constexpr int kVezes = 5;

    // Adding (it ends with the disk flushed): ours against a plain copy of the same bytes into
    // a preallocated file, and against the same bytes written to the zones that ours has just
    // filled in the image; both flushed.
    std::string prealocado = pc.Arquivo("prealocado.bin");
    {
        int fd = Abrir(prealocado, O_WRONLY | O_CREAT | O_TRUNC);
        if (::posix_fallocate(fd, 0, bytes) != 0) Falhar("fallocate");
        ::close(fd);
    }
    uint64_t chamadasAdicao = 0;
    auto t = MelhoresEmTurnos(
        kVezes,
        [&](size_t k) {
            if (k == 0 && p->Raiz->NumeroEntradas() > 2) p->Raiz->Excluir(p->Raiz->Entrada(2));
        },
        {[&] {
             chamadas = 0;
             if (!p->Raiz->AdicionarArquivo(origem, progresso)) Falhar("add");
             chamadasAdicao = chamadas;
         },
         [&] { CopiarPedacos(origem, prealocado, O_WRONLY, {{0, 0, bytes}}, buf); },
         [&] {
             // The zones of ours' last add, which the next one fills again.
             std::vector<TPedaco> pedacos;
             int64_t pos = 0;
             for (auto [ini, n] : Extensoes(p, p->Raiz->Entrada(p->Raiz->NumeroEntradas() - 1))) {
                 pedacos.push_back({pos, ini, n});
                 pos += n;
             }
             CopiarPedacos(origem, drive, O_WRONLY, pedacos, buf);
         }});
    Relatar("add a 1 GiB PC file, against a plain copy", t[0], t[1], kRazaoMaxima);
    Relatar("add a 1 GiB PC file, against the same offsets", t[0], t[2], kRazaoMaxima);
    std::printf("    progress callbacks: %llu\n", static_cast<unsigned long long>(chamadasAdicao));

    // Copying out, until the PC file is on the medium: ours against a plain copy of the same
    // bytes, extent by extent, into a new PC file.
    TEntrada* e = p->Raiz->Entrada(p->Raiz->NumeroEntradas() - 1);
    auto extensoes = Extensoes(p, e);
    std::vector<TPedaco> doDisco;
    for (int64_t pos = 0; auto [ini, n] : extensoes) {
        doDisco.push_back({ini, pos, n});
        pos += n;
    }
    auto copiaDoDisco = [&](const std::string& destino, int modo) { CopiarPedacos(drive, destino, modo, doDisco, buf); };
    std::string destino = pc.Arquivo("copia.bin"), destinoBase = pc.Arquivo("copia-base.bin");
    t = MelhoresEmTurnos(
        kVezes,
        // Both write a new PC file.
        [&](size_t k) { std::remove((k == 0 ? destino : destinoBase).c_str()); },
        {[&] {
             chamadas = 0;
             if (!e->CopiarPara(destino, progresso)) Falhar("copy out");
             Sincronizar(destino);
         },
         [&] { copiaDoDisco(destinoBase, O_WRONLY | O_CREAT | O_EXCL); }});
    struct stat st{};
    if (::stat(destino.c_str(), &st) != 0 || st.st_size != bytes) Falhar("copy out: wrong size");
    Relatar("copy a 1 GiB file out (CopiarPara)", t[0], t[1], kRazaoMaxima);
    std::printf("    progress callbacks: %llu; data in %zu extents\n", static_cast<unsigned long long>(chamadas),
                extensoes.size());

    // Copying out over an existing PC file of that name, end to end: the copy, the new file on
    // the medium and the old one removed. Against a plain copy over an existing file (which
    // truncates it first). Each existing file is a whole earlier copy, on the disk.
    std::remove(destino.c_str());
    std::remove(destinoBase.c_str());
    std::string existente = pc.Arquivo("existente.bin"), existenteBase = pc.Arquivo("existente-base.bin");
    if (!e->CopiarPara(existente, nullptr) || !e->CopiarPara(existenteBase, nullptr)) Falhar("copy out");
    t = MelhoresEmTurnos(kVezes, nullptr,
                         {[&] {
                              if (!e->CopiarPara(existente, nullptr)) Falhar("copy out over an existing file");
                              Sincronizar(existente);
                              EsperarRemocoesPendentes();
                          },
                          [&] { copiaDoDisco(existenteBase, O_WRONLY | O_TRUNC); }});
    if (::stat(existente.c_str(), &st) != 0 || st.st_size != bytes) Falhar("copy out over a file: wrong size");
    Relatar("copy out over an existing file", t[0], t[1], kRazaoMaxima);
}

// ---------------------------------------------------------------------------------------------
void CenarioCriar() {
    TPastaDrives drives;
    std::string drive = DriveVazio(drives, kDrive40GB);
    TImagem disco(drive, kDrive40GB);
    double criar = Melhor(3,
                          [&] { GravarHeader(disco, 0, NovoHeader("__mbr", 0, SETORES_128MIB, 0, 0)); },
                          [&] {
                              THDD hdd;
                              if (!hdd.Abrir(drive)) Falhar("open");
                              hdd.CriarParticao("+NOVA", 10240 * MiB);
                          });
    THDD hdd;
    if (!hdd.Abrir(drive) || hdd.NumeroParticoes() != 1) Falhar("the partition was not created");
    TParticao* p = hdd.Particao(0);
    std::printf("    pieces: main part and %d sub-partitions, %lld MiB in all:", p->NumSubs,
                static_cast<long long>(p->TamanhoTotal() / MiB));
    for (int s = 0; s <= p->NumSubs; ++s) {
        const int64_t inicio = s == 0 ? p->Posicao / 512 : static_cast<int64_t>(p->Subs[static_cast<size_t>(s)].Inicio);
        const int64_t tamanho = p->TamanhoSub(static_cast<uint8_t>(s)) / 512;
        std::printf(" %lld", static_cast<long long>(tamanho * 512 / MiB));
        // Other tools refuse a disk with a piece that is no aligned power of two.
        if (tamanho % SETORES_128MIB != 0 || !std::has_single_bit(static_cast<uint64_t>(tamanho / SETORES_128MIB)) ||
            inicio % tamanho != 0)
            Falhar("a piece that is no aligned power of two of 128 MiB");
    }
    std::printf("\n");
    RelatarTempo("create a 10,240 MiB partition (CriarParticao)", criar, kCriacaoMaxima);
    double formatar = Melhor(3, nullptr, [&] { p->Formatar(); });
    RelatarTempo("format that partition (Formatar)", formatar);
}

// ---------------------------------------------------------------------------------------------
void CenarioMontar() {
    TPastaDrives drives;
    std::string drive = DriveVazio(drives, kDrive40GB);
    TPastaTemp pc;
    std::string arquivo = pc.Arquivo("f");
    EscreverArquivoPC(arquivo, std::vector<uint8_t>(100, 1));
    const int kPastas = 50, kArquivos = 5000;
    auto t0 = Relogio::now();
    CriarParticaoBench(drive);
    {
        THDD hdd;
        if (!hdd.Abrir(drive)) Falhar("open");
        TParticao* p = hdd.Particao(0);
        p->Montar();
        for (int i = 0; i < kPastas; ++i)
            if (!p->Raiz->NovaPasta("pasta" + std::to_string(i))) Falhar("folder");
        TEntrada* alvo = p->Raiz->Entrada(2);
        TPasta grande(p, alvo->Inode, alvo->Nome, alvo->Sub);
        p->LerPasta(&grande);
        for (int i = 0; i < kArquivos; ++i) AdicionarComo(grande, pc, arquivo, "jogo_salvo_%05d.bin", i);
    }
    std::printf("    fixture made in %.1f s\n",
                std::chrono::duration<double>(Relogio::now() - t0).count());

    int32_t n = 0;
    double nosso = Melhor(5, nullptr, [&] {
        THDD hdd;
        if (!hdd.Abrir(drive)) Falhar("open");
        TParticao* p = hdd.Particao(0);
        p->Montar();
        TEntrada* alvo = p->Raiz->Entrada(2);
        TPasta grande(p, alvo->Inode, alvo->Nome, alvo->Sub);
        p->LerPasta(&grande);
        n = grande.NumeroEntradas();
    });
    if (n != kArquivos + 2) Falhar("listed " + std::to_string(n) + " entries");

    // The same records: every inode that mounting and listing read, 1 KiB each.
    std::vector<int64_t> posicoes;
    {
        THDD hdd;
        if (!hdd.Abrir(drive)) Falhar("open");
        TParticao* p = hdd.Particao(0);
        p->Montar();
        for (int i = 0; i < p->Raiz->NumeroEntradas(); ++i)
            posicoes.push_back(p->PosicaoBloco(p->Raiz->Entrada(i)->Inode, p->Raiz->Entrada(i)->Sub));
        TEntrada* alvo = p->Raiz->Entrada(2);
        TPasta grande(p, alvo->Inode, alvo->Nome, alvo->Sub);
        p->LerPasta(&grande);
        for (int i = 0; i < grande.NumeroEntradas(); ++i)
            posicoes.push_back(p->PosicaoBloco(grande.Entrada(i)->Inode, grande.Entrada(i)->Sub));
    }
    double base = Melhor(5, nullptr, [&] {
        int fd = Abrir(drive, O_RDONLY);
        std::vector<uint8_t> buf(1024);
        for (int64_t pos : posicoes)
            if (::pread(fd, buf.data(), buf.size(), pos) != 1024) Falhar("read");
        ::close(fd);
    });
    std::printf("    listed %d entries; %zu inode records\n", n - 2, posicoes.size());
    Relatar("mount, list a folder of 5,000 files", nosso, base);
}

// ---------------------------------------------------------------------------------------------
void CenarioEspacoLivre() {
    // A main part and 64 sub-partitions of 128 MiB each, laid by the fixtures: creation makes
    // at most 63 sub-partitions.
    TCadeia cadeia;
    cadeia.Mestre().Particao("+SESSENTA", SETORES_128MIB, std::vector<uint32_t>(64, SETORES_128MIB));
    // The chain's end is in sectors, hence the factor of 512 to get the image's size in bytes.
    TImagem img(static_cast<int64_t>(cadeia.Fim()) * 512);
    cadeia.Gravar(img);
    LancarPFS(img, cadeia);
    const std::string drive = img.Caminho();
    THDD hdd;
    if (!hdd.Abrir(drive) || hdd.NumeroParticoes() != 1) Falhar("open");
    TParticao* p = hdd.Particao(0);
    p->Montar();
    // With fewer sub-partitions the scenario would measure less than its name says, so it stops
    // instead.
    if (!p->Raiz || p->NumSubs != 64) Falhar("mount");
    std::string texto;
    double nosso = Melhor(5, nullptr, [&] { texto = p->TextoEspacoLivre(); });
    // The same bytes: every bitmap read plainly.
    std::vector<std::pair<int64_t, size_t>> bitmaps;
    // Index 0 is the main part and the sub-partitions follow from 1, so the bound is inclusive: 65
    // bitmaps for 64 sub-partitions.
    for (int s = 0; s <= p->NumSubs; ++s) {
        const TFPS_Bitmap& b = *p->Bitmaps[static_cast<size_t>(s)];
        // Rounded up to whole sectors, as the model reads them: 2,000 usable bytes become 2,048,
        // while 2,048 stay as they are.
        bitmaps.push_back({p->PosicaoBloco(b.Bloco, b.Sub), static_cast<size_t>((b.ComprimentoUtil() + 511) / 512 * 512)});
    }
    double base = Melhor(5, nullptr, [&] {
        int fd = Abrir(drive, O_RDONLY);
        std::vector<uint8_t> buf;
        for (auto [pos, n] : bitmaps) {
            buf.resize(n);
            if (::pread(fd, buf.data(), n, pos) != static_cast<ssize_t>(n)) Falhar("read");
        }
        ::close(fd);
    });
    std::printf("    sub-partitions: %d; free space: %s\n", p->NumSubs, texto.c_str());
    Relatar("free-space text, 64 sub-partitions", nosso, base);
}

// ---------------------------------------------------------------------------------------------
// Adding 1,000 files of 4 KiB into a folder that already holds 5,000 entries, each add one
// transaction of the partition's log, against the writes the model made before its changes
// went through the log: the file's data, its inode and the whole bitmap, a flush, then the
// folder's whole image and its inode, a flush (replayed with plain writes, the reads left out).
void CenarioAdicoes() {
    TPastaDrives drives;
    std::string drive = DriveVazio(drives, kDrive40GB);
    TPastaTemp pc;
    std::string pequeno = pc.Arquivo("p");
    EscreverArquivoPC(pequeno, std::vector<uint8_t>(100, 1));
    std::string quatro = pc.Arquivo("q");
    EscreverArquivoPC(quatro, BytesAleatorios(4096, 3));
    const int kExistentes = 5000, kNovos = 1000;
    CriarParticaoBench(drive);
    THDD hdd;
    if (!hdd.Abrir(drive)) Falhar("open");
    TParticao* p = hdd.Particao(0);
    p->Montar();
    if (!p->Raiz->NovaPasta("grande")) Falhar("folder");
    TEntrada* alvo = p->Raiz->Entrada(2);
    TPasta grande(p, alvo->Inode, alvo->Nome, alvo->Sub);
    p->LerPasta(&grande);
    auto t0 = Relogio::now();
    for (int i = 0; i < kExistentes; ++i) AdicionarComo(grande, pc, pequeno, "jogo_salvo_%05d.bin", i);
    std::printf("    fixture made in %.1f s\n", std::chrono::duration<double>(Relogio::now() - t0).count());

    ::sync();
    const uint64_t descargas = hdd.Descargas();
    const double nosso = Medir([&] {
        for (int i = 0; i < kNovos; ++i) AdicionarComo(grande, pc, quatro, "novo_arquivo_%04d.dat", i);
    });
    const double descargasPorAdicao = static_cast<double>(hdd.Descargas() - descargas) / kNovos;

    // The folder's image as it grew, for the old pattern's rewrites.
    TPFS_Inode in{};
    p->LerInode(grande.Inode, in, grande.Sub);
    const int64_t tamanhoFinal = static_cast<int64_t>(static_cast<uint64_t>(in.Tamanho));
    const int64_t tamanhoInicial = tamanhoFinal - static_cast<int64_t>(kNovos) * 32;
    TPastaTemp rascunho;
    TImagem base(rascunho.Arquivo("antes.bin"), 64 * MiB);
    int fd = Abrir(base.Caminho(), O_RDWR);
    std::vector<uint8_t> zona(8192, 7), inode(1024, 5), bitmap(8192, 0xFF), imagem(static_cast<size_t>(tamanhoFinal), 9);
    ::sync();
    const double antes = Medir([&] {
        for (int i = 0; i < kNovos; ++i) {
            const int64_t dados = 16 * MiB + static_cast<int64_t>(i) * 16384;
            if (::pwrite(fd, zona.data(), zona.size(), dados) != 8192 ||
                ::pwrite(fd, inode.data(), inode.size(), dados + 8192) != 1024 ||
                ::pwrite(fd, bitmap.data(), bitmap.size(), 8192) != 8192)
                Falhar("write");
            ::fdatasync(fd);
            const size_t n = static_cast<size_t>(tamanhoInicial + static_cast<int64_t>(i) * 32 + 511) / 512 * 512;
            if (::pwrite(fd, imagem.data(), n, 32768) != static_cast<ssize_t>(n) ||
                ::pwrite(fd, inode.data(), inode.size(), 16384) != 1024)
                Falhar("write");
            ::fdatasync(fd);
        }
    });
    ::close(fd);
    std::printf("    folder of %d entries, %lld bytes of records at the end\n", kExistentes + kNovos,
                static_cast<long long>(tamanhoFinal));
    std::printf("%-48s ours %9.3f ms   before %9.3f ms per add\n", "add 4 KiB into a folder of 5,000 entries",
                nosso * 1e3 / kNovos, antes * 1e3 / kNovos);
    std::printf("%-48s ours %9.2f      before %9.2f\n", "flushes per add", descargasPorAdicao, 2.0);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
void EmFilho(const char* nome, const std::function<void()>& f) {
    // Text still in the buffer would be copied by fork and printed a second time when the child
    // flushes.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        gFalhas.clear(); // the child reports its own
        DefinirRelatorErro([](const std::string& t) { std::fprintf(stderr, "  box: %s\n", t.c_str()); });
        f();
        std::fflush(stdout);
        // Leaves without running the parent's exit handlers in the child; stdout therefore had to
        // be flushed just before. The child's gFalhas dies with it, and only the code comes back:
        // 0 for all met, 1 for a goal missed.
        std::_Exit(gFalhas.empty() ? 0 : 1);
    }
    int estado = 0;
    rusage uso{};
    // wait4 returns the resource use of this one child, so one scenario's peak does not hide
    // another's.
    wait4(pid, &estado, 0, &uso);
    // Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB.
    double mib = static_cast<double>(uso.ru_maxrss) / 1024.0;
    // A child killed by a signal has no exit code and counts as not finished, just like one that
    // left through Falhar with code 2.
    bool acabou = WIFEXITED(estado) && WEXITSTATUS(estado) != 2;
    std::printf("    peak resident memory of \"%s\": %.1f MiB   goal <= %.0f MiB %s\n\n", nome, mib, kMemoriaMaxima,
                mib <= kMemoriaMaxima ? "met" : "MISSED");
    if (!acabou) gFalhas.push_back(std::string(nome) + " did not finish");
    else if (WEXITSTATUS(estado) != 0) gFalhas.push_back(std::string(nome) + ": a goal");
    // Judged apart from the exit code, so one scenario can add two entries: a goal missed and too
    // much memory.
    if (mib > kMemoriaMaxima) gFalhas.push_back(std::string(nome) + ": memory");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::string so = argc > 1 ? argv[1] : "";
    auto quer = [&](const char* n) { return so.empty() || so == n; };
    std::printf("Tessarine benchmarks: best of several runs; baselines on the same bytes.\n\n");
    if (quer("copy")) EmFilho("copy", [] { CenarioCopiar(1LL << 30); });
    if (quer("create")) EmFilho("create", CenarioCriar);
    if (quer("mount")) EmFilho("mount", CenarioMontar);
    if (quer("free")) EmFilho("free", CenarioEspacoLivre);
    if (quer("add")) EmFilho("add", CenarioAdicoes);
    if (gFalhas.empty()) {
        std::printf("Every goal met.\n");
        return 0;
    }
    std::printf("Goals missed:");
    for (const auto& f : gFalhas) std::printf(" [%s]", f.c_str());
    std::printf("\n");
    return 1;
}
