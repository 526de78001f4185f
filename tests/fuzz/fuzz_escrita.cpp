// Any bytes as a disk, then every kind of change. Every write must land inside the pieces of
// the partition changed, or, for creation, on the two headers it links and behind the end of
// every piece that the chain lists; a partition that was sound must stay sound. Anything else
// aborts. What creation lays must be pieces that other tools accept.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ClassesTessarine.h"
#include "Fixtures.h"
#include "ImagemFuzz.h"
#include "Solidez.h"

using namespace tessarine;

namespace {

using TFaixas = std::vector<std::pair<int64_t, int64_t>>;

// A drive of 9 GiB, so that creation has room to cut pieces of 128 and 256 MiB (its largest),
// and hostile lengths meet the drive's end soon (the zones past it are never free, and never
// scanned).
constexpr int64_t kTamanhoDrive = 9LL << 30;

int64_t Setores(uint32_t s) { return static_cast<int64_t>(s) * 512; }

// The ranges of `a` that no range of `b` covers.
TFaixas Subtrair(TFaixas a, const TFaixas& b) {
    for (const auto& [x, y] : b) {
        TFaixas r;
        for (const auto& [i, f] : a) {
            if (y <= i || x >= f) {
                r.push_back({i, f});
                continue;
            }
            if (i < x) r.push_back({i, x});
            if (y < f) r.push_back({y, f});
        }
        a = std::move(r);
    }
    return a;
}

// The pieces of the headers that the chain walks, as [start, end) in bytes. A length that runs
// over a later header is cut there: that header's piece is not the earlier one's.
TFaixas PecasDaCadeia(THDD& hdd) {
    TFaixas r;
    TPasseioCadeia passeio(hdd);
    TAPA_Header h{};
    if (passeio.Primeiro(h)) {
        do {
            r.push_back({passeio.Posicao(), passeio.Posicao() + std::max<int64_t>(1024, Setores(h.Tamanho))});
        } while (passeio.Proximo(h));
    }
    for (auto& [ini, fim] : r)
        for (const auto& outra : r)
            if (outra.first > ini) fim = std::min(fim, outra.first);
    return r;
}

// Whether a table entry starting at sector `inicio` names a part of the partition whose main
// header records `principal` as its start: the header there has the APA magic, the
// sub-partition flag and that start as its Principal.
bool SubNomeada(THDD& hdd, uint32_t inicio, uint32_t principal) {
    if (Setores(inicio) + 1024 > kTamanhoDrive) return false;
    TAPA_Header h{};
    hdd.Posicionar(Setores(inicio), FILE_BEGIN);
    if (hdd.Ler(h.Bytes(), 1024) < 1024) return false;
    return h.MagicaConfere() && (h.Flags & 1) != 0 && h.Principal == principal;
}

// Where changes inside partition p may write: its main part and the sub-partitions its header
// names, but not where the chain walks through other headers' pieces (a damaged table must not
// lead writes into another partition).
TFaixas PecasDe(THDD& hdd, const TParticao& p) {
    // The header is written back whole even when a hostile length is shorter.
    TFaixas proprias{{p.Posicao, p.Posicao + std::max<int64_t>(p.Tamanho, 1024)}};
    std::vector<int64_t> inicios;
    for (int s = 1; s <= p.NumSubs; ++s) {
        const TAPA_Sub& sub = p.Subs[static_cast<size_t>(s)];
        if (!SubNomeada(hdd, sub.Inicio, p.Inicio)) continue;
        proprias.push_back({Setores(sub.Inicio), Setores(sub.Inicio) + Setores(sub.Tamanho)});
        inicios.push_back(Setores(sub.Inicio));
    }
    TFaixas alheias;
    for (const auto& peca : PecasDaCadeia(hdd)) {
        bool minha = peca.first == p.Posicao || std::find(inicios.begin(), inicios.end(), peca.first) != inicios.end();
        if (!minha) alheias.push_back(peca);
    }
    return Subtrair(proprias, alheias);
}

// Every part of p lies on the drive: the soundness check then reads bitmaps of a bounded size.
bool PartesNoDrive(const TParticao& p) {
    if (p.Posicao + p.Tamanho > kTamanhoDrive) return false;
    for (int s = 1; s <= p.NumSubs; ++s) {
        const TAPA_Sub& sub = p.Subs[static_cast<size_t>(s)];
        if (Setores(sub.Inicio) + Setores(sub.Tamanho) > kTamanhoDrive) return false;
    }
    return true;
}

void ExigirSolida(THDD& hdd, TParticao& p, const char* quando) {
    std::vector<std::string> problemas = teste::VerificarSolidez(hdd, p);
    if (problemas.empty()) return;
    std::fprintf(stderr, "partition %s is not sound %s:\n", p.Nome.c_str(), quando);
    for (const auto& t : problemas) std::fprintf(stderr, "  %s\n", t.c_str());
    std::abort();
}

// Where creation may write: the last header read and the master header (the two it links),
// and behind every piece that the chain names: the pieces of the headers walked and the
// sub-partitions that the listed partitions' tables name (the model reads and writes those).
// A piece that begins past the drive's end holds nothing.
TFaixas LugaresDeCriacao(THDD& hdd) {
    TPasseioCadeia passeio(hdd);
    TAPA_Header h{};
    int64_t ultimo = -1, fim = 0;
    auto alcancar = [&](int64_t ini, int64_t tamanho) {
        if (ini < kTamanhoDrive) fim = std::max(fim, std::min(ini + tamanho, kTamanhoDrive));
    };
    std::vector<TAPA_Header> principais;
    if (passeio.Primeiro(h)) {
        do {
            ultimo = passeio.Posicao();
            alcancar(ultimo, std::max<int64_t>(1024, Setores(h.Tamanho)));
            std::string nome = h.TextoNome();
            if (nome == "__boot" || (!nome.empty() && nome[0] == '+')) principais.push_back(h);
        } while (passeio.Proximo(h));
    }
    for (const TAPA_Header& m : principais) {
        uint32_t subs = std::min<uint32_t>(m.NumSubs & 0xFF, 64);
        for (uint32_t k = 0; k < subs; ++k)
            if (SubNomeada(hdd, m.Subs[k].Inicio, m.Inicio))
                alcancar(Setores(m.Subs[k].Inicio), Setores(m.Subs[k].Tamanho));
    }
    TFaixas f{{fim, kTamanhoDrive}, {0, 1024}};
    if (ultimo >= 0) f.push_back({ultimo, ultimo + 1024});
    return f;
}

// The sector right behind the last piece of the chain; -1 when the chain cannot be walked.
int64_t FimDaCadeia(THDD& hdd) {
    TPasseioCadeia passeio(hdd);
    TAPA_Header h{};
    if (!passeio.Primeiro(h)) return -1;
    int64_t fim = -1;
    do {
        fim = passeio.Posicao() / 512 + static_cast<uint32_t>(h.Tamanho);
    } while (passeio.Proximo(h));
    return fim;
}

// A creation that wrote made a partition that the chain reaches at `inicio`, the old end of
// the chain: each of its pieces is 128 MiB x 2^k, no longer than the largest piece, begins at a
// multiple of its length right behind the one before, and the pieces hold the request, as
// other tools require.
void ConferirCriacao(THDD& hdd, int64_t inicio, int64_t tamanho) {
    TPasseioCadeia passeio(hdd);
    TAPA_Header h{};
    bool criada = false;
    if (inicio >= 0 && passeio.Primeiro(h)) {
        do {
            criada = passeio.Posicao() == inicio * 512;
        } while (!criada && passeio.Proximo(h));
    }
    if (!criada) {
        std::fprintf(stderr, "creation wrote, but the chain does not reach sector %lld\n",
                     static_cast<long long>(inicio));
        std::abort();
    }
    const int64_t maior = hdd.MaiorPeca() / 512;
    const uint32_t n = h.NumSubs;
    int64_t esperado = inicio;
    bool sa = n < 64 && h.TextoNome() == "+fuzz";
    for (uint32_t k = 0; k <= n && sa; ++k) {
        const int64_t ini = static_cast<uint32_t>(k == 0 ? h.Inicio : h.Subs[k - 1].Inicio);
        const int64_t len = static_cast<uint32_t>(k == 0 ? h.Tamanho : h.Subs[k - 1].Tamanho);
        sa = ini == esperado && len >= teste::SETORES_128MIB && len % teste::SETORES_128MIB == 0 &&
             std::has_single_bit(static_cast<uint64_t>(len / teste::SETORES_128MIB)) && len <= maior && ini % len == 0;
        esperado += len;
    }
    if (!sa || (esperado - inicio) * 512 != tamanho) {
        std::fprintf(stderr, "creation of %lld bytes at sector %lld laid pieces that other tools refuse:\n",
                     static_cast<long long>(tamanho), static_cast<long long>(inicio));
        for (uint32_t k = 0; k <= std::min<uint32_t>(n, 63); ++k)
            std::fprintf(stderr, "  %u sectors at %u\n",
                         static_cast<uint32_t>(k == 0 ? h.Tamanho : h.Subs[k - 1].Tamanho),
                         static_cast<uint32_t>(k == 0 ? h.Inicio : h.Subs[k - 1].Inicio));
        std::abort();
    }
}

void Conferir(teste::TDispositivoTeste& disp, const TFaixas& permitidas, const char* operacao) {
    if (disp.EscreveuForaDe(permitidas)) {
        std::fprintf(stderr, "write out of place during %s\n", operacao);
        for (const auto& e : disp.Escritas)
            std::fprintf(stderr, "  write %lld +%lld\n", static_cast<long long>(e.Pos), static_cast<long long>(e.Tamanho));
        for (const auto& [a, b] : permitidas)
            std::fprintf(stderr, "  allowed [%lld, %lld)\n", static_cast<long long>(a), static_cast<long long>(b));
        std::abort();
    }
    disp.Escritas.clear();
}

struct TAmbiente {
    std::unique_ptr<teste::TPastaDrives> drives;
    std::unique_ptr<teste::TPastaTemp> pc;
    std::string drive, arquivo, vazio;
    TAmbiente() {
        // Scratch files in memory: the model flushes after every operation.
        ::setenv("TMPDIR", fuzz::PastaRascunho().c_str(), 1);
        drives = std::make_unique<teste::TPastaDrives>();
        pc = std::make_unique<teste::TPastaTemp>();
        drive = drives->Caminho(0);
        arquivo = pc->Arquivo("pequeno.bin");
        vazio = pc->Arquivo("vazio.bin");
        teste::EscreverArquivoPC(arquivo, teste::BytesAleatorios(3000, 5));
        teste::EscreverArquivoPC(vazio, {});
        DefinirRelatorErro([](const std::string&) {});
    }
};

// Whether no two entries of the folder share a name.
bool NomesUnicos(const TPasta& pasta) {
    std::set<std::string> vistos;
    for (const auto& e : pasta.Entradas)
        if (!vistos.insert(e->Nome).second) return false;
    return true;
}

// After each operation: a folder whose names were unique keeps them so, and a folder read whole
// holds in memory what the disk holds.
void ConferirPasta(TParticao* p, TPasta* pasta, bool unicos, const char* operacao) {
    if (unicos && !NomesUnicos(*pasta)) {
        std::fprintf(stderr, "two entries of one name after %s\n", operacao);
        std::abort();
    }
    if (!pasta->LidaInteira) return;
    TPasta relida(p, pasta->Inode, pasta->Nome, pasta->Sub);
    p->LerPasta(&relida);
    bool iguais = relida.Entradas.size() == pasta->Entradas.size();
    for (size_t i = 0; iguais && i < relida.Entradas.size(); ++i)
        iguais = relida.Entradas[i]->Nome == pasta->Entradas[i]->Nome && relida.Entradas[i]->Inode == pasta->Entradas[i]->Inode;
    if (!iguais) {
        std::fprintf(stderr, "the folder in memory is not the disk's after %s\n", operacao);
        std::abort();
    }
}

// What a change of a folder knows in use before it starts, from what the model had read: the
// fixed metadata (each part's header area, the superblock, the bitmaps, the log, the root
// inode), the root folder, the folder and every entry it lists, each inode with its extents
// when it is its own; and the bitmaps as they were. Zones of folders never read are not known.
struct TConhecidas {
    std::vector<TPFS_BlockInfo> zonas;
    std::vector<teste::TBitmapBruto> bitmaps;
};

void ComInode(TParticao& p, uint32_t z, uint8_t s, std::vector<TPFS_BlockInfo>& r) {
    r.push_back(BlockInfo(z, s, 1));
    TPFS_Inode in;
    p.LerInode(z, in, s);
    if (static_cast<uint32_t>(in.Magica) != MAGICA_INODE || in.Proprio.Bloco != z ||
        (static_cast<uint16_t>(in.Proprio.Sub) & 0xFF) != s)
        return;
    r.insert(r.end(), in.Segmentos, in.Segmentos + std::min<uint32_t>(in.NumSegmentos, MAX_SEGMENTOS));
}

TConhecidas Conhecidas(THDD& hdd, TParticao& p, const TPasta& pasta) {
    TConhecidas c;
    c.bitmaps = teste::BitmapsBrutos(hdd, p);
    for (size_t s = 0; s < c.bitmaps.size(); ++s)
        c.zonas.push_back(BlockInfo(0, static_cast<uint16_t>(s),
                                    static_cast<uint16_t>(std::min<uint64_t>(c.bitmaps[s].Reservadas, 65535))));
    TPFS_SuperBlock sb{};
    hdd.Posicionar(p.Posicao + 0x200 * 8192, FILE_BEGIN);
    if (hdd.Ler(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&sb), sizeof sb), sizeof sb) == sizeof sb) {
        c.zonas.push_back(sb.Log);
        ComInode(p, sb.Raiz.Bloco, static_cast<uint8_t>(static_cast<uint16_t>(sb.Raiz.Sub) & 0xFF), c.zonas);
    }
    ComInode(p, pasta.Inode, pasta.Sub, c.zonas);
    for (const auto& e : pasta.Entradas) ComInode(p, e->Inode, e->Sub, c.zonas);
    hdd.LimparFalhas();
    return c;
}

