// Mounting a partition's PFS and reading its folders into entries.
#include <algorithm>
#include <cstring>

#include "ClassesTessarine.h"
#include "Datas.h"
#include "NomesPC.h"
#include "RegistrosPasta.h"

namespace tessarine {

namespace {

constexpr int64_t POSICAO_SUPERBLOCO = int64_t{BLOCO_SUPERBLOCO} * TAMANHO_BLOCO;
// The main part's bitmap lies right behind the superblock's zone, whatever the superblock's
// word 0x008 holds (other systems keep a version number there).
constexpr uint32_t BLOCO_BITMAP_PRINCIPAL = 0x201;

std::string Texto(const std::string& bytesDoDisco) { return NomeEmMensagem(bytesDoDisco); }

// Appends the first Tamanho bytes of the inode's data, extent by extent in table order, one
// positioning per extent. False when the extents or the disk gave less, or the size is negative.
bool LerDadosInode(TParticao& p, const TPFS_Inode& inode, std::vector<uint8_t>& stream) {
    int64_t restante = static_cast<int64_t>(static_cast<uint64_t>(inode.Tamanho));
    if (restante < 0) return false;
    stream.reserve(stream.size() + static_cast<size_t>(std::min(restante, MAX_DADOS_PASTA)));
    std::array<uint8_t, TAMANHO_BLOCO> buffer;
    for (const TPFS_BlockInfo& e : ExtensoesDe(inode)) {
        if (restante <= 0) break;
        uint16_t zonas = e.Quantidade;
        if (zonas == 0) continue;
        int64_t pos = p.PosicaoBloco(e.Bloco, SubDe(e));
        // An index that names no sub-partition gives no position, and zones past the part hold
        // another piece's bytes: what follows has no place.
        if (pos < 0 || !p.ExtensaoDentro(e, restante)) return false;
        p.HDD->Posicionar(pos, FILE_BEGIN);
        for (uint32_t z = 0; z < zonas && restante > 0; ++z) {
            uint32_t pedaco = static_cast<uint32_t>(std::min<int64_t>(restante, TAMANHO_BLOCO));
            int64_t lidos = p.HDD->Ler(buffer, pedaco);
            // Bytes the disk did not deliver are no data.
            uint32_t uteis = static_cast<uint32_t>(std::clamp<int64_t>(lidos, 0, pedaco));
            stream.insert(stream.end(), buffer.begin(), buffer.begin() + uteis);
            if (uteis < pedaco) return false;
            restante -= pedaco;
        }
    }
    return restante == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
TEntrada::TEntrada(TParticao* particao) : Particao(particao) {}

bool TEntrada::LerConteudo(std::vector<uint8_t>& stream) {
    TPFS_Inode inode;
    Particao->LerInode(Inode, inode, Sub);
    return LerDadosInode(*Particao, inode, stream);
}

std::string TEntrada::TextoTamanho() const {
    double k = static_cast<double>(Tamanho) / 1024;
    if (k < 1024) return FormatarNumero(k, 2) + "KB";
    double m = k / 1024;
    if (m < 1024) return FormatarNumero(m, 2) + "MB";
    return FormatarNumero(m / 1024, 2) + "GB";
}

// ---------------------------------------------------------------------------------------------
TPasta::TPasta(TParticao* particao, uint32_t inode, const std::string& nome, uint8_t sub)
    : Sub(sub), Inode(inode), Particao(particao), Nome(nome) {}

void TPasta::AdicionarEntrada(std::unique_ptr<TEntrada> e) { Entradas.push_back(std::move(e)); }

int32_t TPasta::NumeroEntradas() const { return static_cast<int32_t>(Entradas.size()); }

TEntrada* TPasta::Entrada(int32_t indice) const {
    if (indice < 0 || indice >= NumeroEntradas())
        throw std::out_of_range("List index out of bounds (" + std::to_string(indice) + ")");
    return Entradas[static_cast<size_t>(indice)].get();
}

// ---------------------------------------------------------------------------------------------
void TParticao::Montar() {
    // A partition object is mounted once, also when the first attempt found no PFS.
    if (Raiz || !ErroMontagem.empty()) return;
    HDD->LimparFalhas();
    TPFS_SuperBlock sb{};
    HDD->Posicionar(Posicao + POSICAO_SUPERBLOCO, FILE_BEGIN);
    int64_t lidos = HDD->Ler(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&sb), sizeof sb), sizeof sb);
    // Writing where an unfilled or foreign superblock points would land anywhere: such a
    // partition stays listed, unmounted.
    if (lidos < static_cast<int64_t>(sizeof sb)) {
        std::string falha = HDD->UltimaFalha();
        ErroMontagem = "Não foi possível ler o superbloco da partição " + Texto(Nome) +
                       (falha.empty() ? "" : ": " + falha) + ". A partição não foi montada.";
        return;
    }
    if (static_cast<uint32_t>(sb.Magica) != MAGICA_SUPERBLOCO) {
        ErroMontagem = "A partição " + Texto(Nome) +
                       " não contém um sistema de arquivos PFS (o superbloco não tem a assinatura PFS). "
                       "A partição não foi montada.";
        return;
    }
    // A change the console (or an earlier run) left committed in the log is completed first,
    // as the console's own mount does: otherwise its next mount would lay those old blocks over
    // whatever is changed here.
    std::string erroLog;
    if (!ReproduzirLog(sb, erroLog)) {
        ErroMontagem = "A partição " + Texto(Nome) + " tem uma alteração pendente no log do disco que não pôde ser " +
                       "aplicada: " + erroLog + ". A partição não foi montada.";
        return;
    }
    // The change may have held the superblock itself.
    HDD->Posicionar(Posicao + POSICAO_SUPERBLOCO, FILE_BEGIN);
    if (HDD->Ler(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&sb), sizeof sb), sizeof sb) < static_cast<int64_t>(sizeof sb)) {
        ErroMontagem = "Não foi possível ler o superbloco da partição " + Texto(Nome) + ". A partição não foi montada.";
        return;
    }
    if (static_cast<uint32_t>(sb.Magica) != MAGICA_SUPERBLOCO) {
        ErroMontagem = "Depois de completar a alteração pendente no log do disco, o superbloco da partição " +
                       Texto(Nome) + " não tem a assinatura PFS. A partição não foi montada.";
        return;
    }
    uint32_t zonaRaiz = sb.Raiz.Bloco;
    uint8_t subRaiz = SubDe(sb.Raiz);
    if (zonaRaiz == 0 || !SubValida(subRaiz)) {
        ErroMontagem = "O superbloco da partição " + Texto(Nome) +
                       " não indica uma pasta raiz válida. A partição não foi montada.";
        return;
    }

    Bitmaps[0] = std::make_unique<TFPS_Bitmap>(this, BLOCO_BITMAP_PRINCIPAL, 0);
    // A bitmap longer than its room must not run into the log or the root behind it.
    Bitmaps[0]->LimitarPeloSuperBloco(sb);
    for (int i = 1; i <= NumSubs; ++i)
        Bitmaps[static_cast<size_t>(i)] = std::make_unique<TFPS_Bitmap>(this, 1, static_cast<uint8_t>(i));
    // A part whose recorded length runs past the disk's end (a damaged length, a cut image) or
    // over the next piece of the chain: the zones out there are not this part's, so their bits
    // are never used and they are never free. A sub-partition that lies over another piece has
    // none at all.
    for (int i = 0; i <= NumSubs; ++i) {
        TFPS_Bitmap& b = *Bitmaps[static_cast<size_t>(i)];
        const int64_t zonas = static_cast<int64_t>(ZonasUtilizaveis(static_cast<uint8_t>(i)));
        if (zonas * TAMANHO_BLOCO < TamanhoSub(static_cast<uint8_t>(i)))
            b.Limite = b.Limite < 0 ? zonas / 8 : std::min(b.Limite, zonas / 8);
    }
    Raiz = std::make_unique<TPasta>(this, zonaRaiz, "Root", subRaiz);
    Montada = true;
    LerPasta(Raiz.get());
}

