// Long run: thousands of random operations on a disk with sub-partitions. After every step
// the disk, read back from scratch by a fresh THDD, must hold exactly what the record says
// (names, kinds, sizes, bytes), be sound, and have every used zone accounted for: the fresh
// layout's and the live entries'. Deleting a folder that still holds entries is refused.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Fixtures.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// Tested at the head of the main loop, so a fill and the emptying after it may carry the run past
// this number.
constexpr int kOperacoes = 2000;

using TCaminho = std::vector<std::string>;
using TZonas = std::set<uint64_t>;

// One ordered key for a zone of any part: the part above bit 32, the zone below, so zone 5 of part
// 1 is 0x100000005. The zone must fit in 32 bits, or it would spill into the part. Verificar takes
// the two halves apart again for its message.
uint64_t Chave(uint64_t sub, uint64_t zona) { return sub << 32 | zona; }

// Names the path in messages and serves as key in zonasPorCaminho. The letters of NomeNovo hold no
// slash, so two paths cannot give the same text.
std::string Texto(const TCaminho& c) {
    std::string t = "Root";
    for (const auto& n : c) t += "/" + n;
    return t;
}

// The record keeps this in place of a file's bytes. std::hash promises equal results within one
// run of the program and no further, so the values must not be stored or written into a test as
// constants.
size_t Hash(const std::vector<uint8_t>& v) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}

// What the disk must hold.
struct TNo {
    // The defaults describe an empty folder, so TNo{} is what NovaPasta records and what the root
    // starts as.
    bool Pasta = true;
    int64_t Tamanho = 0;
    size_t Hash = 0;
    // Kept in name order, so the lists that the random choices index come out the same for the
    // same seed.
    std::map<std::string, TNo> Filhos;
};

// The zones of one inode: its own and its data extents'.
TZonas ZonasDoInode(TParticao& p, uint32_t zona, uint8_t sub) {
    TPFS_Inode in{};
    p.LerInode(zona, in, sub);
    TZonas z;
    // The count comes from the disk; capping it keeps the loop inside the extent table.
    uint32_t n = std::min<uint32_t>(in.NumSegmentos, MAX_SEGMENTOS);
    for (uint32_t i = 0; i < n; ++i) {
        const TPFS_BlockInfo& e = in.Segmentos[i];
        // An extent of 3 zones from 0x301 gives 0x301, 0x302 and 0x303, all in the part the extent
        // names.
        for (uint32_t k = 0; k < e.Quantidade; ++k) z.insert(Chave(static_cast<uint16_t>(e.Sub), e.Bloco + k));
    }
    return z;
}

TZonas Ocupadas(THDD& hdd, TParticao& p) {
    TZonas r;
    // The list's index is the part number, 0 being the main part, and becomes the upper half of
    // the key.
    auto partes = ZonasOcupadas(hdd, p);
    for (size_t s = 0; s < partes.size(); ++s)
        for (uint32_t z : partes[s]) r.insert(Chave(s, z));
    return r;
}

// A folder for the image in memory where the machine has one: the model flushes after every
// operation, and thousands of flushes to a real disk would make the run slow.
class TPastaRapida {
public:
    TPastaRapida() {
#ifndef _WIN32
        struct stat st{};
        if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0) {
            // mkdtemp writes the chosen name over the X's, so this must be an array that can be
            // changed and not a pointer to a literal.
            char modelo[] = "/dev/shm/tessarine-longo-XXXXXX";
            if (::mkdtemp(modelo)) caminho_ = modelo;
        }
#endif
        // Reached with an empty path on Windows, without a writable /dev/shm, or when mkdtemp
        // fails.
        if (caminho_.empty()) {
            reserva_ = std::make_unique<TPastaTemp>();
            caminho_ = reserva_->Caminho();
        }
    }
    ~TPastaRapida() {
        std::error_code ec;
        // Removes just the folder made here; one from reserva_ is left to its own object. The
        // error code form is used because an exception must not leave a destructor.
        if (!reserva_) std::filesystem::remove_all(caminho_, ec);
    }
    std::string Arquivo(const std::string& nome) const { return caminho_ + "/" + nome; }

private:
    std::string caminho_;
    // Null while the folder in memory is in use, which is how the destructor tells the two cases
    // apart.
    std::unique_ptr<TPastaTemp> reserva_;
};