// After a change that succeeded: no zone it marked used anew was one known in use.
void ConferirNovas(THDD& hdd, TParticao& p, const TConhecidas& antes, const char* operacao) {
    const auto depois = teste::BitmapsBrutos(hdd, p);
    for (size_t s = 0; s < depois.size() && s < antes.bitmaps.size(); ++s) {
        const auto& a = antes.bitmaps[s].Bits;
        const auto& d = depois[s].Bits;
        for (size_t k = 0; k < d.size() && k < a.size(); ++k) {
            const uint8_t novos = static_cast<uint8_t>(d[k] & ~a[k]);
            for (int b = 0; novos != 0 && b < 8; ++b) {
                if (!(novos >> b & 1)) continue;
                const uint64_t z = k * 8 + static_cast<uint64_t>(b);
                for (const TPFS_BlockInfo& e : antes.zonas)
                    if ((static_cast<uint16_t>(e.Sub) & 0xFF) == s && static_cast<uint16_t>(e.Sub) <= 0xFF &&
                        z >= e.Bloco && z < static_cast<uint64_t>(e.Bloco) + static_cast<uint16_t>(e.Quantidade)) {
                        std::fprintf(stderr, "%s took zone %llu of part %zu, known in use, as new\n", operacao,
                                     static_cast<unsigned long long>(z), s);
                        std::abort();
                    }
            }
        }
    }
}

