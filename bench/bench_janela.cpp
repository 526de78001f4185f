// The main window's transfers against the model's own on the same disk: adding a 1 GiB PC
// file and copying it out through the window's commands (gauge, pending messages, restored
// window) cost little more than the model with a callback that only counts.
//   tessarine_bench_janela        (runs on the offscreen platform unless one is named)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <QApplication>

#include "ApoioJanelas.h"
#include "Fixtures.h"
#include "formPrincipal.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// The 1 GiB test file is written in blocks of this size, so kArquivo must stay a multiple of it:
// 2^30 / 2^20 = 1,024 blocks.
constexpr int64_t MiB = 1LL << 20;
constexpr int64_t kArquivo = 1LL << 30;
constexpr double kRazaoMaxima = 1.10; // the window against the model alone

bool gFalhou = false;

// Ends the process with code 2, which keeps a run that broke apart from one that finished but
// missed a goal, code 1 from main.
void Falhar(const std::string& o_que) {
    std::fprintf(stderr, "bench: %s\n", o_que.c_str());
    std::exit(2);
}

// Dirty pages left by an earlier run are flushed before the clock starts, so this run does not pay
// for their writing.
double Medir(const std::function<void()>& f) {
    ::sync();
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The verdict rests on the ratio alone: 1.05 s against 1.00 s gives 1.05 and is met, while 1.20 s
// against 1.00 s is missed and makes the exit code 1.
void Relatar(const char* nome, double janela, double modelo) {
    const bool ok = janela / modelo <= kRazaoMaxima;
    std::printf("%-44s window %8.1f ms   model %8.1f ms   ratio %5.2f   goal <= %.2f %s\n", nome, janela * 1e3,
                modelo * 1e3, janela / modelo, kRazaoMaxima, ok ? "met" : "MISSED");
    std::fflush(stdout);
    if (!ok) gFalhou = true;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is built, because Qt picks its platform plugin there. A
    // platform already named in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    DefinirRelatorErro([](const std::string& t) { std::fprintf(stderr, "  box: %s\n", t.c_str()); });

    TPastaDrives drives;
    const std::string drive = drives.Adicionar(0, 40'000'000'000LL);
    {
        // The block ends the lives of the image and of this THDD before the window opens the same
        // drive.
        TImagem disco(drive, 40'000'000'000LL);
        GravarHeader(disco, 0, NovoHeader("__mbr", 0, SETORES_128MIB, 0, 0));
        THDD hdd;
        if (!hdd.Abrir(drive)) Falhar("open drive");
        hdd.CriarParticao("+BENCH", 10240 * MiB);
    }
    TPastaTemp pc, destino;
    const std::string origem = pc.Arquivo("grande.bin");
    {
        std::vector<uint8_t> bloco = BytesAleatorios(MiB, 1);
        FILE* f = std::fopen(origem.c_str(), "wb");
        for (int64_t k = 0; k < kArquivo; k += MiB) std::fwrite(bloco.data(), 1, bloco.size(), f);
        std::fclose(f);
    }

    TfrmPrincipal j;
    TDialogosGravados caixas;
    // The window's questions are answered by these hooks, so each answer must be queued in
    // `caixas` before the action that asks for it is triggered.
    j.Dialogos = caixas.Ganchos();
    j.cmbDiscos->setCurrentIndex(0);
    j.actMontarHD->trigger();
    if (j.treeParticao->topLevelItemCount() != 1) Falhar("mount");
    j.treeParticao->setCurrentItem(j.treeParticao->topLevelItem(0));
    TPasta* raiz = j.PastaAtual();
    if (!raiz) Falhar("no root");
    // The first two entries stay. Entry 2 is deleted again and again because the later ones move
    // down into its place, and the window's list is then refilled to match the folder.
    auto esvaziar = [&] {
        while (raiz->NumeroEntradas() > 2) raiz->Excluir(raiz->Entrada(2));
        j.ListaArquivos(raiz);
    };
    // What the callback itself costs, with nothing to move.
    {
        j.Prog->SetMaxValue(1 << 30);
        j.Prog->SetProgress(0);
        j.Prog->show();
        // 2^21 calls against a maximum of 2^30 stand for one call per 512 bytes of a 1 GiB
        // transfer.
        double t = Medir([&] { for (int k = 0; k < 2097152; ++k) j.IncrementaProgresso(nullptr); });
        std::printf("%-44s window %8.1f ms\n", "2,097,152 progress callbacks alone", t * 1e3);
        j.Prog->hide();
    }
    uint64_t chamadas = 0;
    const TEventoProgresso contar = [&chamadas](void*) { ++chamadas; };

    double melhorJanela = 1e300, melhorModelo = 1e300;
    for (int i = 0; i < 3; ++i) {
        // Both sides start from the same emptied folder, so each add finds the space the other's
        // file gave back.
        esvaziar();
        melhorModelo = std::min(melhorModelo, Medir([&] {
                                    if (!raiz->AdicionarArquivo(origem, contar)) Falhar("add");
                                }));
        esvaziar();
        caixas.Arquivos.push_back(QStringList{QString::fromStdString(origem)});
        melhorJanela = std::min(melhorJanela, Medir([&] { j.actNovoArquivo->trigger(); }));
        // Triggering an action returns no result, so the list shown by the window is what proves
        // that the file arrived.
        if (j.lstArquivos->topLevelItemCount() != 1) Falhar("the window added nothing");
    }
    Relatar("add a 1 GiB PC file (actNovoArquivo)", melhorJanela, melhorModelo);
    // Only the model's three adds have counted so far, hence the division by 3. It has to be
    // printed before the copies out, which raise the same counter.
    std::printf("    progress callbacks per add: %llu\n", static_cast<unsigned long long>(chamadas / 3));

    // The file left by the window's last add; it is the source of every copy below.
    TEntrada* e = raiz->Entrada(2);
    const std::string copia = destino.Arquivo("grande.bin");
    melhorJanela = melhorModelo = 1e300;
    for (int i = 0; i < 3; ++i) {
        // Removed before each side's turn, so that both create a new file instead of replacing
        // one.
        std::remove(copia.c_str());
        melhorModelo = std::min(melhorModelo, Medir([&] {
                                    if (!e->CopiarPara(copia, contar)) Falhar("copy out");
                                }));
        std::remove(copia.c_str());
        j.lstArquivos->topLevelItem(0)->setSelected(true);
        caixas.Pastas.push_back(QString::fromStdString(destino.Caminho()));
        melhorJanela = std::min(melhorJanela, Medir([&] { j.actCopiarPara->trigger(); }));
        struct stat st {};
        // The window must have written the very path the model used, at full size. As the file was
        // removed just before, a leftover from the model cannot pass for the window's.
        if (::stat(copia.c_str(), &st) != 0 || st.st_size != kArquivo) Falhar("the window copied nothing");
    }
    Relatar("copy a 1 GiB file out (actCopiarPara)", melhorJanela, melhorModelo);
    // If the last box recorded was a message, the run is treated as broken and its text is shown.
    if (!caixas.Perguntas.empty() && caixas.Perguntas.back().Tipo == "CaixaMensagem")
        Falhar("a box: " + caixas.Perguntas.back().Texto.toStdString());
    j.actDesmontarHD->trigger();
    std::printf(gFalhou ? "A goal was missed.\n" : "Every goal met.\n");
    return gFalhou ? 1 : 0;
}
