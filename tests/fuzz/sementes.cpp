// Writes the seed corpora of the fuzz harnesses: small disks made with the model itself.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Fixtures.h"
#include "ImagemFuzz.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

void Gravar(const std::string& pasta, const std::string& nome, const std::string& imagem) {
    std::vector<uint8_t> v = fuzz::Codificar(fuzz::LerPedacos(imagem));
    std::ofstream f(pasta + "/" + nome, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::string pasta = argv[1];
    ::mkdir(pasta.c_str(), 0755);
    DefinirRelatorErro([](const std::string&) {});

    // A master header, a partition with two sub-partitions and a few folders and files.
    TImagem img(fuzz::kTamanhoImagem);
    TCadeia c;
    c.Mestre(2048).Particao("+DADOS", 32768, {16384, 16384}).Particao("__boot", 16384);
    c.Gravar(img);
    LancarPFS(img, c);
    Gravar(pasta, "vazio", img.Caminho());
    {
        TPastaTemp pc;
        std::string a = pc.Arquivo("a.bin"), b = pc.Arquivo("b.bin");
        EscreverArquivoPC(a, BytesAleatorios(20000, 1));
        EscreverArquivoPC(b, BytesAleatorios(700, 2));
        THDD hdd;
        if (!hdd.Abrir(img.Caminho())) return 1;
        TParticao* p = hdd.Particao(0);
        p->Montar();
        if (!p->Raiz) return 1;
        p->Raiz->AdicionarArquivo(a, nullptr);
        p->Raiz->NovaPasta("jogos");
        TEntrada* e = p->Raiz->Entrada(p->Raiz->NumeroEntradas() - 1);
        TPasta jogos(p, e->Inode, e->Nome, e->Sub);
        p->LerPasta(&jogos);
        jogos.AdicionarArquivo(b, nullptr);
        jogos.NovaPasta("saves");
        hdd.Fechar();
    }
    Gravar(pasta, "com-arquivos", img.Caminho());
    return 0;
}