// A name that the folder does not list yet: the model writes what it is given, and a second
// record of a name would count as damage in the soundness check.
std::string NomeLivre(TPasta* pasta, const std::string& base) {
    for (int k = 0;; ++k) {
        std::string nome = k == 0 ? base : std::to_string(k) + base;
        bool usado = false;
        for (int i = 0; i < pasta->NumeroEntradas() && !usado; ++i) usado = pasta->Entrada(i)->Nome == nome;
        if (!usado) return nome;
    }
}

// A PC file of these bytes under a name that the folder does not list yet.
std::string ArquivoPC(TAmbiente& amb, TPasta* pasta, const std::string& base, const std::string& origem) {
    std::string nome = NomeLivre(pasta, base);
    std::string caminho = amb.pc->Arquivo(nome);
    if (!teste::ExisteArquivoPC(caminho)) teste::EscreverArquivoPC(caminho, teste::LerArquivoPC(origem));
    return caminho;
}

int IndiceDe(const TPasta* pasta, const TEntrada* e) {
    for (size_t i = 0; i < pasta->Entradas.size(); ++i)
        if (pasta->Entradas[i].get() == e) return static_cast<int>(i);
    return -1;
}

// An add cut short at a point the input chooses, as by a power loss; then a fresh opening, which
// replays the log, must find the partition sound if it was, its root's names unique if they were.
void AdicionarCortado(teste::TDispositivoTeste& disp, TAmbiente& amb, THDD& hdd, TParticao* alvo,
                      const TFaixas& pecas, bool solida, uint8_t corte) {
    TPasta* raiz = alvo->Raiz.get();
    const bool unicos = NomesUnicos(*raiz);
    disp.CortarEm = static_cast<int64_t>(disp.Escritas.size()) + corte % 16;
    raiz->AdicionarArquivo(ArquivoPC(amb, raiz, "cortado.bin", amb.arquivo), nullptr);
    const int64_t posicao = alvo->Posicao;
    hdd.Fechar();
    disp.CortarEm = -1;
    Conferir(disp, pecas, "an add cut short");
    // The program is gone with the power; the disk is opened afresh.
    hdd.Particoes.clear();
    if (!hdd.Abrir(amb.drive)) return;
    THDD& fresco = hdd;
    for (int32_t i = 0; i < fresco.NumeroParticoes(); ++i) {
        TParticao* p = fresco.Particao(i);
        if (p->Posicao != posicao) continue;
        p->Montar();
        Conferir(disp, pecas, "replaying the log");
        if (!p->Raiz) {
            std::fprintf(stderr, "the partition no longer mounts after an add cut short: %s\n", p->ErroMontagem.c_str());
            std::abort();
        }
        if (unicos && !NomesUnicos(*p->Raiz)) {
            std::fprintf(stderr, "two entries of one name after an add cut short\n");
            std::abort();
        }
        if (solida) {
            std::vector<std::string> problemas = teste::VerificarSolidez(fresco, *p);
            if (!problemas.empty()) {
                std::fprintf(stderr, "an add cut short left the partition unsound:\n");
                for (const auto& t : problemas) std::fprintf(stderr, "  %s\n", t.c_str());
                std::abort();
            }
        }
        Conferir(disp, {}, "checking soundness");
    }
}

