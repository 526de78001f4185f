// Any bytes as a disk image: open, mount every partition, read every folder, every text,
// copy every file out. Nothing may crash, hang or leak.
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "ClassesTessarine.h"
#include "ImagemFuzz.h"

using namespace tessarine;

namespace {

std::string PastaTemp() {
    static std::string p = [] {
        char modelo[] = "/tmp/tessarine-fuzz-XXXXXX";
        return std::string(mkdtemp(modelo));
    }();
    return p;
}

void LerArvore(TParticao* p, TPasta* pasta, std::set<std::pair<uint8_t, uint32_t>>& vistas, int& orcamento) {
    const std::string destino = PastaTemp() + "/saida.bin";
    for (int i = 0; i < pasta->NumeroEntradas() && orcamento > 0; ++i) {
        TEntrada* e = pasta->Entrada(i);
        (void)e->TextoTamanho();
        if (e->Arquivo == 1) {
            // A hostile size would only make the copy long, not wrong.
            if (e->Tamanho >= 0 && e->Tamanho <= (1 << 20)) e->CopiarPara(destino, [](void*) {});
            continue;
        }
        if (!vistas.insert({e->Sub, e->Inode}).second) continue; // folder cycles
        --orcamento;
        TPasta filha(p, e->Inode, e->Nome, e->Sub);
        p->LerPasta(&filha);
        LerArvore(p, &filha, vistas, orcamento);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    static bool iniciado = [] {
        DefinirRelatorErro([](const std::string&) {});
        return true;
    }();
    (void)iniciado;
    const std::string imagem = PastaTemp() + "/imagem.bin";
    fuzz::EscreverImagem(imagem, fuzz::kTamanhoImagem, dados, n);
    THDD hdd;
    if (!hdd.Abrir(imagem)) return 0;
    for (int32_t i = 0; i < hdd.NumeroParticoes(); ++i) {
        TParticao* p = hdd.Particao(i);
        p->Montar();
        (void)p->TextoTamanhoTotal();
        if (!p->Raiz) continue;
        (void)p->TextoEspacoLivre();
        std::set<std::pair<uint8_t, uint32_t>> vistas{{p->Raiz->Sub, p->Raiz->Inode}};
        int orcamento = 64;
        LerArvore(p, p->Raiz.get(), vistas, orcamento);
    }
    (void)hdd.EspacoLivre();
    return 0;
}
