// A bitmap that calls free a zone the model knows in use (the root folder's, the changed
// folder's, its entries') is damaged: the change is refused before anything is written, and the
// partition takes no change until the disk is mounted again. The same bitmap may arrive through
// a pending log.
#include <gtest/gtest.h>

#include <functional>

#include "DiscoMontado.h"
#include "Fixtures.h"
#include "Solidez.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

constexpr uint32_t ZONA_BITMAP = 0x201;
constexpr uint32_t ZONA_LOG = 0x202;
constexpr uint32_t ZONA_A1 = 0x300; // /a1.bin: inode, then three data zones
constexpr uint32_t ZONA_D = 0x310;  // /D: inode, then one data zone
constexpr uint32_t ZONA_A2 = 0x320; // /D/a2.bin

std::vector<uint8_t> Bytes(const TPFS_LogCabecalho& c) {
    const auto* p = reinterpret_cast<const uint8_t*>(&c);
    return std::vector<uint8_t>(p, p + sizeof c);
}

// A root holding /a1.bin (20,000 bytes) and /D holding /D/a2.bin.
std::unique_ptr<TDiscoMontado> Disco() {
    auto d = std::make_unique<TDiscoMontado>();
    d->Arquivo(0, ZONA_A1, BytesAleatorios(20000, 1), {BlockInfo(ZONA_A1 + 1, 0, 3)});
    d->Arquivo(0, ZONA_A2, BytesAleatorios(300, 2), {BlockInfo(ZONA_A2 + 1, 0, 1)});
    d->EscreverInode(TDiscoMontado::NovoInode(0, ZONA_D, false, 512, {BlockInfo(ZONA_D + 1, 0, 1)}));
    d->img->Escrever(d->PosZona(0, ZONA_D + 1), PastaEmSetores({{ZONA_D, 0, ".", TIPO_DENTRY_PASTA},
                                                                {0x212, 0, "..", TIPO_DENTRY_PASTA},
                                                                {ZONA_A2, 0, "a2.bin", TIPO_DENTRY_ARQUIVO}}));
    d->Marcar(0, ZONA_D, 2);
    d->Raiz(PastaEmSetores({{0x212, 0, ".", TIPO_DENTRY_PASTA},
                            {0x212, 0, "..", TIPO_DENTRY_PASTA},
                            {ZONA_A1, 0, "a1.bin", TIPO_DENTRY_ARQUIVO},
                            {ZONA_D, 0, "D", TIPO_DENTRY_PASTA}}));
    return d;
}

// The damage goes into the bitmap as a pending log change of the blocks it alters, the bitmap
// itself left as it was.
void PorNoLog(TDiscoMontado& d, const std::vector<uint8_t>& antes) {
    const int64_t pos = d.PosZona(0, ZONA_BITMAP);
    const std::vector<uint8_t> depois = d.img->Ler(pos, antes.size());
    d.img->Escrever(pos, antes);
    TPFS_LogCabecalho c{};
    c.Magica = MAGICA_LOG;
    uint16_t k = 0;
    for (size_t b = 0; b < antes.size(); b += 1024) {
        if (std::equal(antes.begin() + b, antes.begin() + b + 1024, depois.begin() + b)) continue;
        const uint16_t slot = static_cast<uint16_t>(2 + 2 * k);
        c.Entradas[k].Setor = static_cast<uint32_t>(ZONA_BITMAP * 16 + b / 512);
        c.Entradas[k].Sub = 0;
        c.Entradas[k].SetorLog = slot;
        d.img->Escrever(d.PosZona(0, ZONA_LOG) + slot * 512,
                        std::span<const uint8_t>(depois.data() + b, 1024));
        ++k;
    }
    c.Num = k;
    c.Checksum = ChecksumLog(c);
    d.img->Escrever(d.PosZona(0, ZONA_LOG), Bytes(c));
}

} // namespace

