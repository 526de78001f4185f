// The operations on a folder's entries: adding PC files, new folders, deleting and renaming
// entries, each an edit of the records it changes (RegistrosPasta.h); and the rewrite of the
// whole folder.
//
// Every operation works out all it will do (names, zones for a new inode, room for the folder
// to grow, the new content of every metadata block) before it writes anything. A new file's
// data go first; then the blocks go through the partition's log as one transaction
// (TTransacao), so that a cut at any point leaves the old state or, after the next mount's
// replay, the new one.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "Alteracao.h"
#include "ArquivoPC.h"
#include "Datas.h"
#include "NomesPC.h"
#include "RegistrosPasta.h"

namespace tessarine {

namespace {

constexpr size_t MAX_NOME = 244;
constexpr const char* MSG_SEM_BLOCOS =
    "Não foi possível alocar blocos para adição do novo arquivo.\nPor favor cheque o tamanho do arquivo!";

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
        return "a partição " + NomeEntreAspas(p.Nome) + " não está montada" +
               (p.ErroMontagem.empty() ? "." : " (" + p.ErroMontagem + ")");
    // Zone 0 is the APA header area: no inode may be written through it.
    if (pasta.Inode == 0 || !p.SubValida(pasta.Sub)) return "a pasta " + NomeEntreAspas(pasta.Nome) + " não tem um inode válido.";
    if (!p.Diario.Valido) return "o superbloco da partição não indica uma área de log válida.";
    if (!p.Bloqueio.empty()) return p.Bloqueio + "; monte o disco de novo antes de fazer outra alteração.";
    if (p.Diario.Retido)
        return "o log do disco guarda uma alteração pendente que este programa não aplica; ela fica no log como "
               "está, e a partição não recebe alterações.";
    if (!pasta.LidaInteira)
        return "a pasta " + NomeEntreAspas(pasta.Nome) + " não foi lida inteira do disco" +
               (pasta.Defeito.empty() ? "" : " (" + pasta.Defeito + ")") +
               "; para que nenhum registro se perca, ela não é alterada.";
    return "";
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
    const auto x = ExtensoesDe(in);
    e->Extensoes.assign(x.begin(), x.end());
    return e;
}

// Shows a refusal: nothing was written.
bool Recusar(const std::string& prefixo, const std::string& r) {
    MostrarErro(prefixo + r + " Nada foi alterado.");
    return false;
}

int IndiceDe(const TPasta& pasta, const TEntrada* e) {
    for (size_t i = 0; i < pasta.Entradas.size(); ++i)
        if (pasta.Entradas[i].get() == e) return static_cast<int>(i);
    return -1;
}

// A change of entry E (at `indice` in the list, -1 when not there): the folder may be changed,
// and E is one of its entries with a valid inode.
std::string VerificarEntrada(const TPasta& pasta, const TEntrada* E, int indice) {
    if (std::string r = VerificarPasta(pasta); !r.empty()) return r;
    if (indice < 0) return "a entrada não pertence a esta pasta.";
    if (E->Inode == 0 || !pasta.Particao->SubValida(E->Sub)) return "a entrada não tem um inode válido.";
    return "";
}


// Whether the folder already lists a record of exactly this name.
bool NomeUsado(const TPasta& pasta, const std::string& nome, const TEntrada* exceto = nullptr) {
    return std::any_of(pasta.Entradas.begin(), pasta.Entradas.end(),
                       [&](const auto& e) { return e.get() != exceto && e->Nome == nome; });
}

std::string JaExiste(const std::string& nome) {
    return "a pasta já tem uma entrada chamada " + NomeEntreAspas(nome) + ".";
}

} // namespace

// ---------------------------------------------------------------------------------------------
void TPasta::Gravar() {
    const std::string prefixo = "Não foi possível gravar a pasta " + NomeEntreAspas(Nome) + ": ";
    if (std::string r = VerificarPasta(*this); !r.empty()) {
        MostrarErro(prefixo + r);
        return;
    }
    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    auto recusar = [&](const std::string& r) { MostrarErro(prefixo + r + " Nada foi alterado."); };
    const std::vector<TItem> itens = Itens(*this);
    if (itens.size() < 2) return recusar("a pasta ficaria sem os registros \".\" e \"..\".");
    for (const TItem& it : itens)
        if (it.Inode == 0 || !Particao->SubValida(it.Sub)) return recusar("a entrada " + NomeEntreAspas(it.Nome) + " não tem um inode válido.");
    TEstado est;
    if (std::string r = LerEstado(*this, est, false); !r.empty()) return recusar(r);
    TTransacao T(*Particao);
    const auto nova = Dispor(itens, est.Dados.size());
    if (std::string r = Aplicar(*this, T, est, nova, {}); !r.empty()) return recusar(r);
    if (!T.Cabe()) return recusar(ExcedeOLog(T));
    Confirmar(T, prefixo);
}

