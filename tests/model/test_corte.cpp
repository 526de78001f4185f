// Cut points: each folder operation, on a folder of several sectors that grows into a second
// zone, cut at every one of its device writes as a power loss (later writes are dropped; of
// those since the last flush, each subset of the first six is dropped too, and any past the
// 32nd with it, as a drive's cache may lose them) and as an I/O error (that write alone, or
// that one and every later one). After each cut a fresh THDD, replaying the log, must list the
// old entries or the new ones, pass the soundness check and have every used zone owned once;
// after an I/O error, the folder in memory must be what that fresh mount lists.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "DiscoMontado.h"
#include "Fixtures.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

constexpr int kArquivos = 190; // 16 full sectors: the root's one data zone
constexpr uint32_t kPrimeiraZona = 700;

std::string NomeArquivo(int i) {
    std::string n = std::to_string(i);
    return "arquivo_" + std::string(30 - 8 - n.size(), '_') + n;
}

std::vector<std::string> Nomes(const TPasta& p) {
    std::vector<std::string> r;
    for (const auto& e : p.Entradas) r.push_back(e->Nome);
    return r;
}

std::string Juntar(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}

enum class TModo { Corte, FalhaUnica, FalhaDali };
const char* NomeModo(TModo m) {
    switch (m) {
    case TModo::Corte: return "power cut";
    case TModo::FalhaUnica: return "I/O error on this write";
    case TModo::FalhaDali: return "I/O error from this write on";
    }
    return "";
}

using TOperacao = std::function<bool(TPasta&)>;

class Corte : public ::testing::Test {
protected:
    void SetUp() override {
        dt = std::make_unique<TDispositivoTeste>();
        d = std::make_unique<TDiscoMontado>();
        std::vector<TRegistroTeste> regs = {{0x212, 0, ".", TIPO_DENTRY_PASTA}, {0x212, 0, "..", TIPO_DENTRY_PASTA}};
        for (int i = 0; i < kArquivos; ++i) {
            uint32_t z = kPrimeiraZona + 2 * static_cast<uint32_t>(i);
            d->Arquivo(0, z, BytesAleatorios(100, static_cast<uint32_t>(i)), {BlockInfo(z + 1, 0, 1)});
            regs.push_back({z, 0, NomeArquivo(i), TIPO_DENTRY_ARQUIVO});
        }
        auto dados = PastaEmSetores(regs);
        ASSERT_EQ(dados.size(), 8192u);
        d->Raiz(dados);
        d->hdd.Fechar();
        caminho = d->img->Caminho();
        EscreverArquivoPC(pc.Arquivo(std::string(200, 'n')), BytesAleatorios(3000, 7));
        antigos = Fresco(nullptr);
    }

    // The root as a fresh opening lists it, after checking the disk; `memoria`, when given,
    // must be that same list.
    std::vector<std::string> Fresco(const std::vector<std::string>* memoria) {
        THDD h;
        EXPECT_TRUE(h.Abrir(caminho));
        TParticao* p = h.Particao(0);
        p->Montar();
        EXPECT_TRUE(p->Montada) << p->ErroMontagem;
        if (!p->Montada) return {};
        EXPECT_TRUE(p->Raiz->LidaInteira) << p->Raiz->Defeito;
        auto erros = VerificarSolidez(h, *p);
        EXPECT_TRUE(erros.empty()) << Juntar(erros);
        // Every used zone is owned: the fresh layout's (0 to 640), or a listed inode's.
        std::set<uint32_t> donas;
        for (uint32_t z = 0; z <= 640; ++z) donas.insert(z);
        std::vector<std::pair<uint32_t, bool>> inodes = {{0x212, false}};
        for (size_t i = 2; i < p->Raiz->Entradas.size(); ++i)
            inodes.push_back({p->Raiz->Entradas[i]->Inode, p->Raiz->Entradas[i]->Arquivo == 0});
        for (const auto& [z, pasta] : inodes) {
            TPFS_Inode in{};
            p->LerInode(z, in, 0);
            for (uint32_t k = 0; k < std::min<uint32_t>(in.NumSegmentos, MAX_SEGMENTOS); ++k)
                for (uint32_t q = 0; q < in.Segmentos[k].Quantidade; ++q) donas.insert(in.Segmentos[k].Bloco + q);
        }
        EXPECT_EQ(ZonasOcupadas(h, *p)[0], donas);
        auto nomes = Nomes(*p->Raiz);
        if (memoria) {
            EXPECT_EQ(*memoria, nomes);
        }
        return nomes;
    }

    // Undoes writes [de, ate): all, or those whose bit (counted from `de`) `mascara` sets.
    void Desfazer(size_t de, size_t ate, uint32_t mascara = ~0u) {
        for (size_t i = ate; i-- > de;)
            if (i - de >= 32 || (mascara >> (i - de) & 1)) d->img->Escrever(dt->Antigos[i].Pos, dt->Antigos[i].Bytes);
    }

