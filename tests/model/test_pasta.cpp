// Mounting, reading folders, entry data, size texts and time stamps.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "Datas.h"
#include "DiscoMontado.h"
#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

namespace {

using Nomes = std::vector<std::string>;

// "." and ".." of the root, each at its own length.
std::vector<uint8_t> PontoEPontoPonto() {
    // Two records of 12 bytes, 24 in all. The cases below append to them, and a last record of 512
    // - 24 = 488 bytes fills the sector.
    std::vector<uint8_t> d;
    AnexarRegistro(d, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(d, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    return d;
}

} // namespace

// Both dot entries lead to inode 0x212, since the root is its own parent. As folders they show
// size 0 and no dates.
TEST(Montagem, FreshPartitionHasRootWithDotAndDotDot) {
    TDiscoMontado d;
    TRegistroErros erros;
    d.p->Montar();
    ASSERT_TRUE(d.p->Montada);
    EXPECT_TRUE(d.p->ErroMontagem.empty());
    ASSERT_TRUE(d.p->Raiz);
    TPasta& r = *d.p->Raiz;
    EXPECT_EQ(r.Nome, "Root");
    EXPECT_EQ(r.Inode, 0x212u);
    EXPECT_EQ(r.Sub, 0);
    EXPECT_EQ(r.Particao, d.p);
    EXPECT_TRUE(r.LidaInteira);
    ASSERT_EQ(d.Nomes(r), (Nomes{".", ".."}));
    for (const auto& e : r.Entradas) {
        EXPECT_EQ(e->Inode, 0x212u);
        EXPECT_EQ(e->Sub, 0);
        EXPECT_EQ(e->Arquivo, 0);
        EXPECT_EQ(e->Tamanho, 0);
        EXPECT_EQ(e->DataCriacao, 0);
        EXPECT_EQ(e->DataModificacao, 0);
        EXPECT_EQ(e->Particao, d.p);
    }
    // The main part's bitmap starts in zone 0x201; the slot of a sub-partition that does not exist
    // stays null.
    ASSERT_TRUE(d.p->Bitmaps[0]);
    EXPECT_EQ(d.p->Bitmaps[0]->Bloco, 0x201u);
    EXPECT_EQ(d.p->Bitmaps[0]->Sub, 0);
    EXPECT_FALSE(d.p->Bitmaps[1]);
    EXPECT_TRUE(erros.Textos.empty());
}

TEST(Montagem, OneBitmapPerSubPartition) {
    TDiscoMontado d(SETORES_128MIB, {65536, 65536, 65536});
    d.p->Montar();
    ASSERT_TRUE(d.p->Montada);
    // Sub-partitions are numbered from 1, and each keeps its bitmap in its own zone 1, unlike the
    // main part.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(d.p->Bitmaps[static_cast<size_t>(i)]);
        EXPECT_EQ(d.p->Bitmaps[static_cast<size_t>(i)]->Bloco, 1u);
        EXPECT_EQ(d.p->Bitmaps[static_cast<size_t>(i)]->Sub, i);
    }
    EXPECT_FALSE(d.p->Bitmaps[4]);
}

TEST(Montagem, MainBitmapIsAtZone0x201WhateverWord0x008Holds) {
    TDiscoMontado d;
    // Other systems keep a version number there.
    uint8_t versao[4] = {0x02, 0x02, 0, 0};
    d.img->Escrever(d.PosZona(0, 0x200) + 8, versao);
    d.p->Montar();
    ASSERT_TRUE(d.p->Montada);
    EXPECT_EQ(d.p->Bitmaps[0]->Bloco, 0x201u);
    // This is 15743 zones of 8192 bytes, a count that comes out right when the bitmap is read from
    // the right zone.
    EXPECT_EQ(d.p->EspacoLivre(), 128966656);
}

TEST(Montagem, LargeMainPartBitmapStopsAtTheLog) {
    TDiscoMontado d(2 * 1024 * 2048); // 2 GiB main part: a bitmap of 4 zones from 0x201
    d.p->Montar();
    ASSERT_TRUE(d.p->Montada);
    // 2 GiB are 262144 zones, and one bit for each takes 32768 bytes, or 4 zones. Just the first
    // of them, 8192 bytes, may be used, which covers 65536 zones.
    EXPECT_EQ(d.p->Bitmaps[0]->Comprimento(), 32768);
    EXPECT_EQ(d.p->Bitmaps[0]->ComprimentoUtil(), 8192);
}

TEST(Montagem, SecondCallReadsNothing) {
    TDiscoMontado d;
    d.p->Montar();
    TPasta* raiz = d.p->Raiz.get();
    TEntrada* ponto = raiz->Entrada(0);
    // Whatever the disk now holds, the mounted objects stay.
    std::vector<uint8_t> lixo(8192, 0xEE);
    // Overwrites the superblock and the root's data, so a second reading would fail the mount or
    // change the entries.
    d.img->Escrever(d.PosZona(0, 0x200), lixo);
    d.img->Escrever(d.PosZona(0, 0x213), lixo);
    d.p->Montar();
    // The same objects, not equal copies: pointers taken after the first call must stay valid.
    EXPECT_EQ(d.p->Raiz.get(), raiz);
    EXPECT_EQ(raiz->Entrada(0), ponto);
    EXPECT_EQ(raiz->NumeroEntradas(), 2);
    EXPECT_TRUE(d.p->Montada);
}

TEST(Montagem, PartitionWithoutPfsStaysListedUnmounted) {
    struct TCaso {
        const char* nome;
        // Damages the image after the disk object is built and before Montar reads it.
        std::function<void(TDiscoMontado&)> estragar;
        int64_t fimLeitura; // relative to the superblock; -1 none
    };
    const std::vector<TCaso> casos = {
        {"wrong magic",
         [](TDiscoMontado& d) {
             uint8_t m[4] = {0, 0x53, 0x46, 0x51};
             d.img->Escrever(d.PosZona(0, 0x200), m);
         },
         -1},
        {"zeroed superblock", [](TDiscoMontado& d) { d.img->Escrever(d.PosZona(0, 0x200), std::vector<uint8_t>(512)); },
         -1},
        {"root in zone 0",
         [](TDiscoMontado& d) {
             // The word at 0x20 of the superblock is the root inode's zone. Zone 0 names no inode.
             uint8_t z[4] = {0, 0, 0, 0};
             d.img->Escrever(d.PosZona(0, 0x200) + 0x20, z);
         },
         -1},
        {"root in a sub-partition that does not exist",
         [](TDiscoMontado& d) {
             // The two bytes at 0x24 are the root's sub-partition, low byte first, so this says 3
             // on a disk that has none.
             uint8_t s[2] = {3, 0};
             d.img->Escrever(d.PosZona(0, 0x200) + 0x24, s);
         },
         -1},
        {"superblock read short", [](TDiscoMontado&) {}, 100},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TDispositivoTeste dt;
        TDiscoMontado d;
        c.estragar(d);
        // The limit is a position on the disk: reads end 100 bytes into the superblock.
        if (c.fimLeitura >= 0) dt.FimLeitura = d.PosZona(0, 0x200) + c.fimLeitura;
        TRegistroErros erros;
        d.p->Montar();
        EXPECT_FALSE(d.p->Montada);
        EXPECT_FALSE(d.p->Raiz);
        EXPECT_FALSE(d.p->Bitmaps[0]);
        EXPECT_NE(d.p->ErroMontagem.find("+P"), std::string::npos) << d.p->ErroMontagem;
        EXPECT_NE(d.p->ErroMontagem.find("não foi montada"), std::string::npos) << d.p->ErroMontagem;
        // The reason stays in ErroMontagem for the caller; Montar itself shows no message.
        EXPECT_TRUE(erros.Textos.empty());
        EXPECT_EQ(d.hdd.NumeroParticoes(), 1);
        // Tried once: a later call changes nothing.
        dt.FimLeitura = -1;
        // In the short read case the obstacle is gone by now, and the partition still stays
        // unmounted.
        d.p->Montar();
        EXPECT_FALSE(d.p->Montada);
        EXPECT_TRUE(dt.Escritas.empty());
    }
}

// ---------------------------------------------------------------------------------------------
TEST(LerPasta, KindsSizesAndDatesComeFromTheInodes) {
    TDiscoMontado d;
    std::vector<uint8_t> dados = PontoEPontoPonto();
    AnexarRegistro(dados, 0x300, 0, "a.bin", 16, TIPO_DENTRY_ARQUIVO);
    // 24 bytes of dot entries and 16 of "a.bin" leave 472, so this record runs exactly to the end
    // of the folder's 512 bytes.
    AnexarRegistro(dados, 0x302, 0, "x", 512 - dados.size() - 0, TIPO_DENTRY_PASTA);
    d.Raiz(dados);
    TPFS_Inode a = TDiscoMontado::NovoInode(0, 0x300, true, 12345, {BlockInfo(0x301, 0, 2)});
    // Data1 is the modification and Data2 the creation. The two differ here, so that swapping them
    // would show.
    a.Data1 = Carimbo(2020, 2, 29, 23, 59, 59);
    a.Data2 = Carimbo(2004, 7, 9, 8, 1, 57);
    d.EscreverInode(a);
    TPFS_Inode x = TDiscoMontado::NovoInode(0, 0x302, false, 512, {BlockInfo(0x303, 0, 1)});
    // Valid dates and a size of 512, which the entry of a folder must nevertheless show as zero.
    x.Data1 = x.Data2 = Carimbo(2004, 7, 9, 8, 1, 57);
    d.EscreverInode(x);

    d.p->Montar();
    TPasta& r = *d.p->Raiz;
    ASSERT_EQ(d.Nomes(r), (Nomes{".", "..", "a.bin", "x"}));
    EXPECT_TRUE(r.LidaInteira);
    const TEntrada& ea = *r.Entrada(2);
    EXPECT_EQ(ea.Arquivo, 1);
    EXPECT_EQ(ea.Inode, 0x300u);
    EXPECT_EQ(ea.Tamanho, 12345);
    // Dates count days from 30 December 1899: 9 July 2004 is day 38177, and 08:01:57 adds 28917 /
    // 86400 of a day.
    EXPECT_DOUBLE_EQ(ea.DataCriacao, 38177 + (8 * 3600 + 60 + 57) / 86400.0);
    TDateTime esperada = 0;
    ASSERT_TRUE(CodificarDataHora(2020, 2, 29, 23, 59, 59, esperada));
    EXPECT_DOUBLE_EQ(ea.DataModificacao, esperada);
    const TEntrada& ex = *r.Entrada(3);
    EXPECT_EQ(ex.Arquivo, 0);
    EXPECT_EQ(ex.Tamanho, 0);
    EXPECT_EQ(ex.DataCriacao, 0);
    EXPECT_EQ(ex.DataModificacao, 0);
}

TEST(LerPasta, OnlyAttribute0x0080MakesAFile) {
    struct TCaso {
        uint16_t atributo;
        uint16_t tipoRegistro;
        uint8_t arquivo;
    };
    // 0x0081 and 0x00A0 contain the 0x0080 bit and still make no file, so the attribute is
    // compared whole and not tested by bit. The record types contradict the expected kind to show
    // that they play no part.
    const TCaso casos[] = {
        {0x0080, TIPO_DENTRY_PASTA, 1},
        {0x0081, TIPO_DENTRY_ARQUIVO, 0},
        {0x00A0, TIPO_DENTRY_ARQUIVO, 0},
        {0x0000, TIPO_DENTRY_ARQUIVO, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.atributo);
        TDiscoMontado d;
        std::vector<uint8_t> dados = PontoEPontoPonto();
        AnexarRegistro(dados, 0x300, 0, "f", 512 - dados.size(), c.tipoRegistro);
        d.Raiz(dados);
        TPFS_Inode i = TDiscoMontado::NovoInode(0, 0x300, true, 77, {BlockInfo(0x301, 0, 1)});
        i.Atributo = c.atributo;
        d.EscreverInode(i);
        d.p->Montar();
        ASSERT_EQ(d.p->Raiz->NumeroEntradas(), 3);
        EXPECT_EQ(d.p->Raiz->Entrada(2)->Arquivo, c.arquivo);
        EXPECT_EQ(d.p->Raiz->Entrada(2)->Tamanho, c.arquivo ? 77 : 0);
    }
}

TEST(LerPasta, RecordRules) {
    struct TCaso {
        const char* nome;
        std::function<std::vector<uint8_t>()> dados;
        Nomes esperados;
        bool inteira;
        std::string defeito = ""; // a piece of the defect's text
    };
    const std::vector<TCaso> casos = {
        {"a record of 255 bytes or more before the end is passed by its length",
         [] {
             // 24 + 300 = 324, so "after" starts there and takes the remaining 188 bytes.
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 0, "big", 300, TIPO_DENTRY_ARQUIVO);
             AnexarRegistro(d, 0x301, 0, "after", 512 - d.size(), TIPO_DENTRY_ARQUIVO);
             return d;
         },
         {".", "..", "big", "after"}, true},
        {"a long record's name is read by its name length",
         [] {
             // The record is 488 bytes long and its name length says 3, so "abcdef" is read as
             // "abc".
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 0, "abcdef", 512 - d.size(), TIPO_DENTRY_ARQUIVO, 3);
             return d;
         },
         {".", "..", "abc"}, true},
        {"a short record's name runs to its first zero byte",
         [] {
             // The length 5 must be given to std::string, or the literal would end at its zero
             // byte. The record says 5 as well, yet the name read is "ab".
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 0, std::string("ab\0cd", 5), 16, TIPO_DENTRY_ARQUIVO, 5);
             AnexarRegistro(d, 0x301, 0, "z", 512 - d.size(), TIPO_DENTRY_ARQUIVO);
             return d;
         },
         {".", "..", "ab", "z"}, true},
        {"free records (inode zone 0) are no entries",
         [] {
             // The free records stand before and after "kept", so they must be stepped over by
             // their length and not end the listing.
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0, 0, "gone", 40, TIPO_DENTRY_ARQUIVO);
             AnexarRegistro(d, 0x300, 0, "kept", 16, TIPO_DENTRY_ARQUIVO);
             AnexarRegistro(d, 0, 0, "", 512 - d.size(), 0);
             return d;
         },
         {".", "..", "kept"}, true},
        {"a record of length 8 has an empty name",
         [] {
             // Eight bytes are the head alone, which leaves no room for a name. The entry is still
             // listed because the data goes on behind it.
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 0, "", 8, TIPO_DENTRY_ARQUIVO);
             AnexarRegistro(d, 0x301, 0, "next", 512 - d.size(), TIPO_DENTRY_ARQUIVO);
             return d;
         },
         {".", "..", "", "next"}, true},
        {"a length of 0 ends the listing",
         [] {
             // The record just added ends the vector, so size() - 2 is its byte 6, the low byte of
             // its length. With length 0 there is no step to the next record, and "lost" stays out
             // of reach although it is well formed.
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 0, "", 8, TIPO_DENTRY_ARQUIVO);
             d[d.size() - 2] = 0;
             AnexarRegistro(d, 0x301, 0, "lost", 512 - d.size(), TIPO_DENTRY_ARQUIVO);
             return d;
         },
         {".", ".."}, false},
        {"a length of 5 ends the listing",
         [] {
             // A length below the 8 bytes of the head would put the next record inside this one.
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 0, "", 8, TIPO_DENTRY_ARQUIVO);
             d[d.size() - 2] = 5;
             AnexarRegistro(d, 0x301, 0, "lost", 512 - d.size(), TIPO_DENTRY_ARQUIVO);
             return d;
         },
         {".", ".."}, false},
        {"zero bytes behind the last record are no records",
         [] {
             // The 488 zero bytes also read as length 0, but with nothing in the head they are
             // padding, so the folder counts as read whole.
             auto d = PontoEPontoPonto();
             d.resize(512);
             return d;
         },
         {".", ".."}, true},
        {"a record running past the data is the last one",
         [] {
             // The record starts at 24 and claims 600 bytes, which ends at 624, past the 512. Its
             // name lies within the data, so the entry is kept, but the folder is marked as not
             // read whole.
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 0, "last", 600, TIPO_DENTRY_ARQUIVO);
             d.resize(512);
             return d;
         },
         {".", "..", "last"}, false},
        {"a tail of fewer than 8 bytes is no record",
         [] {
             // Five bytes cannot hold a head, so whatever they contain is passed over without a
             // defect.
             auto d = PontoEPontoPonto();
             d.insert(d.end(), {1, 2, 3, 4, 5});
             return d;
         },
         {".", ".."}, true},
        {"a head that ends the data is no record",
         [] {
             // The data ends at 32, right behind the head. Unlike the empty name above, this one
             // is not listed, and it counts as a defect.
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 0, "", 8, TIPO_DENTRY_ARQUIVO);
             return d;
         },
         {".", ".."}, false},
        {"a damaged record's name is quoted with its control bytes written out",
         [] {
             // The disk has no sub-partitions, so 3 is refused. The line feed and the byte 1 must
             // reach the text as visible escapes.
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 3, "a\nb\x01", 512 - d.size(), TIPO_DENTRY_ARQUIVO);
             return d;
         },
         {".", ".."}, false, "o registro \"a\\nb\\x01\" indica a sub-partição 3, que não existe"},
        {"a record naming a sub-partition that does not exist is skipped",
         [] {
             // The length is still good, so the reading goes on to "here"; the skipped record is
             // what marks the folder as incomplete.
             auto d = PontoEPontoPonto();
             AnexarRegistro(d, 0x300, 3, "elsewhere", 20, TIPO_DENTRY_ARQUIVO);
             AnexarRegistro(d, 0x301, 0, "here", 512 - d.size(), TIPO_DENTRY_ARQUIVO);
             return d;
         },
         {".", "..", "here"}, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TDiscoMontado d;
        // The root's data must be on the image before Montar, which reads the root folder as part
        // of mounting.
        d.Raiz(c.dados());
        d.p->Montar();
        EXPECT_EQ(d.Nomes(*d.p->Raiz), c.esperados);
        EXPECT_EQ(d.p->Raiz->LidaInteira, c.inteira) << d.p->Raiz->Defeito;
        // LidaInteira and Defeito must agree: a defect text is present exactly when the folder was
        // not read whole.
        EXPECT_EQ(d.p->Raiz->Defeito.empty(), c.inteira);
        EXPECT_NE(d.p->Raiz->Defeito.find(c.defeito), std::string::npos) << d.p->Raiz->Defeito;
    }
}