void TParticao::LerPasta(TPasta* pasta) {
    pasta->Entradas.clear();
    pasta->LidaInteira = false;
    pasta->Defeito.clear();
    auto defeito = [&](const std::string& t) {
        if (pasta->Defeito.empty()) pasta->Defeito = t;
    };
    if (pasta->Inode == 0 || pasta->Inode >= ZonasUtilizaveis(pasta->Sub)) {
        // Zone 0 is the APA header area, and a zone past the part is another piece's: there is
        // no inode to read.
        defeito("a pasta não tem um inode válido");
        return;
    }
    HDD->LimparFalhas();
    TPFS_Inode inode;
    LerInode(pasta->Inode, inode, pasta->Sub);
    int64_t tamanho = static_cast<int64_t>(static_cast<uint64_t>(inode.Tamanho));
    std::vector<uint8_t> dados;
    if (tamanho < 0 || tamanho > MAX_DADOS_PASTA) defeito("o tamanho dos dados da pasta não é plausível");
    else if (!LerDadosInode(*this, inode, dados)) defeito("os dados da pasta não puderam ser lidos inteiros");
    if (HDD->HouveFalha()) defeito("falha de leitura do disco: " + HDD->UltimaFalha());

    // Every record on the disk is seen; one that runs past the data is listed, and the folder
    // is not read whole, so that its sector is never rewritten.
    const TAnaliseRegistros analise = AnalisarRegistros(dados);
    std::vector<std::unique_ptr<TEntrada>> lidas;
    for (const TRegistro& x : analise.Registros) {
        // Zone 0 marks a free record: no entry.
        if (x.Inode == 0) continue;
        if (!SubValida(x.Sub)) {
            defeito("o registro \"" + Texto(std::string(x.Nome)) + "\" indica a sub-partição " + std::to_string(x.Sub) +
                    ", que não existe");
            continue;
        }
        auto e = std::make_unique<TEntrada>(this);
        e->Inode = x.Inode;
        e->Sub = x.Sub;
        e->Nome = std::string(x.Nome);
        lidas.push_back(std::move(e));
    }
    if (!analise.Defeito.empty()) defeito(analise.Defeito);

    for (auto& e : lidas) {
        TPFS_Inode in;
        LerInode(e->Inode, in, e->Sub);
        // Only an inode that is its own tells where the entry's data lie.
        if (static_cast<uint32_t>(in.Magica) == MAGICA_INODE && in.Proprio.Bloco == e->Inode && SubDe(in.Proprio) == e->Sub) {
            const auto x = ExtensoesDe(in);
            e->Extensoes.assign(x.begin(), x.end());
        }
        if (static_cast<uint16_t>(in.Atributo) == ATRIBUTO_ARQUIVO) {
            e->Arquivo = 1;
            e->Tamanho = static_cast<int64_t>(static_cast<uint64_t>(in.Tamanho));
            // An invalid creation stamp leaves both dates at 0.
            if (DataHoraPS2(in.Data2, e->DataCriacao)) DataHoraPS2(in.Data1, e->DataModificacao);
        }
        pasta->AdicionarEntrada(std::move(e));
    }
    pasta->LidaInteira = pasta->Defeito.empty();
}

} // namespace tessarine