bool TPasta::AdicionarArquivo(const std::string& Caminho, TEventoProgresso OnProgresso) {
    const TPS2_Time agora = AgoraPS2();
    const std::string prefixo = "Não foi possível adicionar o arquivo " + Caminho + ": ";
    auto recusar = [&](const std::string& r) { return Recusar(prefixo, r); };
    if (std::string r = VerificarPasta(*this); !r.empty()) return recusar(r);
    std::string nome;
    if (!Utf8Valido(NomeDoArquivo(Caminho))) return recusar("o nome não é um texto UTF-8 válido.");
    if (!Utf8ParaCp1252(NomeDoArquivo(Caminho), nome))
        return recusar("o nome tem caracteres que o disco do PS2 não guarda (fora do Windows-1252).");
    if (std::string r = VerificarNome(nome); !r.empty()) return recusar(r);
    if (NomeUsado(*this, nome)) return recusar(JaExiste(nome));

    TArquivoPCEntrada pc;
    if (!pc.Abrir(Caminho)) {
        MostrarErro("Não foi possível abrir o arquivo " + Caminho + ": " + pc.Erro() + ". Nada foi alterado.");
        return false;
    }
    const int64_t tamanho = pc.Tamanho();
    if (tamanho > TamanhoMaximoArquivo())
        return recusar("o arquivo tem 2 GiB ou mais, e o limite é de 2.147.483.647 bytes.");

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    TPFS_Inode inode = NovoInode(tamanho);
    if (!Particao->AlocarBlocos(inode)) {
        pc.Fechar();
        MostrarErro(MSG_SEM_BLOCOS);
        return false;
    }
    TEstado est;
    if (std::string r = Iniciar(*this, est, &inode); !r.empty()) return recusar(r);
    Carimbar(inode, agora, true);
    auto e = EntradaDoInode(Particao, inode, nome, true, tamanho, agora);

    // The whole change is worked out before the first byte goes to the disk.
    TTransacao T(*Particao);
    size_t indice = 0;
    if (std::string r = PrepararNovaEntrada(*this, T, est, inode, *e, indice); !r.empty()) return recusar(r);
    if (!T.Cabe()) return recusar(ExcedeOLog(T));

    // Data first: every allocated zone whole, one sector at a time.
    std::array<uint8_t, TAMANHO_SETOR> setor;
    auto falhaLeitura = [&](int64_t lidos, const char* motivo) {
        // Only unmarked zones were written: the disk is as it was.
        hdd->Despachar();
        MostrarErro("Não foi possível ler o arquivo " + Caminho + ": " + (lidos < 0 ? pc.Erro() : std::string(motivo)) +
                    ". O arquivo não foi adicionado.");
        return false;
    };
    int64_t restante = tamanho;
    for (const TPFS_BlockInfo& ext : ExtensoesDe(inode)) {
        uint32_t setores = static_cast<uint32_t>(static_cast<uint16_t>(ext.Quantidade)) * (TAMANHO_BLOCO / TAMANHO_SETOR);
        if (setores == 0) continue;
        hdd->Posicionar(Particao->PosicaoBloco(ext.Bloco, SubDe(ext)), FILE_BEGIN);
        for (uint32_t k = 0; k < setores; ++k) {
            // The whole sectors that the PC file's buffer holds go to the disk in one write,
            // straight from that buffer; progress still counts them one by one.
            const uint64_t inteiros =
                restante < TAMANHO_SETOR
                    ? 0
                    : std::min<uint64_t>({static_cast<uint64_t>(restante) / TAMANHO_SETOR, setores - k,
                                          pc.Disponivel() / TAMANHO_SETOR});
            if (inteiros > 0) {
                const size_t bytes = static_cast<size_t>(inteiros) * TAMANHO_SETOR;
                hdd->Escrever(pc.Trecho(bytes), static_cast<uint32_t>(bytes));
                restante -= static_cast<int64_t>(bytes);
                k += static_cast<uint32_t>(inteiros) - 1;
                if (OnProgresso)
                    for (uint64_t i = 0; i < inteiros; ++i) OnProgresso(nullptr);
                continue;
            }
            // A sector the buffer does not hold whole, or the file's tail padded with zeros.
            const size_t quer = static_cast<size_t>(std::min<int64_t>(restante, TAMANHO_SETOR));
            if (quer < TAMANHO_SETOR) setor.fill(0);
            if (quer > 0) {
                int64_t lidos = pc.Ler(setor.data(), quer);
                if (lidos != static_cast<int64_t>(quer)) return falhaLeitura(lidos, "ele terminou antes do seu tamanho");
            }
            restante -= static_cast<int64_t>(quer);
            hdd->Escrever(setor, TAMANHO_SETOR);
            if (OnProgresso) OnProgresso(nullptr);
        }
    }
    // A file that gives more than its size says (files under /proc say 0) would be stored cut.
    uint8_t alem = 0;
    if (int64_t lidos = pc.Ler(&alem, 1); lidos != 0) return falhaLeitura(lidos, "ele tem mais bytes do que o seu tamanho diz");
    pc.Fechar();
    const TDesfecho d = Confirmar(T, prefixo);
    if (d == TDesfecho::Antigo) return false;
    Entradas.insert(Entradas.begin() + static_cast<std::ptrdiff_t>(indice), std::move(e));
    return d == TDesfecho::Feito;
}