TEST(LerPasta, SectorPaddedFolderAcrossExtentsAndSubPartitions) {
    TDiscoMontado d(SETORES_128MIB, {65536});
    // Records laid sector by sector, each sector's last record running to its end.
    std::vector<uint8_t> dados;
    Nomes esperados = {".", ".."};
    AnexarRegistro(dados, 0x212, 0, ".", 12, TIPO_DENTRY_PASTA);
    AnexarRegistro(dados, 0x212, 0, "..", 12, TIPO_DENTRY_PASTA);
    // One full zone and two sectors more, so the folder needs a second extent.
    const size_t total = 8192 + 1024;
    for (int i = 0; dados.size() < total; ++i) {
        std::string nome = "arquivo_com_nome_de_trinta_" + std::to_string(1000 + i);
        size_t len = ComprimentoRegistro(nome.size());
        size_t resto = 512 - dados.size() % 512;
        // When no further record would fit behind this one, it takes the rest of the sector. The
        // names all have four digits at the end and so the same length, which makes this one's
        // size a true measure of the next.
        if (resto < len + ComprimentoRegistro(nome.size())) len = resto;
        AnexarRegistro(dados, 0x300 + static_cast<uint32_t>(i), 0, nome, len, TIPO_DENTRY_ARQUIVO);
        esperados.push_back(nome);
    }
    // No record crosses a sector, and 9216 is a multiple of 512, so the loop ends exactly on the
    // total.
    ASSERT_EQ(dados.size(), total);
    // The first 8192 bytes go to zone 0x213 of the main part and the last 1024 to zone 5 of
    // sub-partition 1. The reader must join them in this order.
    d.Raiz(dados, {BlockInfo(0x213, 0, 1), BlockInfo(5, 1, 1)});
    d.p->Montar();
    EXPECT_EQ(d.Nomes(*d.p->Raiz), esperados);
    EXPECT_TRUE(d.p->Raiz->LidaInteira) << d.p->Raiz->Defeito;
}

