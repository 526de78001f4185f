// Copying file entries out to PC files.
#include <gtest/gtest.h>

#include <filesystem>

#include "ArquivoPC.h"
#include "DiscoMontado.h"
#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

// A file entry of the fixture's partition, as the listing would make it.
TEntrada EntradaArquivo(TDiscoMontado& d, uint32_t zona, uint8_t sub = 0) {
    TEntrada e(d.p);
    e.Inode = zona;
    e.Sub = sub;
    e.Nome = "jogo.bin";
    e.Arquivo = 1;
    return e;
}

bool Contem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

} // namespace

// Zones hold 8192 bytes, so the copy runs as 8192 + 8192 + 3616, and the callback is called once
// per piece with a null argument.
TEST(Copia, FileOf20000BytesInThreePieces) {
    TDiscoMontado d;
    d.p->Montar();
    const auto bytes = BytesAleatorios(20000, 1);
    // The inode lies in zone 0x300; its one extent gives three data zones from 0x301 on, in
    // sub-partition 0.
    d.Arquivo(0, 0x300, bytes, {BlockInfo(0x301, 0, 3)});
    TEntrada e = EntradaArquivo(d, 0x300);
    TPastaTemp pc;
    int chamadas = 0;
    TRegistroErros erros;
    ASSERT_TRUE(e.CopiarPara(pc.Arquivo("jogo.bin"), [&](void* s) {
        EXPECT_EQ(s, nullptr);
        ++chamadas;
    }));
    EXPECT_EQ(chamadas, 3);
    EXPECT_EQ(LerArquivoPC(pc.Arquivo("jogo.bin")), bytes);
    EXPECT_TRUE(erros.Textos.empty());
    EXPECT_EQ(ArquivosEm(pc), (std::vector<std::string>{"jogo.bin"}));
}

TEST(Copia, PiecesFollowTheSize) {
    struct TCaso {
        const char* nome;
        size_t tamanho;
        std::vector<TPFS_BlockInfo> extentes;
        int chamadas;
    };
    // The size decides the number of pieces, not the extents: 20000 bytes end after 3 of 6 zones,
    // and 16384 give exactly 2 with no empty third. The last case steps over its empty extent and
    // takes 24676 bytes from zones 0x310, 0x305, 0x306 and 0x330, in that order.
    const std::vector<TCaso> casos = {
        {"exact multiple of a zone", 16384, {BlockInfo(0x301, 0, 2)}, 2},
        {"more zones than the size needs", 20000, {BlockInfo(0x301, 0, 6)}, 3},
        {"empty file", 0, {BlockInfo(0x301, 0, 0)}, 0},
        {"several extents, an empty one among them", 3 * 8192 + 100,
         {BlockInfo(0x310, 0, 1), BlockInfo(0x320, 0, 0), BlockInfo(0x305, 0, 2), BlockInfo(0x330, 0, 1)}, 4},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TDiscoMontado d;
        d.p->Montar();
        const auto bytes = BytesAleatorios(c.tamanho, 2);
        d.Arquivo(0, 0x300, bytes, c.extentes);
        TEntrada e = EntradaArquivo(d, 0x300);
        TPastaTemp pc;
        // An existing file is replaced.
        EscreverArquivoPC(pc.Arquivo("f"), std::vector<uint8_t>(50000, 0xAA));
        int chamadas = 0;
        ASSERT_TRUE(e.CopiarPara(pc.Arquivo("f"), [&](void*) { ++chamadas; }));
        EXPECT_EQ(chamadas, c.chamadas);
        // The replaced file was 50000 bytes long, more than the largest case, so writing over it
        // without shortening it would leave 0xAA bytes at the end.
        EXPECT_EQ(LerArquivoPC(pc.Arquivo("f")), bytes);
        EXPECT_EQ(ArquivosEm(pc), (std::vector<std::string>{"f"}));
        // Without a callback, the same copy.
        ASSERT_TRUE(e.CopiarPara(pc.Arquivo("g"), nullptr));
        EXPECT_EQ(LerArquivoPC(pc.Arquivo("g")), bytes);
    }
}

TEST(Copia, ExtentsInSeveralSubPartitions) {
    TDiscoMontado d(SETORES_128MIB, {65536, 65536});
    d.p->Montar();
    const auto bytes = BytesAleatorios(4 * 8192 - 10, 3);
    // The same zone number in each part: only the sub-partition tells them apart.
    d.Arquivo(1, 0x40, bytes, {BlockInfo(0x41, 2, 1), BlockInfo(0x41, 0, 2), BlockInfo(0x41, 1, 1)});
    // The inode is zone 0x40 of part 1, so the entry needs that number too. The data then comes
    // from part 2, twice from part 0 and last from part 1, where 8182 bytes remain.
    TEntrada e = EntradaArquivo(d, 0x40, 1);
    TPastaTemp pc;
    ASSERT_TRUE(e.CopiarPara(pc.Arquivo("f"), nullptr));
    EXPECT_EQ(LerArquivoPC(pc.Arquivo("f")), bytes);
}

TEST(Copia, FolderEntryIsRefused) {
    TDiscoMontado d;
    d.p->Montar();
    TEntrada e = EntradaArquivo(d, 0x212);
    e.Arquivo = 0;
    TPastaTemp pc;
    const std::vector<uint8_t> antes(100, 0x55);
    EscreverArquivoPC(pc.Arquivo("f"), antes);
    TRegistroErros erros;
    // The entry's type is checked before the destination is touched: f keeps its 100 bytes and g
    // isn't created.
    EXPECT_FALSE(e.CopiarPara(pc.Arquivo("f"), nullptr));
    EXPECT_FALSE(e.CopiarPara(pc.Arquivo("g"), nullptr));
    EXPECT_EQ(erros.Textos, (std::vector<std::string>(2, "A Entrada selecionada dever ser um arquivo !")));
    EXPECT_EQ(LerArquivoPC(pc.Arquivo("f")), antes);
    EXPECT_EQ(ArquivosEm(pc), (std::vector<std::string>{"f"}));
}