// The parameter is the random seed. The fixture holds the disk under test and a record of what it
// should contain; each operation goes to the disk first and enters the record if it succeeded, and
// Verificar then compares the two.
class LongaDuracao : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        // Small pieces, so that filling is quick and runs of one or two zones arise: a main
        // part with room for about 255 zones behind the metadata, and three sub-partitions.
        cadeia.Mestre(2048).Particao("+LONGO", 14336, {2048, 4096, 1024});
        // Fim counts sectors of 512 bytes. Sixteen make a zone of 8192, so the sub-partitions of
        // 2048, 4096 and 1024 sectors hold 128, 256 and 64 zones.
        img = std::make_unique<TImagem>(rapida.Arquivo("disco.bin"), static_cast<int64_t>(cadeia.Fim()) * 512);
        cadeia.Gravar(*img);
        LancarPFS(*img, cadeia);
        ASSERT_TRUE(hdd.Abrir(img->Caminho()));
        p = hdd.Particao(0);
        p->Montar();
        ASSERT_TRUE(p->Raiz);
        // Must be taken before the first operation: these zones belong to no entry, and Verificar
        // counts them as owned from the start.
        base = Ocupadas(hdd, *p);
        g.seed(GetParam());
    }

    // ---- the working disk, used as the window uses it ------------------------------------
    TPasta* Pasta(const TCaminho& c) {
        // Frees the folders of the previous call, so a folder or entry obtained through it must
        // not be used after this point. The root belongs to the partition and stays.
        abertas.clear();
        TPasta* atual = p->Raiz.get();
        // Each folder is read from the disk again before it is searched, so every operation starts
        // from the current entries.
        p->LerPasta(atual);
        for (const auto& nome : c) {
            TEntrada* e = Procurar(atual, nome);
            // A recorded path that the disk lacks ends here as null, which the operations turn
            // into a failure.
            if (!e) return nullptr;
            abertas.push_back(std::make_unique<TPasta>(p, e->Inode, e->Nome, e->Sub));
            atual = abertas.back().get();
            p->LerPasta(atual);
        }
        return atual;
    }
    // Starts at 2 because entries 0 and 1 are "." and "..". The entry returned is the folder's
    // own, so it must be used before the folder is read again or freed.
    static TEntrada* Procurar(TPasta* pasta, const std::string& nome) {
        for (int i = 2; i < pasta->NumeroEntradas(); ++i)
            if (pasta->Entrada(i)->Nome == nome) return pasta->Entrada(i);
        return nullptr;
    }
    // The path must be in the record, since at() throws otherwise. The reference outlives
    // insertions and removals of other nodes, as std::map does not move its nodes.
    TNo& No(const TCaminho& c) {
        TNo* n = &raiz;
        for (const auto& nome : c) n = &n->Filhos.at(nome);
        return *n;
    }

    // ---- random choices --------------------------------------------------------------------
    int Sorteio(int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); }
    std::string NomeNovo(const TNo& pasta) {
        static const std::string letras = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";
        // Draws again until the name is neither a dot name nor taken in this folder, so a refused
        // operation cannot be blamed on a duplicate.
        for (;;) {
            // Mostly short names; now and then one near the longest a record takes.
            int n = Sorteio(0, 19) == 0 ? Sorteio(100, 244) : Sorteio(1, 24);
            std::string s;
            for (int i = 0; i < n; ++i) s += letras[static_cast<size_t>(Sorteio(0, static_cast<int>(letras.size()) - 1))];
            if (s != "." && s != ".." && !pasta.Filhos.count(s)) return s;
        }
    }
    int64_t TamanhoNovo() {
        // Of ten draws, one is an empty file, one fills its last zone exactly (8192 to 32768
        // bytes), three fit in one zone, three take up to 5 zones (40000 bytes) and two up to 37
        // (300000 bytes).
        switch (Sorteio(0, 9)) {
        case 0: return 0;
        case 1: return 8192 * Sorteio(1, 4);
        case 2: case 3: case 4: return Sorteio(1, 3000);
        case 5: case 6: case 7: return Sorteio(3000, 40000);
        default: return Sorteio(40000, 300000);
        }
    }
    void Pastas(const TNo& n, TCaminho& c, std::vector<TCaminho>& r) {
        // The folder itself goes in before its subfolders, so the result holds at least the root.
        // The path c is extended for each child and cut back after it, and leaves the call as it
        // came.
        r.push_back(c);
        for (const auto& [nome, f] : n.Filhos)
            if (f.Pasta) {
                c.push_back(nome);
                Pastas(f, c, r);
                c.pop_back();
            }
    }
    TCaminho PastaQualquer() {
        std::vector<TCaminho> todas;
        TCaminho c;
        Pastas(raiz, c, todas);
        return todas[static_cast<size_t>(Sorteio(0, static_cast<int>(todas.size()) - 1))];
    }
    // A random entry (folder path + name), or false when the disk holds none.
    bool EntradaQualquer(TCaminho& pasta, std::string& nome, int tipo /* 0 any, 1 file, 2 folder */) {
        std::vector<TCaminho> todas;
        TCaminho c;
        Pastas(raiz, c, todas);
        std::vector<std::pair<TCaminho, std::string>> r;
        // The condition below reads: with 1, both sides are true for a file; with 2, both are
        // false for a folder.
        for (const auto& pc : todas)
            for (const auto& [n, f] : No(pc).Filhos)
                if (tipo == 0 || (tipo == 1) == !f.Pasta) r.push_back({pc, n});
        // The caller's path and name are left as they were.
        if (r.empty()) return false;
        auto& e = r[static_cast<size_t>(Sorteio(0, static_cast<int>(r.size()) - 1))];
        pasta = e.first;
        nome = e.second;
        return true;
    }

    // ---- operations --------------------------------------------------------------------------
    bool AdicionarArquivo(const TCaminho& c, int64_t tamanho) {
        TNo& no = No(c);
        std::string nome = NomeNovo(no);
        auto bytes = BytesAleatorios(static_cast<size_t>(tamanho), static_cast<uint32_t>(g()));
        // The file's name on the PC becomes the entry's name, so the same text serves as key in
        // the record.
        std::string arquivo = pc.Arquivo(nome);
        EscreverArquivoPC(arquivo, bytes);
        // Set before the operation runs, so that a failure inside it is already reported under the
        // right step.
        passo = "add " + Texto(c) + "/" + nome + " (" + std::to_string(tamanho) + " bytes)";
        TPasta* pasta = Pasta(c);
        uint64_t chamadas = 0;
        bool ok = pasta && pasta->AdicionarArquivo(arquivo, [&](void*) { ++chamadas; });
        std::remove(arquivo.c_str());
        // A refused add leaves the record alone, so the check that follows demands that the disk
        // still hold what it held before, with no zone left taken by the attempt.
        if (ok) no.Filhos[nome] = TNo{false, tamanho, Hash(bytes), {}};
        return ok;
    }
    bool NovaPasta(const TCaminho& c) {
        TNo& no = No(c);
        std::string nome = NomeNovo(no);
        passo = "make folder " + Texto(c) + "/" + nome;
        TPasta* pasta = Pasta(c);
        bool ok = pasta && pasta->NovaPasta(nome);
        if (ok) no.Filhos[nome] = TNo{};
        return ok;
    }
    bool Renomear(const TCaminho& c, const std::string& nome) {
        TNo& no = No(c);
        // The new name also differs from the current one, which is still in the record at this
        // point.
        std::string novo = NomeNovo(no);
        passo = "rename " + Texto(c) + "/" + nome + " to " + novo;
        TPasta* pasta = Pasta(c);
        TEntrada* e = pasta ? Procurar(pasta, nome) : nullptr;
        bool ok = e && pasta->Renomear(e, novo);
        if (ok) {
            // Taking the node out and changing its key carries a folder's whole subtree along
            // without copying it.
            auto n = no.Filhos.extract(nome);
            n.key() = novo;
            no.Filhos.insert(std::move(n));
        }
        return ok;
    }
    bool Excluir(const TCaminho& c, const std::string& nome) {
        TNo& no = No(c);
        passo = "delete " + Texto(c) + "/" + nome;
        TPasta* pasta = Pasta(c);
        TEntrada* e = pasta ? Procurar(pasta, nome) : nullptr;
        // Decided from the record and before the call, so the disk's own answer cannot influence
        // what is expected. A file has no children and counts as not full.
        const bool cheia = no.Filhos.count(nome) && !no.Filhos.at(nome).Filhos.empty();
        bool ok = e && pasta->Excluir(e);
        if (cheia) {
            // A folder that holds entries stays, whole, with a message that says why.
            EXPECT_FALSE(ok) << passo << ": a folder that holds entries was deleted";
            EXPECT_TRUE(!erros.Textos.empty() && erros.Textos.front().find("não está vazia") != std::string::npos)
                << passo << ": refused without saying why";
            return false;
        }
        if (ok) no.Filhos.erase(nome);
        return ok;
    }
    bool Cheia(const TCaminho& c, const std::string& nome) {
        const TNo& n = No(c).Filhos.at(nome);
        return n.Pasta && !n.Filhos.empty();
    }

    // ---- the check after every step -------------------------------------------------------
    void Comparar(TParticao& q, TPasta& pasta, const TNo& no, const TCaminho& c, TZonas& donas) {
        std::string onde = Texto(c);
        // Must stop here when it fails, because the next two lines ask for entries 0 and 1.
        ASSERT_GE(pasta.NumeroEntradas(), 2) << onde;
        EXPECT_EQ(pasta.Entrada(0)->Nome, ".") << onde;
        EXPECT_EQ(pasta.Entrada(1)->Nome, "..") << onde;
        std::set<std::string> vistos;
        for (int i = 2; i < pasta.NumeroEntradas(); ++i) {
            TEntrada* e = pasta.Entrada(i);
            TCaminho filho = c;
            filho.push_back(e->Nome);
            std::string t = Texto(filho);
            // Each name must be new and must be in the record. With that, the equal counts checked
            // at the end prove that both hold the same names.
            ASSERT_TRUE(vistos.insert(e->Nome).second) << t << " listed twice";
            auto it = no.Filhos.find(e->Nome);
            ASSERT_NE(it, no.Filhos.end()) << t << " is on the disk but was never made (or was deleted)";
            const TNo& esperado = it->second;
            ASSERT_EQ(e->Arquivo == 0, esperado.Pasta) << t;
            TZonas zonas = ZonasDoInode(q, e->Inode, e->Sub);
            zonasPorCaminho[t] = zonas;
            // Adds the entry's zones to those with an owner; once the whole tree is walked, the
            // set is compared with the used zones.
            donas.insert(zonas.begin(), zonas.end());
            if (!esperado.Pasta) {
                ASSERT_EQ(e->Tamanho, esperado.Tamanho) << t;
                std::vector<uint8_t> v;
                // LerConteudo appends, so it gets a fresh vector for each file.
                e->LerConteudo(v);
                ASSERT_EQ(static_cast<int64_t>(v.size()), esperado.Tamanho) << t;
                ASSERT_EQ(Hash(v), esperado.Hash) << t << ": the bytes differ";
            } else {
                TPasta sub(&q, e->Inode, e->Nome, e->Sub);
                q.LerPasta(&sub);
                Comparar(q, sub, esperado, filho, donas);
                // A failed ASSERT returns from the inner call alone; without this line the outer
                // folders would go on comparing.
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
        ASSERT_EQ(vistos.size(), no.Filhos.size()) << onde << ": entries of the record are missing on the disk";
    }

    void Verificar() {
        SCOPED_TRACE("after step " + std::to_string(numPasso) + ": " + passo);
        // A second THDD reads everything again from the image, so what the working one keeps in
        // memory cannot hide a change that did not reach the disk.
        THDD fresco;
        ASSERT_TRUE(AbrirParaInspecao(fresco, img->Caminho()));
        ASSERT_EQ(fresco.NumeroParticoes(), 1);
        TParticao& q = *fresco.Particao(0);
        q.Montar();
        ASSERT_TRUE(q.Raiz);
        zonasPorCaminho.clear();
        // Starts with the fresh layout's zones; Comparar adds those of each entry.
        TZonas donas = base;
        Comparar(q, *q.Raiz, raiz, {}, donas);
        if (HasFatalFailure()) return;

        std::vector<std::string> problemas = VerificarSolidez(fresco, q);
        ASSERT_TRUE(problemas.empty()) << problemas.front() << " (and " << problemas.size() - 1 << " more)";

        // Every used zone has its owner, and every owned zone is used.
        TZonas usadas = Ocupadas(fresco, q);
        if (usadas != donas) {
            std::vector<uint64_t> semDono, livres;
            // set_difference needs both ranges sorted, which the sets are. The first list holds
            // zones that leaked, the second zones in use by an entry but marked free, which a
            // later write could overwrite.
            std::set_difference(usadas.begin(), usadas.end(), donas.begin(), donas.end(), std::back_inserter(semDono));
            std::set_difference(donas.begin(), donas.end(), usadas.begin(), usadas.end(), std::back_inserter(livres));
            auto primeira = [](const std::vector<uint64_t>& v) {
                return v.empty() ? std::string("none")
                                 : "zone " + std::to_string(v[0] & 0xFFFFFFFF) + " of part " + std::to_string(v[0] >> 32);
            };
            FAIL() << semDono.size() << " zones used with no owner (first " << primeira(semDono) << "), "
                   << livres.size() << " owned zones free (first " << primeira(livres) << ")";
        }
        // Free space must agree with the same count: 100 used zones leave 819200 bytes less than
        // the total.
        EXPECT_EQ(q.EspacoLivre(), q.TamanhoTotal() - 8192 * static_cast<int64_t>(usadas.size()));
    }

    // One step: the operation, then the check. Returns the operation's result.
    bool Passo(const std::function<bool()>& operacao, bool deveDar) {
        ++numPasso;
        // Cleared first, so that a text found afterwards comes from this operation.
        erros.Textos.clear();
        bool ok = operacao();
        if (ok) {
            // The streamed part is evaluated when the check fails, and then there is a text for
            // front() to return.
            EXPECT_TRUE(erros.Textos.empty()) << passo << " succeeded but showed: " << erros.Textos.front();
        } else if (deveDar) {
            ADD_FAILURE() << passo << " failed" << (erros.Textos.empty() ? "" : ": " + erros.Textos.front());
        }
        // Runs after a refusal as well, since a refused operation must leave the disk as it was.
        Verificar();
        return ok;
    }

    // Members are destroyed from last to first, so the folder that holds the image goes after img
    // and hdd. Keep this one at the top.
    TPastaRapida rapida;
    TCadeia cadeia;
    std::unique_ptr<TImagem> img;
    THDD hdd;
    // Belongs to hdd and is valid while hdd stays open.
    TParticao* p = nullptr;
    TPastaTemp pc;
    TRegistroErros erros;
    std::vector<std::unique_ptr<TPasta>> abertas;
    // The one source of chance here, used for names, sizes, contents and choices, so a seed
    // repeats the same run.
    std::mt19937 g;

    TNo raiz;
    TZonas base;
    std::map<std::string, TZonas> zonasPorCaminho;
    std::string passo = "the fresh disk";
    int numPasso = 0;
};

TEST_P(LongaDuracao, NadaSePerdeNemVaza) {
    Verificar();
    int enchimentos = 0, falhasAdicao = 0;
    // The first fill is due by step 350 at the latest, well within the 2000, so a run without
    // failures makes at least one.
    int proximoEnchimento = Sorteio(150, 350);
    while (numPasso < kOperacoes && !HasFailure()) {
        TCaminho pasta;
        std::string nome;
        if (numPasso >= proximoEnchimento) {
            // Fill until allocation fails, then empty everything again.
            int inicio = numPasso;
            // A failed add is taken as a full partition. Files of at least 8192 bytes make sure
            // that each success uses up data zones.
            while (!HasFailure() && Passo([&] { return AdicionarArquivo(PastaQualquer(), Sorteio(8192, 200000)); }, false)) {
                ASSERT_LT(numPasso - inicio, 2000) << "the partition never filled";
            }
            ++enchimentos;
            // Goes on until the record is empty. While anything is left there is a file or an
            // empty folder to draw, so skipping full folders cannot block it.
            while (!HasFailure() && EntradaQualquer(pasta, nome, 0)) {
                // Folders are emptied first; now and then one is tried while it still holds entries.
                const bool cheia = Cheia(pasta, nome);
                // Four draws in five of a full folder are passed over; the fifth tries the delete,
                // which must be refused.
                if (cheia && Sorteio(0, 4) != 0) continue;
                Passo([&] { return Excluir(pasta, nome); }, !cheia);
            }
            proximoEnchimento = numPasso + Sorteio(150, 350);
            continue;
        }
        // Out of 100: 36 add a file, 10 make a folder, 14 rename, 32 delete a file and 8 try a
        // folder. A draw that finds no suitable entry makes no step.
        int k = Sorteio(0, 99);
        if (k < 36) {
            // An add may fail for want of room, so it is counted and not held against the run.
            if (!Passo([&] { return AdicionarArquivo(PastaQualquer(), TamanhoNovo()); }, false)) ++falhasAdicao;
        } else if (k < 46) {
            Passo([&] { return NovaPasta(PastaQualquer()); }, false);
        } else if (k < 60) {
            // A longer name may not fit a full folder; a refusal must say so.
            if (EntradaQualquer(pasta, nome, 0) && !Passo([&] { return Renomear(pasta, nome); }, false)) {
                EXPECT_FALSE(erros.Textos.empty()) << passo << " failed without a message";
            }
        } else if (k < 92) {
            if (EntradaQualquer(pasta, nome, 1)) Passo([&] { return Excluir(pasta, nome); }, true);
        } else {
            // The folder may be empty or full, and success is required for the empty one alone.
            if (EntradaQualquer(pasta, nome, 2)) Passo([&] { return Excluir(pasta, nome); }, !Cheia(pasta, nome));
        }
    }
    EXPECT_GT(enchimentos, 0) << "the run never filled the partition";
    RecordProperty("fills", enchimentos);
    RecordProperty("failed_adds", falhasAdicao);
}

// Each seed is a test of its own, with a new fixture and a new disk.
INSTANTIATE_TEST_SUITE_P(Sementes, LongaDuracao, ::testing::Values(1u, 2u, 3u));

} // namespace