TEST(LerPasta, EmptyAndShortFolderData) {
    struct TCaso {
        const char* nome;
        int64_t tamanho;
        uint32_t numSegmentos;
        bool inteira;
    };
    // The count includes the inode's own zone, so 1 means no data and 2 means one data extent. 500
    // is more than the table holds and must be cut to its size; the folder is then read as usual.
    const TCaso casos[] = {
        {"size 0", 0, 2, true},
        {"no data extent", 512, 1, false},
        {"no extent at all", 512, 0, false},
        {"more extents than the table holds", 512, 500, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TDiscoMontado d;
        TPFS_Inode i = TDiscoMontado::NovoInode(0, 0x212, false, c.tamanho, {BlockInfo(0x213, 0, 1)});
        i.NumSegmentos = c.numSegmentos;
        d.EscreverInode(i);
        d.p->Montar();
        // The two entries are the dot records that the fresh disk already has in zone 0x213.
        EXPECT_EQ(d.p->Raiz->NumeroEntradas(), c.numSegmentos >= 2 && c.tamanho > 0 ? 2 : 0);
        EXPECT_EQ(d.p->Raiz->LidaInteira, c.inteira);
    }
}

TEST(LerPasta, ReadAgainReplacesEntries) {
    TDiscoMontado d;
    d.p->Montar();
    // A second object for the root's inode, apart from the partition's Raiz. It stays empty and
    // not whole until LerPasta fills it.
    TPasta outra(d.p, 0x212, "Root", 0);
    EXPECT_EQ(outra.NumeroEntradas(), 0);
    EXPECT_FALSE(outra.LidaInteira);
    d.p->LerPasta(&outra);
    EXPECT_EQ(outra.NumeroEntradas(), 2);
    d.p->LerPasta(&outra);
    // Two and not four: a reading replaces the entries and does not add to them.
    EXPECT_EQ(outra.NumeroEntradas(), 2);
    EXPECT_THROW(outra.Entrada(-1), std::out_of_range);
    EXPECT_THROW(outra.Entrada(2), std::out_of_range);
    EXPECT_EQ(outra.Entrada(1)->Nome, "..");

    // A folder object in zone 0 names no inode: nothing is read through it.
    TPasta nenhuma(d.p, 0, "x", 0);
    d.p->LerPasta(&nenhuma);
    EXPECT_EQ(nenhuma.NumeroEntradas(), 0);
    EXPECT_FALSE(nenhuma.LidaInteira);
}

TEST(LerPasta, InvalidStampsLeaveDatesAtZero) {
    struct TCaso {
        TPS2_Time data1, data2;
        bool criacao, modificacao;
    };
    const TPS2_Time bom = Carimbo(2004, 7, 9, 8, 1, 57);
    // The creation, Data2, is decided first. In the first case it is invalid and the good
    // modification is dropped with it; in the second the creation is kept and just the
    // modification stays 0.
    const TCaso casos[] = {
        {bom, Carimbo(2004, 13, 9, 8, 1, 57), false, false},
        {Carimbo(2004, 7, 9, 8, 1, 60), bom, true, false},
        {bom, bom, true, true},
    };
    for (const auto& c : casos) {
        TDiscoMontado d;
        std::vector<uint8_t> dados = PontoEPontoPonto();
        AnexarRegistro(dados, 0x300, 0, "f", 512 - dados.size(), TIPO_DENTRY_ARQUIVO);
        d.Raiz(dados);
        TPFS_Inode i = TDiscoMontado::NovoInode(0, 0x300, true, 5, {BlockInfo(0x301, 0, 1)});
        i.Data1 = c.data1;
        i.Data2 = c.data2;
        d.EscreverInode(i);
        d.p->Montar();
        const TEntrada& e = *d.p->Raiz->Entrada(2);
        // A bad stamp costs the entry its dates and nothing else.
        EXPECT_EQ(e.Arquivo, 1);
        EXPECT_EQ(e.Tamanho, 5);
        EXPECT_EQ(e.DataCriacao != 0, c.criacao);
        EXPECT_EQ(e.DataModificacao != 0, c.modificacao);
    }
}

// ---------------------------------------------------------------------------------------------
TEST(Datas, StampToDateTime) {
    struct TCaso {
        TPS2_Time t;
        bool valida;
        double esperada;
    };
    const double t080157 = (8 * 3600 + 60 + 57) / 86400.0;
    // 1 March 1900 is day 61 because 1900 was no leap year: 2 days to 1 January, then 31 and 28.
    // For the same reason 29 February is refused in 1900 and taken in 2000. Years run from 1 to
    // 9999, and second 60 is refused.
    const TCaso casos[] = {
        {Carimbo(2004, 7, 9, 8, 1, 57), true, 38177 + t080157},
        {Carimbo(1899, 12, 30, 0, 0, 0), true, 0},
        {Carimbo(1900, 3, 1, 12, 0, 0), true, 61.5},
        {Carimbo(2000, 2, 29, 0, 0, 0), true, 36585},
        {Carimbo(1900, 2, 29, 0, 0, 0), false, 0},
        {Carimbo(2001, 2, 29, 0, 0, 0), false, 0},
        {Carimbo(2004, 13, 9, 8, 1, 57), false, 0},
        {Carimbo(2004, 0, 9, 8, 1, 57), false, 0},
        {Carimbo(2004, 4, 31, 8, 1, 57), false, 0},
        {Carimbo(2004, 7, 0, 8, 1, 57), false, 0},
        {Carimbo(2004, 7, 9, 24, 0, 0), false, 0},
        {Carimbo(2004, 7, 9, 8, 60, 0), false, 0},
        {Carimbo(2004, 7, 9, 8, 1, 60), false, 0},
        {Carimbo(0, 7, 9, 8, 1, 57), false, 0},
        {Carimbo(9999, 12, 31, 23, 59, 59), true, 2958465 + 86399 / 86400.0},
        {Carimbo(10000, 1, 1, 0, 0, 0), false, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.t.Ano) + "-" + std::to_string(c.t.Mes) + "-" + std::to_string(c.t.Dia) + " " +
                     std::to_string(c.t.Hora) + ":" + std::to_string(c.t.Minuto) + ":" + std::to_string(c.t.Segundo));
        // A value no case expects, so that an invalid stamp can be seen to leave the output as it
        // was.
        TDateTime dt = -7;
        EXPECT_EQ(DataHoraPS2(c.t, dt), c.valida);
        if (c.valida) EXPECT_NEAR(dt, c.esperada, 1e-9);
        else EXPECT_EQ(dt, -7);
        // This form answers 0 for an invalid stamp, the same value as the valid midnight of 30
        // December 1899, so its result cannot tell the two apart.
        EXPECT_NEAR(DataHoraOuZero(c.t), c.esperada, 1e-9);
    }
    // The reserved byte plays no part.
    TPS2_Time t = Carimbo(2004, 7, 9, 8, 1, 57);
    t.Reservado = 0xAB;
    EXPECT_NEAR(DataHoraOuZero(t), 38177 + t080157, 1e-9);
    // The window shows it as it was stamped.
    TSeparadoresFixos sep(",", ".", "/", ":");
    // 08:01:57 is shown as 08:01: the seconds are dropped, not rounded up to the next minute.
    EXPECT_EQ(FormatarDataHora(DataHoraOuZero(t)), "09/07/2004 08:01");
}

