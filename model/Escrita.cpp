// Folder rewriting and the entry operations built on it: adding PC files, new folders,
// deleting and renaming entries.
//
// Every operation works out all it will do (names, zones for a new inode, room for the folder
// to grow) before it writes anything, then writes in a fixed order: data, inode, bitmap marks,
// flush, and only then the folder's records. An interruption leaves unreferenced zones at
// worst, never a record that points at garbage.
#include <algorithm>
#include <cstring>

#include "ArquivoPC.h"
#include "ClassesTessarine.h"
#include "Datas.h"
#include "NomesPC.h"

namespace tessarine {

namespace {

constexpr size_t MAX_NOME = 244;
constexpr int64_t MAX_ARQUIVO_PC = 2147483647;
// Folder data past this size come only from a damaged inode.
constexpr int64_t MAX_DADOS_PASTA = int64_t{64} << 20;
constexpr uint32_t MAX_ZONAS_EXTENSAO = 65535;
constexpr const char* MSG_SEM_BLOCOS =
    "Não foi possível alocar blocos para adição do novo arquivo.\nPor favor cheque o tamanho do arquivo!";

uint8_t SubDe(const TPFS_BlockInfo& b) { return static_cast<uint8_t>(static_cast<uint16_t>(b.Sub) & 0xFF); }

std::string Texto(const std::string& bytesDoDisco) {
    // Built in place: GCC 12 at -O3 warns (-Wrestrict) on a literal + string here, wrongly.
    std::string t = Cp1252ParaUtf8(bytesDoDisco);
    t.insert(t.begin(), '"');
    t.push_back('"');
    return t;
}

uint64_t ArredondarSetor(uint64_t n) { return (n + TAMANHO_SETOR - 1) / TAMANHO_SETOR * TAMANHO_SETOR; }

// One record of the folder image to be written.
struct TItem {
    uint32_t Inode;
    uint8_t Sub;
    std::string Nome;
    bool Arquivo;
};

std::vector<TItem> Itens(const TPasta& pasta) {
    std::vector<TItem> r;
    r.reserve(pasta.Entradas.size() + 1);
    for (const auto& e : pasta.Entradas) r.push_back({e->Inode, e->Sub, e->Nome, e->Arquivo == 1});
    return r;
}

// A name the user gives: the disk keeps it as it is, but it must be storable and findable.
std::string VerificarNome(const std::string& nome) {
    if (nome.empty()) return "o nome está vazio.";
    if (nome.size() > MAX_NOME)
        return "o nome tem " + std::to_string(nome.size()) + " bytes, e o limite é de " + std::to_string(MAX_NOME) +
               " bytes.";
    if (nome.find('\0') != std::string::npos) return "o nome contém um caractere nulo.";
    return "";
}

std::string VerificarPasta(const TPasta& pasta) {
    const TParticao& p = *pasta.Particao;
    if (!p.Montada)
        return "a partição " + Texto(p.Nome) + " não está montada" +
               (p.ErroMontagem.empty() ? "." : " (" + p.ErroMontagem + ")");
    // Zone 0 is the APA header area: no inode may be written through it.
    if (pasta.Inode == 0 || !p.SubValida(pasta.Sub)) return "a pasta " + Texto(pasta.Nome) + " não tem um inode válido.";
    if (!pasta.LidaInteira)
        return "a pasta " + Texto(pasta.Nome) + " não foi lida inteira do disco" +
               (pasta.Defeito.empty() ? "" : " (" + pasta.Defeito + ")") +
               "; para que nenhum registro se perca, ela não é alterada.";
    return "";
}

// Lays the records sector by sector: a record never crosses a 512-byte boundary (the console
// reads folders sector by sector), the record before a sector's end runs to it, and the last
// record ends at the end of its own sector. Sectors behind it, up to the folder's old size,
// each hold one free record, as the console's own driver leaves emptied sectors: the size
// never shrinks, and no record can outgrow its 12-bit length.
std::vector<uint8_t> Dispor(const std::vector<TItem>& itens, uint64_t tamanhoAtual) {
    const size_t n = itens.size();
    std::vector<uint64_t> inicio(n), comprimento(n);
    uint64_t off = 0;
    for (size_t i = 0; i < n; ++i) {
        uint64_t c = (8 + itens[i].Nome.size() + 3) / 4 * 4;
        uint64_t noSetor = off % TAMANHO_SETOR;
        if (i > 0 && noSetor + c > TAMANHO_SETOR) {
            comprimento[i - 1] += TAMANHO_SETOR - noSetor;
            off += TAMANHO_SETOR - noSetor;
        }
        inicio[i] = off;
        comprimento[i] = c;
        off += c;
    }
    uint64_t fimUltimo = (inicio[n - 1] / TAMANHO_SETOR + 1) * TAMANHO_SETOR;
    comprimento[n - 1] = fimUltimo - inicio[n - 1];
    uint64_t tamanho = std::max(ArredondarSetor(tamanhoAtual), fimUltimo);

    std::vector<uint8_t> imagem(static_cast<size_t>(tamanho), 0);
    auto cabeca = [&](uint64_t pos, uint32_t inode, uint8_t sub, size_t tamanhoNome, uint16_t registro) {
        TPFS_Dentry h{};
        h.Inode = inode;
        h.Sub = sub;
        h.TamanhoNome = static_cast<uint8_t>(tamanhoNome);
        h.TamanhoRegistro = registro;
        std::memcpy(imagem.data() + pos, &h, sizeof h);
    };
    for (size_t i = 0; i < n; ++i) {
        const TItem& it = itens[i];
        uint16_t tipo = it.Arquivo ? TIPO_DENTRY_ARQUIVO : TIPO_DENTRY_PASTA;
        cabeca(inicio[i], it.Inode, it.Sub, it.Nome.size(), static_cast<uint16_t>(comprimento[i] | tipo));
        std::memcpy(imagem.data() + inicio[i] + 8, it.Nome.data(), it.Nome.size());
    }
    for (uint64_t s = fimUltimo; s < tamanho; s += TAMANHO_SETOR) cabeca(s, 0, 0, 0, TAMANHO_SETOR);
    return imagem;
}

// Every extent of an inode, its own zone included, as zones taken.
std::vector<TPFS_BlockInfo> ZonasDoInode(const TPFS_Inode& inode) {
    uint32_t n = std::min<uint32_t>(inode.NumSegmentos, MAX_SEGMENTOS);
    return std::vector<TPFS_BlockInfo>(inode.Segmentos, inode.Segmentos + n);
}

// Free runs less the zones already promised in this operation.
std::vector<TPFS_BlockInfo> Subtrair(std::vector<TPFS_BlockInfo> livres, const std::vector<TPFS_BlockInfo>& tomadas) {
    for (const TPFS_BlockInfo& t : tomadas) {
        uint64_t ta = t.Bloco, tb = ta + static_cast<uint16_t>(t.Quantidade);
        if (ta == tb) continue;
        std::vector<TPFS_BlockInfo> r;
        r.reserve(livres.size() + 1);
        for (const TPFS_BlockInfo& x : livres) {
            uint64_t a = x.Bloco, b = a + static_cast<uint16_t>(x.Quantidade);
            uint16_t s = x.Sub;
            if (s != static_cast<uint16_t>(t.Sub) || tb <= a || b <= ta) {
                r.push_back(x);
                continue;
            }
            if (a < ta) r.push_back(BlockInfo(static_cast<uint32_t>(a), s, static_cast<uint16_t>(ta - a)));
            if (tb < b) r.push_back(BlockInfo(static_cast<uint32_t>(tb), s, static_cast<uint16_t>(b - tb)));
        }
        livres = std::move(r);
    }
    return livres;
}

// A rewrite worked out before anything is written.
struct TPlano {
    TPFS_Inode Inode{};                    // the folder's inode as it will be written
    std::vector<uint8_t> Imagem;           // the folder's records
    std::vector<TPFS_BlockInfo> Destino;   // the extents the image goes to, in table order
    std::vector<TPFS_BlockInfo> Ganhas;    // zones the folder gains
};

// Finds `falta` more zones for the folder: the run right behind its last extent, else one
// run large enough, else several runs, each a new extent.
bool AcharCrescimento(TParticao& p, TPFS_Inode& in, uint32_t& n, uint64_t falta,
                      const std::vector<TPFS_BlockInfo>& tomadas, std::vector<TPFS_BlockInfo>& ganhas) {
    std::vector<TPFS_BlockInfo> livres;
    for (int i = 0; i <= p.NumSubs; ++i)
        if (p.Bitmaps[static_cast<size_t>(i)]) p.Bitmaps[static_cast<size_t>(i)]->ListarLivres(livres);
    livres = Subtrair(std::move(livres), tomadas);

    for (uint32_t k = n; k-- > 1;) {
        TPFS_BlockInfo& ultimo = in.Segmentos[k];
        uint16_t q = ultimo.Quantidade;
        if (q == 0) continue;
        uint64_t fim = static_cast<uint64_t>(ultimo.Bloco) + q;
        if (q + falta <= MAX_ZONAS_EXTENSAO) {
            for (const TPFS_BlockInfo& r : livres) {
                if (r.Sub != static_cast<uint16_t>(ultimo.Sub) || r.Bloco != fim || r.Quantidade < falta) continue;
                ganhas.push_back(BlockInfo(static_cast<uint32_t>(fim), ultimo.Sub, static_cast<uint16_t>(falta)));
                ultimo.Quantidade = static_cast<uint16_t>(q + falta);
                return true;
            }
        }
        break;
    }
    if (n >= MAX_SEGMENTOS) return false;
    for (const TPFS_BlockInfo& r : livres) {
        if (r.Quantidade < falta) continue;
        TPFS_BlockInfo e = BlockInfo(r.Bloco, r.Sub, static_cast<uint16_t>(falta));
        in.Segmentos[n++] = e;
        ganhas.push_back(e);
        return true;
    }
    std::vector<TPFS_BlockInfo> novas;
    uint32_t m = n;
    for (const TPFS_BlockInfo& r : livres) {
        if (falta == 0 || m >= MAX_SEGMENTOS) break;
        uint16_t toma = static_cast<uint16_t>(std::min<uint64_t>(r.Quantidade, falta));
        novas.push_back(BlockInfo(r.Bloco, r.Sub, toma));
        ++m;
        falta -= toma;
    }
    if (falta > 0) return false;
    for (const TPFS_BlockInfo& e : novas) in.Segmentos[n++] = e;
    ganhas.insert(ganhas.end(), novas.begin(), novas.end());
    return true;
}

// Works out the rewrite of `pasta` with these records; `tomadas` are zones this operation
// already promised to a new inode. Reads the folder's inode (once) and, when the folder must
// grow, the bitmaps; writes nothing. Returns the reason for a refusal, or "".
std::string Planejar(TPasta& pasta, const std::vector<TItem>& itens, const std::vector<TPFS_BlockInfo>& tomadas,
                     TPlano& plano) {
    TParticao& p = *pasta.Particao;
    if (itens.size() < 2) return "a pasta ficaria sem os registros \".\" e \"..\".";
    for (const TItem& it : itens)
        if (it.Inode == 0 || !p.SubValida(it.Sub)) return "a entrada " + Texto(it.Nome) + " não tem um inode válido.";

    TPFS_Inode& in = plano.Inode;
    p.LerInode(pasta.Inode, in, pasta.Sub);
    if (p.HDD->HouveFalha()) return "o inode da pasta não pôde ser lido (" + p.HDD->UltimaFalha() + ").";
    // The inode is written back where it says it lies: it must say where it was read.
    if (static_cast<uint32_t>(in.Magica) != MAGICA_INODE || in.Proprio.Bloco != pasta.Inode ||
        SubDe(in.Proprio) != pasta.Sub)
        return "o inode da pasta está danificado.";
    // Nor past the usable zones of its part (past the disk's end or in another piece).
    if (p.Bitmaps[pasta.Sub] && static_cast<uint64_t>(pasta.Inode) >= static_cast<uint64_t>(p.Bitmaps[pasta.Sub]->ComprimentoUtil()) * 8)
        return "o inode da pasta está fora da área de dados.";
    int64_t atual = static_cast<int64_t>(static_cast<uint64_t>(in.Tamanho));
    if (atual < 0 || atual > MAX_DADOS_PASTA) return "o tamanho registrado da pasta não é plausível.";

    plano.Imagem = Dispor(itens, static_cast<uint64_t>(atual));
    const uint64_t precisa = (plano.Imagem.size() + TAMANHO_BLOCO - 1) / TAMANHO_BLOCO;

    uint32_t n = std::min<uint32_t>(in.NumSegmentos, MAX_SEGMENTOS);
    uint64_t tem = 0;
    bool quebrada = false;
    for (uint32_t i = 1; i < n; ++i) {
        const TPFS_BlockInfo& e = in.Segmentos[i];
        if (!p.SubValida(SubDe(e))) {
            quebrada = true;
            break;
        }
        tem += static_cast<uint16_t>(e.Quantidade);
    }
    if (tem < precisa) {
        if (quebrada) return "uma extensão da pasta indica uma sub-partição que não existe.";
        std::vector<TPFS_BlockInfo>& ganhas = plano.Ganhas;
        if (!AcharCrescimento(p, in, n, precisa - tem, tomadas, ganhas))
            return "não há espaço livre para a pasta crescer.";
        uint64_t ganho = 0;
        for (const TPFS_BlockInfo& g : ganhas) ganho += static_cast<uint16_t>(g.Quantidade);
        in.NumBlocos = static_cast<uint32_t>(in.NumBlocos) + static_cast<uint32_t>(ganho);
        in.NumSegmentos = n;
    }

    // The extents the image is written across, each checked to lie where data may.
    uint64_t falta = precisa;
    for (uint32_t i = 1; i < n && falta > 0; ++i) {
        const TPFS_BlockInfo& e = in.Segmentos[i];
        uint16_t q = e.Quantidade;
        if (q == 0) continue;
        uint8_t s = SubDe(e);
        uint64_t zonasParte = static_cast<uint64_t>(p.TamanhoSub(s)) / TAMANHO_BLOCO;
        // Zones past the bitmap's usable bits are past the disk's end or another piece's.
        if (p.Bitmaps[s]) zonasParte = std::min<uint64_t>(zonasParte, static_cast<uint64_t>(p.Bitmaps[s]->ComprimentoUtil()) * 8);
        uint64_t reservadas = p.Bitmaps[s] ? p.Bitmaps[s]->ZonasReservadas() : zonasParte;
        if (e.Bloco < reservadas || static_cast<uint64_t>(e.Bloco) + q > zonasParte)
            return "uma extensão da pasta está fora da área de dados.";
        plano.Destino.push_back(e);
        falta -= std::min<uint64_t>(falta, q);
    }
    if (p.HDD->HouveFalha()) return "o bitmap da partição não pôde ser lido (" + p.HDD->UltimaFalha() + ").";
    in.Tamanho = plano.Imagem.size();
    return "";
}

// Marks the zones gained, writes the image across its extents, then the inode that covers it:
// a rewrite cut short leaves the old size over records that are whole.
void Executar(TParticao& p, const TPlano& plano) {
    if (!plano.Ganhas.empty()) {
        TPFS_Inode ganhas{};
        for (size_t i = 0; i < plano.Ganhas.size(); ++i) ganhas.Segmentos[i] = plano.Ganhas[i];
        ganhas.NumSegmentos = static_cast<uint32_t>(plano.Ganhas.size());
        for (int i = 0; i <= p.NumSubs; ++i) p.Bitmaps[static_cast<size_t>(i)]->Marcar(ganhas, true);
        if (p.HDD->HouveFalha()) return;
    }
    size_t off = 0;
    for (const TPFS_BlockInfo& e : plano.Destino) {
        p.HDD->Posicionar(p.PosicaoBloco(e.Bloco, SubDe(e)), FILE_BEGIN);
        size_t fim = std::min(plano.Imagem.size(), off + static_cast<size_t>(static_cast<uint16_t>(e.Quantidade)) * TAMANHO_BLOCO);
        for (; off < fim; off += TAMANHO_SETOR)
            p.HDD->Escrever(std::span<const uint8_t>(plano.Imagem.data() + off, TAMANHO_SETOR), TAMANHO_SETOR);
    }
    TPFS_Inode in = plano.Inode;
    p.GravarInode(in);
}

void MarcarEmTodos(TParticao& p, const TPFS_Inode& inode, bool ocupar) {
    for (int i = 0; i <= p.NumSubs; ++i) p.Bitmaps[static_cast<size_t>(i)]->Marcar(inode, ocupar);
}

TPFS_Inode NovoInode(int64_t tamanho) {
    TPFS_Inode in{};
    in.Magica = MAGICA_INODE;
    in.Tamanho = static_cast<uint64_t>(tamanho);
    return in;
}

void Carimbar(TPFS_Inode& in, const TPS2_Time& agora, bool arquivo) {
    in.Data1 = agora;
    in.Data2 = agora;
    in.Data3 = agora;
    in.Atributo = arquivo ? ATRIBUTO_ARQUIVO : ATRIBUTO_PASTA;
    in.Modo = arquivo ? MODO_ARQUIVO : MODO_PASTA;
    in.Um = 1;
}

// The entry of a new inode, stamped with the operation's time.
std::unique_ptr<TEntrada> EntradaDoInode(TParticao* p, const TPFS_Inode& in, const std::string& nome, bool arquivo,
                                         int64_t tamanho, const TPS2_Time& agora) {
    auto e = std::make_unique<TEntrada>(p);
    e->Inode = in.Proprio.Bloco;
    e->Sub = SubDe(in.Proprio);
    e->Nome = nome;
    e->Arquivo = arquivo ? 1 : 0;
    e->Tamanho = tamanho;
    e->DataCriacao = e->DataModificacao = DataHoraOuZero(agora);
    return e;
}

int IndiceDe(const TPasta& pasta, const TEntrada* e) {
    for (size_t i = 0; i < pasta.Entradas.size(); ++i)
        if (pasta.Entradas[i].get() == e) return static_cast<int>(i);
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
void TPasta::Gravar() {
    const std::string prefixo = "Não foi possível gravar a pasta " + Texto(Nome) + ": ";
    if (std::string r = VerificarPasta(*this); !r.empty()) {
        MostrarErro(prefixo + r);
        return;
    }
    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    TPlano plano;
    if (std::string r = Planejar(*this, Itens(*this), {}, plano); !r.empty()) {
        MostrarErro(prefixo + r + " Nada foi alterado.");
        return;
    }
    Executar(*Particao, plano);
    if (!hdd->Concluir()) MostrarErro(prefixo + "falha de gravação no disco (" + hdd->UltimaFalha() + ").");
}

bool TPasta::AdicionarArquivo(const std::string& Caminho, TEventoProgresso OnProgresso) {
    const TPS2_Time agora = AgoraPS2();
    const std::string prefixo = "Não foi possível adicionar o arquivo " + Caminho + ": ";
    auto recusar = [&](const std::string& r) {
        MostrarErro(prefixo + r + " Nada foi alterado.");
        return false;
    };
    if (std::string r = VerificarPasta(*this); !r.empty()) return recusar(r);
    std::string nome;
    if (!Utf8ParaCp1252(NomeDoArquivo(Caminho), nome))
        return recusar("o nome tem caracteres que o disco do PS2 não guarda (fora do Windows-1252).");
    if (std::string r = VerificarNome(nome); !r.empty()) return recusar(r);

    TArquivoPCEntrada pc;
    if (!pc.Abrir(Caminho)) {
        MostrarErro("Não foi possível abrir o arquivo " + Caminho + ": " + pc.Erro());
        return false;
    }
    const int64_t tamanho = pc.Tamanho();
    if (tamanho > MAX_ARQUIVO_PC)
        return recusar("o arquivo tem 2 GiB ou mais, e o limite é de 2.147.483.647 bytes.");

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    TPFS_Inode inode = NovoInode(tamanho);
    if (!Particao->AlocarBlocos(inode)) {
        pc.Fechar();
        MostrarErro(MSG_SEM_BLOCOS);
        return false;
    }
    // Marking needs every bitmap whole; find out before anything is written.
    if (hdd->HouveFalha()) return recusar("o bitmap da partição não pôde ser lido (" + hdd->UltimaFalha() + ").");
    Carimbar(inode, agora, true);

    auto e = EntradaDoInode(Particao, inode, nome, true, tamanho, agora);

    // The folder's room is found with the file's zones, before anything is written.
    std::vector<TItem> itens = Itens(*this);
    itens.push_back({e->Inode, e->Sub, e->Nome, true});
    TPlano plano;
    if (std::string r = Planejar(*this, itens, ZonasDoInode(inode), plano); !r.empty()) return recusar(r);

    // Data: every allocated zone whole, one sector at a time.
    std::array<uint8_t, TAMANHO_SETOR> setor;
    int64_t restante = tamanho;
    uint32_t n = std::min<uint32_t>(inode.NumSegmentos, MAX_SEGMENTOS);
    for (uint32_t i = 1; i < n; ++i) {
        const TPFS_BlockInfo& ext = inode.Segmentos[i];
        uint32_t setores = static_cast<uint32_t>(static_cast<uint16_t>(ext.Quantidade)) * (TAMANHO_BLOCO / TAMANHO_SETOR);
        if (setores == 0) continue;
        hdd->Posicionar(Particao->PosicaoBloco(ext.Bloco, SubDe(ext)), FILE_BEGIN);
        for (uint32_t k = 0; k < setores; ++k) {
            size_t quer = static_cast<size_t>(std::min<int64_t>(restante, TAMANHO_SETOR));
            if (quer < TAMANHO_SETOR) setor.fill(0);
            if (quer > 0) {
                int64_t lidos = pc.Ler(setor.data(), quer);
                if (lidos != static_cast<int64_t>(quer)) {
                    // Only unmarked zones were written: the disk is as it was.
                    hdd->Concluir();
                    MostrarErro("Não foi possível ler o arquivo " + Caminho + ": " +
                                (lidos < 0 ? pc.Erro() : std::string("ele terminou antes do seu tamanho")) +
                                ". O arquivo não foi adicionado.");
                    return false;
                }
                restante -= static_cast<int64_t>(quer);
            }
            hdd->Escrever(setor, TAMANHO_SETOR);
            if (OnProgresso) OnProgresso(nullptr);
        }
    }
    pc.Fechar();
    auto falhaDeGravacao = [&](const char* oque) {
        MostrarErro("Não foi possível adicionar o arquivo " + Caminho + ": falha de gravação no disco ao gravar " +
                    oque + " (" + hdd->UltimaFalha() + ").");
        return false;
    };
    if (hdd->HouveFalha()) {
        hdd->Concluir();
        return falhaDeGravacao("os dados");
    }
    Particao->GravarInode(inode);
    MarcarEmTodos(*Particao, inode, true);
    // Data, inode and marks are on the disk before any record points at them.
    if (!hdd->Concluir()) return falhaDeGravacao("o inode e o bitmap");

    Executar(*Particao, plano);
    bool ok = hdd->Concluir();
    // The file itself is whole on the disk: its entry stays, so that a later rewrite links it.
    AdicionarEntrada(std::move(e));
    if (!ok) return falhaDeGravacao("a pasta");
    return true;
}

bool TPasta::NovaPasta(const std::string& Nome) {
    const TPS2_Time agora = AgoraPS2();
    const std::string prefixo = "Não foi possível criar a pasta " + Texto(Nome) + ": ";
    auto recusar = [&](const std::string& r) {
        MostrarErro(prefixo + r + " Nada foi alterado.");
        return false;
    };
    if (std::string r = VerificarPasta(*this); !r.empty()) return recusar(r);
    if (std::string r = VerificarNome(Nome); !r.empty()) return recusar(r);

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    TPFS_Inode inode = NovoInode(TAMANHO_SETOR);
    if (!Particao->AlocarBlocos(inode)) return recusar("não há espaço livre na partição.");
    if (hdd->HouveFalha()) return recusar("o bitmap da partição não pôde ser lido (" + hdd->UltimaFalha() + ").");
    Carimbar(inode, agora, false);

    auto e = EntradaDoInode(Particao, inode, Nome, false, TAMANHO_SETOR, agora);

    std::vector<TItem> itens = Itens(*this);
    itens.push_back({e->Inode, e->Sub, e->Nome, false});
    TPlano plano;
    if (std::string r = Planejar(*this, itens, ZonasDoInode(inode), plano); !r.empty()) return recusar(r);

    // "." names the new folder, ".." this one; ".." runs to the end of the sector.
    std::array<uint8_t, TAMANHO_SETOR> setor{};
    TPFS_Dentry ponto{}, pontoPonto{};
    ponto.Inode = e->Inode;
    ponto.Sub = e->Sub;
    ponto.TamanhoNome = 1;
    ponto.TamanhoRegistro = static_cast<uint16_t>(TIPO_DENTRY_PASTA | 12);
    pontoPonto.Inode = Inode;
    pontoPonto.Sub = Sub;
    pontoPonto.TamanhoNome = 2;
    pontoPonto.TamanhoRegistro = static_cast<uint16_t>(TIPO_DENTRY_PASTA | (TAMANHO_SETOR - 12));
    std::memcpy(setor.data(), &ponto, 8);
    setor[8] = '.';
    std::memcpy(setor.data() + 12, &pontoPonto, 8);
    setor[20] = '.';
    setor[21] = '.';

    const TPFS_BlockInfo& dados = inode.Segmentos[1];
    hdd->Posicionar(Particao->PosicaoBloco(dados.Bloco, SubDe(dados)), FILE_BEGIN);
    hdd->Escrever(setor, TAMANHO_SETOR);
    Particao->GravarInode(inode);
    MarcarEmTodos(*Particao, inode, true);
    auto falhaDeGravacao = [&](const char* oque) {
        MostrarErro(prefixo + "falha de gravação no disco ao gravar " + oque + " (" + hdd->UltimaFalha() + ").");
        return false;
    };
    if (!hdd->Concluir()) return falhaDeGravacao("a nova pasta");

    Executar(*Particao, plano);
    bool ok = hdd->Concluir();
    AdicionarEntrada(std::move(e));
    if (!ok) return falhaDeGravacao("a pasta que a contém");
    return true;
}

bool TPasta::Excluir(TEntrada* E) {
    int indice = IndiceDe(*this, E);
    const std::string prefixo = "Não foi possível excluir " + (indice < 0 ? std::string("a entrada") : Texto(E->Nome)) + ": ";
    auto recusar = [&](const std::string& r) {
        MostrarErro(prefixo + r + " Nada foi alterado.");
        return false;
    };
    if (std::string r = VerificarPasta(*this); !r.empty()) return recusar(r);
    if (indice < 0) return recusar("a entrada não pertence a esta pasta.");
    if (E->Inode == 0 || !Particao->SubValida(E->Sub)) return recusar("a entrada não tem um inode válido.");
    // The first entry of that inode goes, as the folder lists it.
    for (size_t i = 0; i < Entradas.size(); ++i)
        if (Entradas[i]->Inode == E->Inode && Entradas[i]->Sub == E->Sub) {
            indice = static_cast<int>(i);
            break;
        }
    // "." and ".." hold the folder together; freeing "." would free the folder itself.
    if (indice < 2 || (E->Inode == Inode && E->Sub == Sub))
        return recusar("as entradas \".\" e \"..\" de uma pasta não podem ser excluídas.");

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    const uint32_t zona = E->Inode;
    const uint8_t sub = E->Sub;
    TPFS_Inode alvo;
    Particao->LerInode(zona, alvo, sub);
    // Only an inode that is really this entry's has zones to give back; a damaged one could
    // name anybody's. Neither are zones another record of the folder still names.
    bool liberar = !hdd->HouveFalha() && static_cast<uint32_t>(alvo.Magica) == MAGICA_INODE &&
                   alvo.Proprio.Bloco == zona && SubDe(alvo.Proprio) == sub;
    for (size_t i = 0; i < Entradas.size(); ++i)
        if (static_cast<int>(i) != indice && Entradas[i]->Inode == zona && Entradas[i]->Sub == sub) liberar = false;
    hdd->LimparFalhas();

    std::vector<TItem> itens = Itens(*this);
    itens.erase(itens.begin() + indice);
    TPlano plano;
    if (std::string r = Planejar(*this, itens, {}, plano); !r.empty()) return recusar(r);
    Executar(*Particao, plano);
    if (!hdd->Concluir()) {
        // The record may still be on the disk: its zones stay marked and the entry stays.
        MostrarErro(prefixo + "falha de gravação no disco (" + hdd->UltimaFalha() + ").");
        return false;
    }
    Entradas.erase(Entradas.begin() + indice);
    if (liberar) {
        MarcarEmTodos(*Particao, alvo, false);
        if (!hdd->Concluir())
            MostrarErro("A entrada foi excluída, mas o bitmap não pôde ser gravado (" + hdd->UltimaFalha() +
                        "); algumas zonas podem continuar marcadas como ocupadas.");
    }
    return true;
}

bool TPasta::Renomear(TEntrada* E, const std::string& NovoNome) {
    int indice = IndiceDe(*this, E);
    const std::string prefixo = "Não foi possível renomear " + (indice < 0 ? std::string("a entrada") : Texto(E->Nome)) +
                                " para " + Texto(NovoNome) + ": ";
    auto recusar = [&](const std::string& r) {
        MostrarErro(prefixo + r + " Nada foi alterado.");
        return false;
    };
    if (std::string r = VerificarPasta(*this); !r.empty()) return recusar(r);
    if (indice < 0) return recusar("a entrada não pertence a esta pasta.");
    if (E->Inode == 0 || !Particao->SubValida(E->Sub)) return recusar("a entrada não tem um inode válido.");
    if (indice < 2) return recusar("as entradas \".\" e \"..\" de uma pasta não podem ser renomeadas.");
    if (std::string r = VerificarNome(NovoNome); !r.empty()) return recusar(r);

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    std::vector<TItem> itens = Itens(*this);
    itens[static_cast<size_t>(indice)].Nome = NovoNome;
    TPlano plano;
    if (std::string r = Planejar(*this, itens, {}, plano); !r.empty()) return recusar(r);
    Executar(*Particao, plano);
    if (!hdd->Concluir()) {
        MostrarErro(prefixo + "falha de gravação no disco (" + hdd->UltimaFalha() + ").");
        return false;
    }
    E->Nome = NovoNome;
    return true;
}

} // namespace tessarine