bool TPasta::NovaPasta(const std::string& Nome) {
    const TPS2_Time agora = AgoraPS2();
    const std::string prefixo = "Não foi possível criar a pasta " + NomeEntreAspas(Nome) + ": ";
    auto recusar = [&](const std::string& r) { return Recusar(prefixo, r); };
    if (std::string r = VerificarPasta(*this); !r.empty()) return recusar(r);
    if (std::string r = VerificarNome(Nome); !r.empty()) return recusar(r);
    if (NomeUsado(*this, Nome)) return recusar(JaExiste(Nome));

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    TPFS_Inode inode = NovoInode(TAMANHO_SETOR);
    if (!Particao->AlocarBlocos(inode)) return recusar("não há espaço livre na partição.");
    TEstado est;
    if (std::string r = Iniciar(*this, est, &inode); !r.empty()) return recusar(r);
    Carimbar(inode, agora, false);
    auto e = EntradaDoInode(Particao, inode, Nome, false, TAMANHO_SETOR, agora);

    // "." names the new folder, ".." this one; ".." runs to the end of the sector.
    const std::vector<uint8_t> setor = Dispor({{e->Inode, e->Sub, ".", false}, {Inode, Sub, "..", false}}, 0);

    TTransacao T(*Particao);
    const TPFS_BlockInfo& dados = inode.Segmentos[1];
    if (!T.Alterar(SubDe(dados), static_cast<uint64_t>(dados.Bloco) * TAMANHO_BLOCO, setor))
        return recusar("a nova pasta ficaria fora da área de dados.");
    size_t indice = 0;
    if (std::string r = PrepararNovaEntrada(*this, T, est, inode, *e, indice); !r.empty()) return recusar(r);
    if (!T.Cabe()) return recusar(ExcedeOLog(T));

    const TDesfecho d = Confirmar(T, prefixo);
    if (d == TDesfecho::Antigo) return false;
    Entradas.insert(Entradas.begin() + static_cast<std::ptrdiff_t>(indice), std::move(e));
    return d == TDesfecho::Feito;
}