TEST(Datas, NowAsStamp) {
    // The clock is read before and after, and the stamp must lie between the two.
    std::time_t antes = std::time(nullptr);
    TPS2_Time t = AgoraPS2();
    std::time_t depois = std::time(nullptr);
    EXPECT_EQ(t.Reservado, 0);
    TDateTime dt = 0;
    ASSERT_TRUE(DataHoraPS2(t, dt));
    const std::tm a = HoraLocal(antes), b = HoraLocal(depois);
    TDateTime da = 0, db = 0;
    // std::tm counts years from 1900 and months from 0. In a leap second tm_sec may be 60, hence
    // the cap at 59.
    ASSERT_TRUE(CodificarDataHora(a.tm_year + 1900, a.tm_mon + 1, a.tm_mday, a.tm_hour, a.tm_min,
                                  std::min(a.tm_sec, 59), da));
    ASSERT_TRUE(CodificarDataHora(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min,
                                  std::min(b.tm_sec, 59), db));
    // The small margin, under a tenth of a millisecond, absorbs rounding in the day fractions.
    EXPECT_GE(dt, da - 1e-9);
    EXPECT_LE(dt, db + 1e-9);
    // Whole seconds.
    double segundos = (dt - std::floor(dt)) * 86400;
    EXPECT_NEAR(segundos, std::round(segundos), 1e-4);
    // The clock may tick between the two calls, so up to 2 seconds of difference are allowed.
    EXPECT_NEAR(DataHoraOuZero(AgoraPS2()), dt, 2.0 / 86400);
}

