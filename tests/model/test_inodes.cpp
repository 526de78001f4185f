// Zone addressing and inode access.
#include <gtest/gtest.h>

#include <cstring>

#include "DiscoMontado.h"
#include "Fixtures.h"

using namespace tessarine;
using namespace tessarine::teste;

// Positions are plain arithmetic, so the THDD is never opened. A zone of part 0 lies at the
// partition start plus zone * 8192. A sub-partition's Inicio counts 512-byte sectors from the
// start of the disk, not of the partition.
TEST(Inodes, PosicoesDeZonaEm64Bits) {
    THDD hdd;
    TParticao p(&hdd, 256LL << 20, "+X", 8LL << 30);
    p.NumSubs = 2;
    p.Subs[1].Inicio = 8388608; // 4 GiB into the disk
    p.Subs[2].Inicio = 1000;
    EXPECT_EQ(p.PosicaoBloco(0x200, 0), (256LL << 20) + 4194304);
    // 524288 * 8192 is 4294967296, one more than 32 bits hold, so the product must be widened
    // before it is formed; the 256 MiB start brings it to 4563402752.
    EXPECT_EQ(p.PosicaoBloco(524288, 0), 4563402752LL);
    EXPECT_EQ(p.PosicaoBloco(1, 1), 4294975488LL);
    EXPECT_EQ(p.PosicaoBloco(524288, 1), 8589934592LL);
    EXPECT_EQ(p.PosicaoBloco(1, 2), 1000LL * 512 + 8192);
    EXPECT_EQ(p.PosicaoBloco(0xFFFFFFFF, 0), (256LL << 20) + 0xFFFFFFFFLL * 8192);
    // An index above NumSubs names nothing.
    EXPECT_EQ(p.PosicaoBloco(1, 3), -1);
    EXPECT_EQ(p.PosicaoBloco(1, 200), -1);
}

TEST(Inodes, ChecksumDoInode) {
    TPFS_Inode i{};
    i.Checksum = 0x1234;
    // With nothing but the old sum set, the result is 0: the field's previous value does not enter
    // its own sum.
    ChecksumInode(i);
    EXPECT_EQ(static_cast<uint32_t>(i.Checksum), 0u);
    TPFS_Inode raiz{};
    std::memcpy(&raiz, ModeloInodeRaiz.data(), 1024);
    ChecksumInode(raiz);
    EXPECT_EQ(static_cast<uint32_t>(raiz.Checksum), 0x836923ACu);
}

TEST(Inodes, GravarUsaProprioELerDevolve) {
    TDiscoMontado d;
    d.p->Montar();
    ASSERT_TRUE(d.p->Montada) << d.p->ErroMontagem;
    TParticao* p = d.p;
    TPFS_Inode i{};
    i.Magica = MAGICA_INODE;
    i.Proprio = BlockInfo(0x300, 0, 1);
    i.Segmentos[0] = BlockInfo(0x301, 0, 1); // disagrees; Proprio decides
    TTransacao T(*p);
    EXPECT_TRUE(p->GravarInode(i, T));
    std::string falha;
    EXPECT_EQ(T.Confirmar(falha), TTransacao::TResultado::Feita) << falha;
    EXPECT_TRUE(d.hdd.Concluir());
    // GravarInode puts the new sum into the caller's inode too, which is why the whole 1024 bytes
    // can be compared below.
    EXPECT_EQ(static_cast<uint32_t>(i.Checksum), SomaRegistro1024(i.Bytes()));
    TPFS_Inode lido{};
    p->LerInode(0x300, lido, 0);
    EXPECT_EQ(0, std::memcmp(&lido, &i, 1024));
    EXPECT_EQ(d.img->LerInode(d.PosZona(0, 0x300)).Magica, MAGICA_INODE);
}

TEST(Inodes, RecusaZonaZeroESubInvalida) {
    TImagem img(32 << 20);
    GravarHeader(img, 0, NovoHeader("__mbr", 0, 2048, 2048, 2048));
    GravarHeader(img, 2048, NovoHeader("+X", 2048, 32768, 0, 0));
    auto antes = img.Ler(0, 32 << 20);
    TDispositivoTeste disp;
    THDD hdd;
    ASSERT_TRUE(hdd.Abrir(img.Caminho()));
    TParticao* p = hdd.Particao(0);
    // Zone 0, a sub-partition that does not exist, and 0x0107, whose low byte names part 7.
    for (TPFS_BlockInfo proprio : {BlockInfo(0, 0, 1), BlockInfo(5, 1, 1), BlockInfo(5, 0x0107, 1)}) {
        // Forget the previous round's failure, so that the false from Concluir belongs to this
        // inode.
        hdd.LimparFalhas();
        TPFS_Inode i{};
        i.Proprio = proprio;
        TTransacao T(*p);
        EXPECT_FALSE(p->GravarInode(i, T));
        EXPECT_EQ(T.NumeroBlocos(), 0u);
        EXPECT_FALSE(hdd.Concluir());
    }
    // A high byte in Sub is ignored: 0x0100 is the main part.
    EXPECT_TRUE(disp.Escritas.empty());
    TPFS_Inode lido{};
    // A value other than 0, so that the clearing by the refused read shows.
    lido.Magica = 7;
    p->LerInode(5, lido, 9);
    EXPECT_EQ(static_cast<uint32_t>(lido.Magica), 0u);
    hdd.Fechar();
    EXPECT_EQ(img.Ler(0, 32 << 20), antes);
}