TEST(Copia, FailuresAreReportedAndLeaveNoPcFile) {
    struct TCaso {
        const char* nome;
        size_t tamanho;
        std::vector<TPFS_BlockInfo> extentes;
        int64_t fimLeitura; // from the first data zone; -1 none
        const char* trecho;
    };
    const std::vector<TCaso> casos = {
        {"extents hold fewer zones than the size", 20000, {BlockInfo(0x301, 0, 2)}, -1, "16384 dos 20000"},
        {"an extent names no sub-partition", 20000, {BlockInfo(0x301, 0, 1), BlockInfo(0x302, 4, 2)}, -1,
         "8192 dos 20000"},
        {"the disk delivers less", 20000, {BlockInfo(0x301, 0, 3)}, 8192 + 1024, "leitura"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TDispositivoTeste dt;
        TDiscoMontado d;
        d.p->Montar();
        // Data is written for the first extent alone, because one case has a second extent in a
        // sub-partition that isn't there. The inode is then rewritten with the full list, which is
        // what the copy reads.
        d.Arquivo(0, 0x300, BytesAleatorios(c.tamanho, 4), {c.extentes[0]});
        TPFS_Inode i = TDiscoMontado::NovoInode(0, 0x300, true, static_cast<int64_t>(c.tamanho), c.extentes);
        d.EscreverInode(i);
        // The limit is a byte position on the device. With 8192 + 1024, the inode and the first
        // data zone can still be read and the second zone breaks off after 1024 bytes, so the copy
        // fails midway.
        if (c.fimLeitura >= 0) dt.FimLeitura = d.PosZona(0, 0x301) + c.fimLeitura;
        TEntrada e = EntradaArquivo(d, 0x300);
        TPastaTemp pc;
        const std::vector<uint8_t> antes(70, 0x11);
        EscreverArquivoPC(pc.Arquivo("velho"), antes);
        TRegistroErros erros;
        // Tried on a new and on an existing destination, since both must end as they were: novo
        // absent, velho with its 70 old bytes.
        EXPECT_FALSE(e.CopiarPara(pc.Arquivo("novo"), nullptr));
        EXPECT_FALSE(e.CopiarPara(pc.Arquivo("velho"), nullptr));
        ASSERT_EQ(erros.Textos.size(), 2u);
        EXPECT_TRUE(Contem(erros.Textos[0], pc.Arquivo("novo"))) << erros.Textos[0];
        EXPECT_TRUE(Contem(erros.Textos[0], c.trecho)) << erros.Textos[0];
        EXPECT_TRUE(Contem(erros.Textos[0], "jogo.bin")) << erros.Textos[0];
        // No partial file; the old one keeps its content.
        EXPECT_EQ(ArquivosEm(pc), (std::vector<std::string>{"velho"}));
        EXPECT_EQ(LerArquivoPC(pc.Arquivo("velho")), antes);
    }
}

TEST(Copia, PcFileThatCannotBeCreated) {
    TDiscoMontado d;
    d.p->Montar();
    d.Arquivo(0, 0x300, BytesAleatorios(100, 5), {BlockInfo(0x301, 0, 1)});
    TEntrada e = EntradaArquivo(d, 0x300);
    TPastaTemp pc;
    std::filesystem::create_directory(pc.Arquivo("pasta"));
    struct TCaso {
        std::string destino;
        std::string erroDoSistema;
    };
    // The folder nao doesn't exist, and pasta is itself a folder. The message must carry both the
    // destination and the system's reason.
    const TCaso casos[] = {
        {pc.Arquivo("nao/existe.bin"), TextoSemCaminho()},
        {pc.Arquivo("pasta"), TextoEhPasta()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.destino);
        TRegistroErros erros;
        EXPECT_FALSE(e.CopiarPara(c.destino, nullptr));
        ASSERT_EQ(erros.Textos.size(), 1u);
        EXPECT_TRUE(Contem(erros.Textos[0], c.destino)) << erros.Textos[0];
        EXPECT_TRUE(Contem(erros.Textos[0], c.erroDoSistema)) << erros.Textos[0];
    }
    // A failed copy doesn't create the folder nao either.
    EXPECT_EQ(ArquivosEm(pc), (std::vector<std::string>{"pasta"}));
}

TEST(Copia, EntryListedFromTheDisk) {
    TDiscoMontado d;
    const auto bytes = BytesAleatorios(9000, 6);
    d.Arquivo(0, 0x300, bytes, {BlockInfo(0x301, 0, 2)});
    std::vector<uint8_t> dados;
    AnexarRegistro(dados, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(dados, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    // The last record is stretched to the end of the sector: after two records of 12 bytes, its
    // length is 512 - 24 = 488.
    AnexarRegistro(dados, 0x300, 0, "a b.bin", 512 - dados.size(), TIPO_DENTRY_ARQUIVO);
    d.Raiz(dados);
    // Mounting has to follow Raiz here, because it reads the records into the entry list. The
    // other tests build their entry by hand and can mount first.
    d.p->Montar();
    TPastaTemp pc;
    // Entries 0 and 1 are . and .., so the file is entry 2.
    TEntrada* e = d.p->Raiz->Entrada(2);
    ASSERT_TRUE(e->CopiarPara(pc.Arquivo(e->Nome), nullptr));
    EXPECT_EQ(LerArquivoPC(pc.Arquivo("a b.bin")), bytes);
}
