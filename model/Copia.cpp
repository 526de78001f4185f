// Copying a file entry's data out to a PC file, byte for byte.
#include <algorithm>

#include "ArquivoPC.h"
#include "ClassesTessarine.h"
#include "NomesPC.h"

namespace tessarine {

namespace {
constexpr const char* MSG_NAO_ARQUIVO = "A Entrada selecionada dever ser um arquivo !";
} // namespace

// Validates the entry and its inode before creating the PC file, so a refusal up to there leaves
// Destino untouched. Each false return has already shown its message, so callers need not show
// another.
bool TEntrada::CopiarPara(const std::string& Destino, TEventoProgresso OnProgresso) {
    if (Arquivo != 1) {
        MostrarErro(MSG_NAO_ARQUIVO);
        return false;
    }
    THDD* hdd = Particao->HDD;
    const std::string nome = NomeEmMensagem(Nome);
    auto falhaDoDisco = [&](const std::string& porque) {
        MostrarErro("Não foi possível copiar " + nome + " para " + Destino + ": " + porque +
                    ". O arquivo não foi gravado no PC.");
        return false;
    };
    if (Inode == 0 || Inode >= Particao->ZonasUtilizaveis(Sub)) return falhaDoDisco("a entrada não tem um inode válido");
    // Clears older failures so that HouveFalha speaks for this inode read alone. LerInode fills
    // undelivered bytes with zero, so without the check a failed read could pass for an empty
    // file.
    hdd->LimparFalhas();
    TPFS_Inode inode;
    Particao->LerInode(Inode, inode, Sub);
    if (hdd->HouveFalha()) return falhaDoDisco("o inode do arquivo não pôde ser lido (" + hdd->UltimaFalha() + ")");
    // A stored size of 2^63 or more turns negative here and is refused below.
    int64_t restante = static_cast<int64_t>(static_cast<uint64_t>(inode.Tamanho));
    if (restante < 0) return falhaDoDisco("o tamanho registrado no inode não é válido");
    const int64_t tamanho = restante;

    TArquivoPCSaida saida;
    if (!saida.Criar(Destino)) {
        MostrarErro("Não foi possível criar o arquivo " + Destino + ": " + saida.Erro());
        return false;
    }
    auto falhaDeEscrita = [&] {
        MostrarErro("Não foi possível gravar o arquivo " + Destino + ": " + saida.Erro() +
                    ". O arquivo não foi gravado no PC.");
        return false;
    };

    for (const TPFS_BlockInfo& e : ExtensoesDe(inode)) {
        // A size of 0 stops here at once and goes on to Concluir with no data.
        if (restante <= 0) break;
        uint16_t zonas = e.Quantidade;
        if (zonas == 0) continue;
        int64_t pos = Particao->PosicaoBloco(e.Bloco, SubDe(e));
        // An extent that names no sub-partition has no place: the data end before it.
        if (pos < 0) break;
        // Zones past the part hold another piece's bytes, or none: they are no data of this file.
        if (!Particao->ExtensaoDentro(e, restante)) {
            saida.Abandonar();
            return falhaDoDisco("uma extensão do arquivo fica fora da área da sua partição");
        }
        // One seek per extent: its zones follow each other on the disk, and a seek per zone would
        // drop the read-ahead in Ler.
        hdd->Posicionar(pos, FILE_BEGIN);
        for (uint32_t z = 0; z < zonas && restante > 0; ++z) {
            // With 100 bytes left, pedaco is 100 but Ler raises the read to 512, hence the whole
            // block reserved. Confirmar then takes only the 100.
            uint32_t pedaco = static_cast<uint32_t>(std::min<int64_t>(restante, TAMANHO_BLOCO));
            // Read in whole sectors straight into the PC file's buffer.
            std::span<uint8_t> destino = saida.Reservar(TAMANHO_BLOCO);
            if (destino.empty()) return falhaDeEscrita();
            if (hdd->Ler(destino, pedaco) < pedaco) {
                saida.Abandonar();
                return falhaDoDisco("falha de leitura do disco (" + hdd->UltimaFalha() + ")");
            }
            if (!saida.Confirmar(pedaco)) return falhaDeEscrita();
            restante -= pedaco;
            // Runs once per zone copied; an empty std::function would throw if called.
            if (OnProgresso) OnProgresso(nullptr);
        }
    }
    // The extents ran out before the recorded size was reached.
    if (restante > 0) {
        saida.Abandonar();
        return falhaDoDisco("as zonas do arquivo no disco guardam só " + std::to_string(tamanho - restante) +
                            " dos " + std::to_string(tamanho) + " bytes do seu tamanho");
    }
    if (!saida.Concluir()) return falhaDeEscrita();
    return true;
}

} // namespace tessarine
