// Writes the seed corpus of the fuzz harnesses: small disks made with the model itself.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Fixtures.h"
#include "ImagemFuzz.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

bool Gravar(const std::string& pasta, const std::string& nome, const std::string& imagem) {
    std::vector<uint8_t> v = fuzz::Codificar(fuzz::LerPedacos(imagem));
    std::ofstream f(pasta + "/" + nome, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
    return static_cast<bool>(f);
}

// A few files and folders in the first partition, through the model.
bool Povoar(const std::string& imagem) {
    TPastaTemp pc;
    std::string a = pc.Arquivo("a.bin"), b = pc.Arquivo("b.bin"), c = pc.Arquivo("vazio");
    EscreverArquivoPC(a, BytesAleatorios(9000, 1));
    EscreverArquivoPC(b, BytesAleatorios(700, 2));
    EscreverArquivoPC(c, {});
    THDD hdd;
    if (!hdd.Abrir(imagem) || hdd.NumeroParticoes() < 1) return false;
    TParticao* p = hdd.Particao(0);
    p->Montar();
    if (!p->Raiz) return false;
    if (!p->Raiz->AdicionarArquivo(a, nullptr) || !p->Raiz->NovaPasta("jogos")) return false;
    TEntrada* e = p->Raiz->Entrada(p->Raiz->NumeroEntradas() - 1);
    TPasta jogos(p, e->Inode, e->Nome, e->Sub);
    p->LerPasta(&jogos);
    if (!jogos.AdicionarArquivo(b, nullptr) || !jogos.AdicionarArquivo(c, nullptr) || !jogos.NovaPasta("saves"))
        return false;
    hdd.Fechar();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    std::string pasta = argv[1];
    ::mkdir(pasta.c_str(), 0755);
    DefinirRelatorErro([](const std::string& t) { std::fprintf(stderr, "seed: %s\n", t.c_str()); });
    bool ok = true;

    // Small pieces: a partition with two sub-partitions and a "__boot" behind it.
    {
        TImagem img(fuzz::kTamanhoImagem);
        TCadeia c;
        c.Mestre(2048).Particao("+DADOS", 32768, {16384, 16384}).Particao("__boot", 16384);
        c.Gravar(img);
        LancarPFS(img, c);
        ok &= Gravar(pasta, "vazio", img.Caminho());
        ok &= Povoar(img.Caminho());
        ok &= Gravar(pasta, "com-arquivos", img.Caminho());
    }
    // Pieces of 128 MiB, as creation makes them, so that creation can go on behind them.
    {
        TImagem img(fuzz::kTamanhoImagem);
        TCadeia c;
        c.Mestre().Particao("+GRANDE", SETORES_128MIB, {SETORES_128MIB});
        c.Gravar(img);
        LancarPFS(img, c);
        ok &= Povoar(img.Caminho());
        ok &= Gravar(pasta, "grande", img.Caminho());
    }
    // A main part over 512 MiB, formatted by the model: its bitmap spans two zones, and the
    // log and the root lie behind them.
    {
        TImagem img(fuzz::kTamanhoImagem);
        TCadeia c;
        c.Mestre().Particao("+ENORME", 6 * SETORES_128MIB);
        c.Gravar(img);
        {
            THDD hdd;
            if (hdd.Abrir(img.Caminho()) && hdd.NumeroParticoes() == 1) hdd.Particao(0)->Formatar();
        }
        ok &= Povoar(img.Caminho());
        ok &= Gravar(pasta, "enorme", img.Caminho());
    }
    // The master header alone: a disk waiting for its first partition.
    {
        TImagem img(fuzz::kTamanhoImagem);
        TCadeia c;
        c.Mestre();
        c.Gravar(img);
        ok &= Gravar(pasta, "so-mestre", img.Caminho());
    }
    if (!ok) std::fprintf(stderr, "seed: a seed disk could not be made\n");
    return ok ? 0 : 1;
}