// ---------------------------------------------------------------------------------------------
TEST(Entrada, SizeTexts) {
    struct TCaso {
        int64_t bytes;
        const char* virgulaPonto;
        const char* pontoVirgula;
    };
    // The unit is picked from the byte count before rounding: 1048575 is one byte short of a MB,
    // so it stays in KB and rounds to 1,024.00. GB is the largest unit, so 1536 GB is not turned
    // into TB.
    const TCaso casos[] = {
        {0, "0.00KB", "0,00KB"},
        {512, "0.50KB", "0,50KB"},
        {1536, "1.50KB", "1,50KB"},
        {1048575, "1,024.00KB", "1.024,00KB"},
        {1048576, "1.00MB", "1,00MB"},
        {5000000, "4.77MB", "4,77MB"},
        {1073741824, "1.00GB", "1,00GB"},
        {1649267441664, "1,536.00GB", "1.536,00GB"},
    };
    TDiscoMontado d;
    TEntrada e(d.p);
    for (const auto& c : casos) {
        e.Tamanho = c.bytes;
        {
            TSeparadoresFixos sep(",", ".");
            EXPECT_EQ(e.TextoTamanho(), c.virgulaPonto);
        }
        {
            TSeparadoresFixos sep(".", ",");
            // The same entry gives a new text: the separators are looked up when the text is made,
            // not kept with the entry.
            EXPECT_EQ(e.TextoTamanho(), c.pontoVirgula);
        }
    }
}

