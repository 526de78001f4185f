#include <algorithm>
#include <cstring>

#include "ClassesTessarine.h"

namespace tessarine {

int64_t TParticao::PosicaoBloco(uint32_t bloco, uint8_t sub) const {
    if (!SubValida(sub)) return -1;
    return InicioParte(sub) + static_cast<int64_t>(bloco) * TAMANHO_BLOCO;
}

int64_t TParticao::InicioParte(uint8_t sub) const {
    return sub == 0 ? Posicao : static_cast<int64_t>(static_cast<uint32_t>(Subs[sub].Inicio)) * TAMANHO_SETOR;
}

uint64_t TParticao::ZonasUtilizaveis(uint8_t sub) const { return static_cast<uint64_t>(BytesUteis(sub)) / TAMANHO_BLOCO; }

bool TParticao::ExtensaoDentro(const TPFS_BlockInfo& e, int64_t bytes) const {
    if (bytes <= 0) return true;
    const uint64_t zonas = std::min<uint64_t>(static_cast<uint16_t>(e.Quantidade),
                                              (static_cast<uint64_t>(bytes) + TAMANHO_BLOCO - 1) / TAMANHO_BLOCO);
    const uint8_t sub = SubDe(e);
    return static_cast<uint64_t>(static_cast<uint32_t>(e.Bloco)) + zonas <= ZonasUtilizaveis(sub);
}

void TParticao::LerInode(uint32_t bloco, TPFS_Inode& inode, uint8_t sub) {
    std::memset(&inode, 0, sizeof inode);
    int64_t pos = PosicaoBloco(bloco, sub);
    // A zone past the part holds another piece's bytes, or none.
    if (pos < 0 || bloco >= ZonasUtilizaveis(sub)) return;
    HDD->Posicionar(pos, FILE_BEGIN);
    HDD->Ler(inode.Bytes(), 1024);
}

bool TParticao::GravarInode(TPFS_Inode& inode, TTransacao& T) {
    ChecksumInode(inode);
    uint32_t bloco = inode.Proprio.Bloco;
    uint8_t sub = SubDe(inode.Proprio);
    // Zone 0 is the APA header area; an index above NumSubs names nothing.
    if (bloco == 0 || PosicaoBloco(bloco, sub) < 0 || !T.Alterar(sub, static_cast<uint64_t>(bloco) * TAMANHO_BLOCO, inode.Bytes())) {
        HDD->RegistrarFalha("inode sem zona própria válida");
        return false;
    }
    return true;
}

} // namespace tessarine