// The changes inside the first partition that mounts.
void MudarPasta(teste::TDispositivoTeste& disp, TAmbiente& amb, THDD& hdd, TParticao* alvo, uint8_t corte) {
    TFaixas pecas = PecasDe(hdd, *alvo);
    // A partition that was sound must stay sound through all of it, whatever its size. (A part
    // past the drive's end would only make the check read bitmaps of hostile lengths.)
    const bool solida = PartesNoDrive(*alvo) && teste::VerificarSolidez(hdd, *alvo).empty();
    Conferir(disp, {}, "checking soundness");
    TPasta* raiz = alvo->Raiz.get();
    const bool unicos = NomesUnicos(*raiz);
    // What each change knows in use, taken before it (bitmaps of bounded size only).
    const bool medir = PartesNoDrive(*alvo);
    TConhecidas conhecidas;
    auto antes = [&](const TPasta& pasta) {
        if (medir) conhecidas = Conhecidas(hdd, *alvo, pasta);
        Conferir(disp, {}, "reading what is known in use");
    };
    auto tomou = [&](bool feita, const char* operacao) {
        if (feita && medir) ConferirNovas(hdd, *alvo, conhecidas, operacao);
        Conferir(disp, {}, "reading the bitmaps back");
    };
    auto depois = [&](const char* operacao) {
        Conferir(disp, pecas, operacao);
        ConferirPasta(alvo, raiz, unicos, operacao);
        Conferir(disp, {}, "reading the folder back");
    };
    // Entries that the disk brought: renamed and deleted as the user would.
    if (raiz->NumeroEntradas() > 2) {
        antes(*raiz);
        bool feita = raiz->Renomear(raiz->Entrada(2), NomeLivre(raiz, "antigo"));
        depois("renaming an entry of the disk");
        tomou(feita, "renaming an entry of the disk");
        raiz->Excluir(raiz->Entrada(2));
        depois("deleting an entry of the disk");
    }
    antes(*raiz);
    bool feita = raiz->AdicionarArquivo(ArquivoPC(amb, raiz, "pequeno.bin", amb.arquivo), [](void*) {});
    depois("adding a file");
    tomou(feita, "adding a file");
    const std::string nomeNova = NomeLivre(raiz, "nova");
    antes(*raiz);
    if (raiz->NovaPasta(nomeNova)) {
        depois("making a folder");
        tomou(true, "making a folder");
        TEntrada* e = nullptr;
        for (const auto& x : raiz->Entradas)
            if (x->Nome == nomeNova) e = x.get();
        TPasta nova(alvo, e->Inode, e->Nome, e->Sub);
        alvo->LerPasta(&nova);
        antes(nova);
        feita = nova.AdicionarArquivo(ArquivoPC(amb, &nova, "vazio.bin", amb.vazio), nullptr);
        Conferir(disp, pecas, "adding a file to a new folder");
        tomou(feita, "adding a file to a new folder");
        ConferirPasta(alvo, &nova, true, "adding a file to a new folder");
        Conferir(disp, {}, "reading the folder back");
    }
    depois("failing to make a folder");
    // A name already listed is refused.
    if (raiz->NumeroEntradas() > 2 && unicos) {
        raiz->NovaPasta(raiz->Entrada(raiz->NumeroEntradas() - 1)->Nome);
        depois("making a folder of a listed name");
    }
    if (raiz->NumeroEntradas() > 2) {
        TEntrada* e = raiz->Entrada(raiz->NumeroEntradas() - 1);
        antes(*raiz);
        feita = raiz->Renomear(e, NomeLivre(raiz, "renomeado"));
        depois("renaming");
        tomou(feita, "renaming");
        if (IndiceDe(raiz, e) >= 0) raiz->Excluir(e);
        depois("deleting");
    }
    alvo->Renomear("+outro");
    Conferir(disp, pecas, "renaming the partition");
    if (solida) ExigirSolida(hdd, *alvo, "any more after the changes");
    Conferir(disp, {}, "checking soundness");
    // Last, as it opens the disk again: `alvo` is gone afterwards.
    AdicionarCortado(disp, amb, hdd, alvo, pecas, solida, corte);
}