TEST(ZonasEmUso, ABitmapThatCallsAZoneInUseFreeRefusesTheChangeAndBlocksThePartition) {
    struct TDano {
        const char* nome;
        std::function<void(TDiscoMontado&)> aplicar;
    };
    const TDano danos[] = {
        {"the root's records zone", [](TDiscoMontado& d) { d.Marcar(0, 0x213, 1, false); }},
        {"a file's inode", [](TDiscoMontado& d) { d.Marcar(0, ZONA_A1, 1, false); }},
        {"a file's data", [](TDiscoMontado& d) { d.Marcar(0, ZONA_A1 + 2, 1, false); }},
        {"a folder's inode", [](TDiscoMontado& d) { d.Marcar(0, ZONA_D, 1, false); }},
        {"a folder's data", [](TDiscoMontado& d) { d.Marcar(0, ZONA_D + 1, 1, false); }},
        {"every bit", [](TDiscoMontado& d) { d.img->Escrever(d.PosZona(0, ZONA_BITMAP), std::vector<uint8_t>(2048, 0)); }},
    };
    struct TOperacao {
        const char* nome;
        bool naPastaD;
        std::function<bool(TPasta&, const std::string&)> fazer;
    };
    const TOperacao operacoes[] = {
        {"a file added to /", false, [](TPasta& p, const std::string& pc) { return p.AdicionarArquivo(pc, nullptr); }},
        {"a folder made in /", false, [](TPasta& p, const std::string&) { return p.NovaPasta("nova"); }},
        {"a file added to /D", true, [](TPasta& p, const std::string& pc) { return p.AdicionarArquivo(pc, nullptr); }},
    };
    TPastaTemp pastaPC;
    const std::string pc = pastaPC.Arquivo("novo.bin");
    EscreverArquivoPC(pc, BytesAleatorios(4000000, 3));

    for (const bool viaLog : {false, true})
        for (const auto& dano : danos)
            for (const auto& op : operacoes) {
                // Known to the change in /D: the root's zones, /D's own, and its entries'.
                if (op.naPastaD && dano.nome == std::string("a file's inode")) continue;
                if (op.naPastaD && dano.nome == std::string("a file's data")) continue;
                SCOPED_TRACE(std::string(dano.nome) + ", " + op.nome + (viaLog ? ", through a pending log" : ""));
                TDispositivoTeste disp; // under the device the fixture opens
                auto d = Disco();
                const auto antes = d->img->Ler(d->PosZona(0, ZONA_BITMAP), 2048);
                dano.aplicar(*d);
                if (viaLog) PorNoLog(*d, antes);
                d->p->Montar();
                ASSERT_TRUE(d->p->Montada) << d->p->ErroMontagem;
                TPasta pastaD(d->p, ZONA_D, "D", 0);
                d->p->LerPasta(&pastaD);
                ASSERT_TRUE(pastaD.LidaInteira) << pastaD.Defeito;
                TPasta& alvo = op.naPastaD ? pastaD : *d->p->Raiz;
                const auto entradas = d->Nomes(alvo);

                TRegistroErros erros;
                disp.Escritas.clear();
                EXPECT_FALSE(op.fazer(alvo, pc));
                EXPECT_TRUE(disp.Escritas.empty());
                ASSERT_EQ(erros.Textos.size(), 1u);
                EXPECT_NE(erros.Textos[0].find("o bitmap da partição está danificado"), std::string::npos) << erros.Textos[0];
                EXPECT_NE(erros.Textos[0].find("Nada foi alterado."), std::string::npos) << erros.Textos[0];
                EXPECT_EQ(d->Nomes(alvo), entradas);

                // Nor any later change, anywhere in the partition, until it is mounted again.
                EXPECT_FALSE(d->p->Raiz->NovaPasta("depois"));
                EXPECT_FALSE(pastaD.Renomear(pastaD.Entrada(2), "outro.bin"));
                EXPECT_TRUE(disp.Escritas.empty());
                ASSERT_EQ(erros.Textos.size(), 3u);
                for (size_t k = 1; k < 3; ++k)
                    EXPECT_NE(erros.Textos[k].find("monte o disco de novo"), std::string::npos) << erros.Textos[k];
            }
}

TEST(ZonasEmUso, ASoundBitmapTakesTheSameChanges) {
    auto d = Disco();
    d->p->Montar();
    TPastaTemp pastaPC;
    const std::string pc = pastaPC.Arquivo("novo.bin");
    EscreverArquivoPC(pc, BytesAleatorios(4000000, 3));
    TRegistroErros erros;
    EXPECT_TRUE(d->p->Raiz->AdicionarArquivo(pc, nullptr));
    EXPECT_TRUE(d->p->Raiz->NovaPasta("nova"));
    TPasta pastaD(d->p, ZONA_D, "D", 0);
    d->p->LerPasta(&pastaD);
    EXPECT_TRUE(pastaD.AdicionarArquivo(pc, nullptr));
    EXPECT_TRUE(erros.Textos.empty());
    EXPECT_TRUE(VerificarSolidez(d->hdd, *d->p).empty());
}

TEST(ZonasEmUso, AFolderInodeAtTheUsableZonesLimitIsNeverWritten) {
    // A 1 GiB main part laid by the fixed images: its bitmap ends at the log, so zones from
    // 65,536 on have no bit, though they lie in the part.
    TDispositivoTeste disp;
    TDiscoMontado d(8 * SETORES_128MIB);
    const uint32_t limite = 65536;
    d.EscreverInode(TDiscoMontado::NovoInode(0, limite, false, 512, {BlockInfo(0x400, 0, 1)}));
    d.img->Escrever(d.PosZona(0, 0x400),
                    PastaEmSetores({{limite, 0, ".", TIPO_DENTRY_PASTA}, {0x212, 0, "..", TIPO_DENTRY_PASTA}}));
    d.Marcar(0, 0x400, 1);
    d.p->Montar();
    ASSERT_EQ(d.p->Bitmaps[0]->ComprimentoUtil() * 8, limite);
    TPasta pasta(d.p, limite, "fora", 0);
    d.p->LerPasta(&pasta);
    ASSERT_TRUE(pasta.LidaInteira) << pasta.Defeito;
    TRegistroErros erros;
    disp.Escritas.clear();
    EXPECT_FALSE(pasta.NovaPasta("x"));
    EXPECT_TRUE(disp.Escritas.empty());
    ASSERT_EQ(erros.Textos.size(), 1u);
    EXPECT_NE(erros.Textos[0].find("o inode da pasta está fora da área de dados."), std::string::npos) << erros.Textos[0];

    // Nor is a folder read whose inode lies past the part's usable zones.
    TPasta alem(d.p, static_cast<uint32_t>(d.p->ZonasUtilizaveis(0)), "além", 0);
    d.p->LerPasta(&alem);
    EXPECT_FALSE(alem.LidaInteira);
    EXPECT_EQ(alem.Defeito, "a pasta não tem um inode válido");
}