    // One run of the operation; k < 0 runs it whole. After a power cut, the unflushed writes
    // whose bits `mascara` sets are undone. Returns the number of its writes; `naoDescarregadas`
    // gets how many of them no flush covered.
    int64_t Tentar(const TOperacao& op, TModo modo, int64_t k, const std::vector<std::string>* novos,
                   std::vector<std::string>* resultado = nullptr, uint32_t mascara = 0,
                   size_t* naoDescarregadas = nullptr) {
        dt->Antigos.clear();
        dt->DesdeDescarga = 0;
        dt->GuardarAntigos = true;
        std::vector<std::string> memoria;
        int64_t escritas = 0;
        {
            THDD a;
            EXPECT_TRUE(a.Abrir(caminho));
            TParticao* p = a.Particao(0);
            p->Montar();
            dt->Escritas.clear();
            const bool corte = modo == TModo::Corte;
            if (k >= 0) {
                if (corte) dt->CortarEm = k;
                else dt->FalharEm = k;
                dt->FalharDali = modo == TModo::FalhaDali;
            }
            TRegistroErros erros;
            const bool ok = op(*p->Raiz);
            escritas = static_cast<int64_t>(dt->Escritas.size());
            if (k < 0) {
                EXPECT_TRUE(ok) << Juntar(erros.Textos);
            }
            if (!corte && k >= 0) {
                // A failure says so, and only then is the result False.
                EXPECT_FALSE(ok);
                EXPECT_EQ(erros.Textos.size(), 1u) << Juntar(erros.Textos);
            }
            memoria = Nomes(*p->Raiz);
        }
        const size_t fimOp = dt->Antigos.size();
        if (naoDescarregadas) *naoDescarregadas = fimOp - dt->DesdeDescarga;
        if (modo == TModo::Corte && mascara != 0) Desfazer(dt->DesdeDescarga, fimOp, mascara);
        const bool erroES = modo == TModo::FalhaUnica || modo == TModo::FalhaDali;
        dt->CortarEm = dt->FalharEm = -1;
        dt->FalharDali = false;
        auto lidos = Fresco(erroES || k < 0 ? &memoria : nullptr);
        if (novos) {
            EXPECT_TRUE(lidos == antigos || lidos == *novos || lidos == intermedio) << "listed:\n" << Juntar(lidos);
        }
        if (resultado) *resultado = lidos;
        // Back to the fixture, for the next run.
        Desfazer(0, dt->Antigos.size());
        dt->Antigos.clear();
        dt->GuardarAntigos = false;
        return escritas;
    }

    void CortarEmCadaEscrita(const TOperacao& op) {
        std::vector<std::string> novos;
        const int64_t n = Tentar(op, TModo::Corte, -1, nullptr, &novos);
        ASSERT_NE(novos, antigos);
        ASSERT_GT(n, 3);
        EXPECT_EQ(Fresco(nullptr), antigos);
        for (TModo m : {TModo::Corte, TModo::FalhaUnica, TModo::FalhaDali})
            for (int64_t k = 0; k < n + (m == TModo::Corte ? 1 : 0); ++k) {
                SCOPED_TRACE(std::string(NomeModo(m)) + " at write " + std::to_string(k) + " of " + std::to_string(n));
                size_t soltas = 0;
                Tentar(op, m, k, &novos, nullptr, 0, &soltas);
                if (m == TModo::Corte)
                    for (uint32_t mascara = 1; mascara < (1u << std::min<size_t>(soltas, 6)); ++mascara) {
                        SCOPED_TRACE("unflushed writes undone: mask " + std::to_string(mascara));
                        Tentar(op, m, k, &novos, nullptr, mascara);
                        if (HasFailure()) return;
                    }
                if (HasFailure()) return;
            }
    }

    std::unique_ptr<TDispositivoTeste> dt;
    std::unique_ptr<TDiscoMontado> d;
    std::string caminho;
    TPastaTemp pc;
    std::vector<std::string> antigos;
    // For two changes in a row: what the first one alone leaves.
    std::vector<std::string> intermedio;
};

} // namespace

TEST_F(Corte, AddingAFileThatGrowsTheFolder) {
    CortarEmCadaEscrita([&](TPasta& r) { return r.AdicionarArquivo(pc.Arquivo(std::string(200, 'n')), nullptr); });
}

TEST_F(Corte, MakingAFolder) {
    CortarEmCadaEscrita([&](TPasta& r) { return r.NovaPasta("nova"); });
}

TEST_F(Corte, DeletingEntry2) {
    CortarEmCadaEscrita([&](TPasta& r) { return r.Excluir(r.Entrada(2)); });
}

TEST_F(Corte, RenamingEntry2ToA200ByteName) {
    CortarEmCadaEscrita([&](TPasta& r) { return r.Renomear(r.Entrada(2), std::string(200, 'r')); });
}

TEST_F(Corte, RenamingInPlace) {
    CortarEmCadaEscrita([&](TPasta& r) { return r.Renomear(r.Entrada(5), "curto"); });
}

// The second change's log blocks must not land in slots that the first one's header, whose reset
// the drive may not have stored yet, still names.
TEST_F(Corte, TwoChangesInARow) {
    auto primeira = [&](TPasta& r) { return r.NovaPasta("primeira"); };
    Tentar(primeira, TModo::Corte, -1, nullptr, &intermedio);
    // The second one's blocks lie elsewhere (its record goes into sector 2, the first one's
    // into sector 1), so that the first header over the second's blocks would show.
    EscreverArquivoPC(pc.Arquivo("segundo_arq"), BytesAleatorios(100, 8));
    CortarEmCadaEscrita([&](TPasta& r) { return primeira(r) && r.AdicionarArquivo(pc.Arquivo("segundo_arq"), nullptr); });
}
