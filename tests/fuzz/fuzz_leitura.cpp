// Any bytes as a disk image: open, mount every partition, read every folder, every text,
// copy every file out. Nothing may crash, hang, leak, or write to the disk (but for the replay
// of a committed log at mount, which the write fuzzer checks).
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "ClassesTessarine.h"
#include "Fixtures.h"
#include "ImagemFuzz.h"

using namespace tessarine;

namespace {

// Bounds that keep one input quick; a hostile size or a deep tree would only make it long.
constexpr int64_t kMaiorCopia = 4LL << 20;
constexpr int kMaisPastas = 64;

struct TLeitura {
    TParticao* p;
    std::string destino;
    std::set<std::pair<uint8_t, uint32_t>> vistas;
    int orcamento = kMaisPastas;

    void Arvore(TPasta* pasta) {
        for (int i = 0; i < pasta->NumeroEntradas() && orcamento > 0; ++i) {
            TEntrada* e = pasta->Entrada(i);
            (void)e->TextoTamanho();
            if (e->Arquivo == 1) {
                if (e->Tamanho >= 0 && e->Tamanho <= kMaiorCopia) e->CopiarPara(destino, [](void*) {});
                continue;
            }
            // Folder cycles: every folder once.
            if (!vistas.insert({e->Sub, e->Inode}).second) continue;
            --orcamento;
            TPasta filha(p, e->Inode, e->Nome, e->Sub);
            p->LerPasta(&filha);
            Arvore(&filha);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    static const bool iniciado = [] {
        DefinirRelatorErro([](const std::string&) {});
        return true;
    }();
    (void)iniciado;
    const std::string imagem = fuzz::PastaRascunho() + "/imagem.bin";
    if (!fuzz::EscreverImagem(imagem, fuzz::kTamanhoImagem, dados, n)) return 0;
    teste::TDispositivoTeste disp;
    {
        THDD hdd;
        if (!hdd.Abrir(imagem)) return 0;
        for (int32_t i = 0; i < hdd.NumeroParticoes(); ++i) {
            TParticao* p = hdd.Particao(i);
            // Mounting completes a change left committed in the partition's log, inside the
            // partition's own log and metadata; only reading must never write.
            p->Montar();
            disp.Escritas.clear();
            (void)p->TextoTamanhoTotal();
            if (!p->Raiz) continue;
            (void)p->TextoEspacoLivre();
            TLeitura leitura{p, fuzz::PastaRascunho() + "/saida.bin", {{p->Raiz->Sub, p->Raiz->Inode}}};
            leitura.Arvore(p->Raiz.get());
        }
        (void)hdd.EspacoLivre();
    }
    if (!disp.Escritas.empty()) {
        std::fprintf(stderr, "reading wrote %zu times to the disk, first at %lld\n", disp.Escritas.size(),
                     static_cast<long long>(disp.Escritas[0].Pos));
        std::abort();
    }
    return 0;
}