// A partition that creation made is sound when mounted afresh, and stays so through a change.
void ConferirCriada(TAmbiente& amb, int32_t antes) {
    THDD hdd;
    if (!hdd.Abrir(amb.drive) || hdd.NumeroParticoes() <= antes) return;
    TParticao* nova = hdd.Particao(hdd.NumeroParticoes() - 1);
    if (nova->Nome != "+fuzz") return;
    nova->Montar();
    if (!nova->Raiz) {
        std::fprintf(stderr, "the partition that creation made does not mount: %s\n", nova->ErroMontagem.c_str());
        std::abort();
    }
    ExigirSolida(hdd, *nova, "as creation made it");
    nova->Raiz->AdicionarArquivo(ArquivoPC(amb, nova->Raiz.get(), "pequeno.bin", amb.arquivo), nullptr);
    ExigirSolida(hdd, *nova, "after a file was added to it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    static TAmbiente amb;
    if (!fuzz::EscreverImagem(amb.drive, kTamanhoDrive, dados, n)) return 0;
    teste::TDispositivoTeste disp;
    THDD hdd;
    if (!hdd.Abrir(amb.drive)) return 0;
    Conferir(disp, {}, "opening");

    TParticao* alvo = nullptr;
    for (int32_t i = 0; i < hdd.NumeroParticoes(); ++i) {
        TParticao* p = hdd.Particao(i);
        // Mounting may complete a change committed in the partition's log: inside its pieces.
        TFaixas pecas = PecasDe(hdd, *p);
        Conferir(disp, {}, "walking the chain");
        p->Montar();
        Conferir(disp, pecas, "mounting");
        if (p->Raiz && !alvo) alvo = p;
    }
    if (alvo) MudarPasta(disp, amb, hdd, alvo, n > 1 ? dados[n - 2] : 0);
    if (!hdd.Aberto()) return 0;

    if (hdd.NumeroParticoes() > 0) {
        TParticao* p = hdd.Particao(0);
        TFaixas pecas = PecasDe(hdd, *p);
        Conferir(disp, {}, "walking the chain");
        p->Formatar();
        Conferir(disp, pecas, "formatting");
    }

    TFaixas lugares = LugaresDeCriacao(hdd);
    const int64_t fim = FimDaCadeia(hdd);
    Conferir(disp, {}, "walking the chain");
    // The size from every byte of the input, so that any change to it meets another split:
    // 128 MiB to 2 GiB.
    uint32_t soma = 0;
    for (size_t i = 0; i < n; ++i) soma = soma * 31 + dados[i];
    int64_t tamanho = (1 + soma % 16) * (128LL << 20);
    const int32_t antes = hdd.NumeroParticoes();
    hdd.CriarParticao("+fuzz", tamanho);
    // A refusal writes nothing.
    const bool criou = !disp.Escritas.empty();
    Conferir(disp, lugares, "creating a partition");
    if (criou) ConferirCriacao(hdd, fim, tamanho);
    Conferir(disp, {}, "walking the new chain");
    hdd.Fechar();
    ConferirCriada(amb, antes);
    return 0;
}