TEST(Entrada, NewEntryIsEmpty) {
    TDiscoMontado d;
    TEntrada e(d.p);
    EXPECT_EQ(e.Particao, d.p);
    EXPECT_EQ(e.Inode, 0u);
    EXPECT_EQ(e.Sub, 0);
    EXPECT_TRUE(e.Nome.empty());
    EXPECT_EQ(e.Arquivo, 0);
    EXPECT_EQ(e.Tamanho, 0);
    EXPECT_EQ(e.DataCriacao, 0);
    EXPECT_EQ(e.DataModificacao, 0);
}

TEST(Entrada, ContentStopsAtTheSize) {
    struct TCaso {
        uint16_t zonas;
        size_t esperado;
        bool inteiro;
    };
    // 20000 bytes need 3 zones, 24576 bytes. With 5 zones the result still ends at 20000; with 2
    // it ends at 16384 and the call reports false.
    const TCaso casos[] = {{3, 20000, true}, {5, 20000, true}, {2, 16384, false}};
    const auto bytes = BytesAleatorios(5 * 8192, 7);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.zonas);
        TDiscoMontado d;
        d.img->Escrever(d.PosZona(0, 0x301), bytes);
        d.EscreverInode(TDiscoMontado::NovoInode(0, 0x300, true, 20000, {BlockInfo(0x301, 0, c.zonas)}));
        TEntrada e(d.p);
        // Tamanho is left at 0, so the 20000 must come from the inode on the disk and not from the
        // entry.
        e.Inode = 0x300;
        // The two bytes already there must survive, since LerConteudo appends to what it is given.
        std::vector<uint8_t> stream = {9, 9};
        EXPECT_EQ(e.LerConteudo(stream), c.inteiro);
        ASSERT_EQ(stream.size(), 2 + c.esperado);
        EXPECT_TRUE(std::equal(stream.begin() + 2, stream.end(), bytes.begin()));
    }
}