bool TPasta::Excluir(TEntrada* E) {
    int indice = IndiceDe(*this, E);
    const std::string prefixo = "Não foi possível excluir " + (indice < 0 ? std::string("a entrada") : NomeEntreAspas(E->Nome)) + ": ";
    auto recusar = [&](const std::string& r) { return Recusar(prefixo, r); };
    if (std::string r = VerificarEntrada(*this, E, indice); !r.empty()) return recusar(r);
    // The first entry of that inode goes, as the folder lists it.
    for (size_t i = 0; i < Entradas.size(); ++i)
        if (Entradas[i]->Inode == E->Inode && Entradas[i]->Sub == E->Sub) {
            indice = static_cast<int>(i);
            break;
        }
    // "." and ".." hold the folder together; freeing "." would free the folder itself.
    if (indice < 2 || (E->Inode == Inode && E->Sub == Sub))
        return recusar("as entradas \".\" e \"..\" de uma pasta não podem ser excluídas.");
    TEntrada* alvoE = Entradas[static_cast<size_t>(indice)].get();

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    const uint32_t zona = alvoE->Inode;
    const uint8_t sub = alvoE->Sub;
    TPFS_Inode alvo;
    Particao->LerInode(zona, alvo, sub);
    const bool inodeLido = !hdd->HouveFalha();
    const bool ehPasta = inodeLido && static_cast<uint32_t>(alvo.Magica) == MAGICA_INODE &&
                         static_cast<uint16_t>(alvo.Atributo) != ATRIBUTO_ARQUIVO;
    if (alvoE->Arquivo == 0 || ehPasta) {
        // Deleting a folder that still holds entries would leave them, and their zones, to nobody.
        TPasta dentro(Particao, zona, alvoE->Nome, sub);
        Particao->LerPasta(&dentro);
        if (!dentro.LidaInteira)
            return recusar("a pasta não pôde ser lida inteira para saber se está vazia" +
                           (dentro.Defeito.empty() ? std::string(".") : " (" + dentro.Defeito + ")."));
        for (const auto& x : dentro.Entradas)
            if (x->Nome != "." && x->Nome != "..")
                return recusar("a pasta não está vazia; exclua antes o que ela contém.");
        hdd->LimparFalhas();
    }
    // Only an inode that is really this entry's has zones to give back; a damaged one could
    // name anybody's. Neither are zones another record of the folder still names.
    bool liberar = inodeLido && static_cast<uint32_t>(alvo.Magica) == MAGICA_INODE && alvo.Proprio.Bloco == zona &&
                   SubDe(alvo.Proprio) == sub;
    for (size_t i = 0; i < Entradas.size(); ++i)
        if (static_cast<int>(i) != indice && Entradas[i]->Inode == zona && Entradas[i]->Sub == sub) liberar = false;
    hdd->LimparFalhas();

    TEstado est;
    if (std::string r = Iniciar(*this, est); !r.empty()) return recusar(r);
    TTransacao T(*Particao);
    TEdicao ed(est.Dados);
    ed.Excluir(est.Registros[static_cast<size_t>(indice)]);
    if (std::string r = Aplicar(*this, T, est, ed.Dados, {}); !r.empty()) return recusar(r);
    if (liberar && !MarcarNaTransacao(*Particao, alvo, false, T))
        return recusar("o bitmap da partição não pôde ser lido (" + hdd->UltimaFalha() + ").");
    if (!T.Cabe()) return recusar(ExcedeOLog(T));
    const TDesfecho d = Confirmar(T, prefixo);
    if (d == TDesfecho::Antigo) return false;
    Entradas.erase(Entradas.begin() + indice);
    return d == TDesfecho::Feito;
}

bool TPasta::Renomear(TEntrada* E, const std::string& NovoNome) {
    int indice = IndiceDe(*this, E);
    const std::string prefixo = "Não foi possível renomear " + (indice < 0 ? std::string("a entrada") : NomeEntreAspas(E->Nome)) +
                                " para " + NomeEntreAspas(NovoNome) + ": ";
    auto recusar = [&](const std::string& r) { return Recusar(prefixo, r); };
    if (std::string r = VerificarEntrada(*this, E, indice); !r.empty()) return recusar(r);
    if (indice < 2) return recusar("as entradas \".\" e \"..\" de uma pasta não podem ser renomeadas.");
    if (std::string r = VerificarNome(NovoNome); !r.empty()) return recusar(r);
    // Its own name again changes nothing.
    if (NovoNome == E->Nome) return true;
    if (NomeUsado(*this, NovoNome, E)) return recusar(JaExiste(NovoNome));

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    TEstado est;
    if (std::string r = Iniciar(*this, est); !r.empty()) return recusar(r);
    TTransacao T(*Particao);
    TEdicao ed(est.Dados);
    if (std::string r = ed.Arrumar(est.Analise); !r.empty()) return recusar(r);
    const size_t novoIndice =
        ed.Renomear(est.Registros[static_cast<size_t>(indice)], static_cast<size_t>(indice), NovoNome, E->Arquivo == 1);
    if (std::string r = Aplicar(*this, T, est, ed.Dados, {}); !r.empty()) return recusar(r);
    if (!T.Cabe()) return recusar(ExcedeOLog(T));
    const TDesfecho d = Confirmar(T, prefixo);
    if (d == TDesfecho::Antigo) return false;
    E->Nome = NovoNome;
    // A name too long for its record moved it: the list follows the records.
    if (novoIndice != static_cast<size_t>(indice)) {
        auto dono = std::move(Entradas[static_cast<size_t>(indice)]);
        Entradas.erase(Entradas.begin() + indice);
        Entradas.insert(Entradas.begin() + static_cast<std::ptrdiff_t>(novoIndice), std::move(dono));
    }
    return d == TDesfecho::Feito;
}

} // namespace tessarine
