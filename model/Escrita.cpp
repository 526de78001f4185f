// Folder rewriting and the entry operations built on it: adding PC files, new folders,
// deleting and renaming entries.
//
// Every operation works out all it will do (names, zones for a new inode, room for the folder
// to grow, the new content of every metadata block) before it writes anything. A new file's
// data go first; then the blocks go through the partition's log as one transaction
// (TTransacao), so that a cut at any point leaves the old state or, after the next mount's
// replay, the new one.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "ArquivoPC.h"
#include "ClassesTessarine.h"
#include "Datas.h"
#include "NomesPC.h"

namespace tessarine {

namespace {

constexpr size_t MAX_NOME = 244;
// Folder data past this size come only from a damaged inode.
constexpr int64_t MAX_DADOS_PASTA = int64_t{64} << 20;
constexpr uint32_t MAX_ZONAS_EXTENSAO = 65535;
constexpr const char* MSG_SEM_BLOCOS =
    "Não foi possível alocar blocos para adição do novo arquivo.\nPor favor cheque o tamanho do arquivo!";

uint8_t SubDe(const TPFS_BlockInfo& b) { return static_cast<uint8_t>(static_cast<uint16_t>(b.Sub) & 0xFF); }

std::string Texto(const std::string& bytesDoDisco) {
    // Built in place: GCC 12 at -O3 warns (-Wrestrict) on a literal + string here, wrongly.
    std::string t = NomeEmMensagem(bytesDoDisco);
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
    if (!p.LogValido) return "o superbloco da partição não indica uma área de log válida.";
    if (!p.Bloqueio.empty()) return p.Bloqueio + "; monte o disco de novo antes de fazer outra alteração.";
    if (p.LogRetido)
        return "o log do disco guarda uma alteração pendente que este programa não aplica; ela fica no log como "
               "está, e a partição não recebe alterações.";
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
    const uint32_t n = std::min<uint32_t>(in.NumSegmentos, MAX_SEGMENTOS);
    if (n > 1) e->Extensoes.assign(in.Segmentos + 1, in.Segmentos + n);
    return e;
}

int IndiceDe(const TPasta& pasta, const TEntrada* e) {
    for (size_t i = 0; i < pasta.Entradas.size(); ++i)
        if (pasta.Entradas[i].get() == e) return static_cast<int>(i);
    return -1;
}


// ---------------------------------------------------------------------------------------------
// The folder's data as the disk holds them, edited in place: a change touches only the
// sectors of the records it changes, so that every other record keeps its bytes and its place.

// One record of the data.
struct TRegistro {
    size_t Inicio = 0;
    size_t Comprimento = 0;
    uint32_t Inode = 0; // 0: a free record
    uint8_t Sub = 0;
    uint16_t Tipo = 0;     // the kind bits
    std::string_view Nome; // as a reading of the folder sees it, in the data parsed
};

size_t ComprimentoDe(size_t tamanhoNome) { return (8 + tamanhoNome + 3) / 4 * 4; }

// The records back to back, read as TParticao::LerPasta reads them; what follows the last one
// (zero bytes, a short tail) belongs to none.
std::vector<TRegistro> Analisar(const std::vector<uint8_t>& d) {
    std::vector<TRegistro> r;
    size_t off = 0;
    while (off + 8 < d.size()) {
        TPFS_Dentry h;
        std::memcpy(&h, d.data() + off, sizeof h);
        const size_t c = static_cast<uint16_t>(h.TamanhoRegistro) & 0xFFF;
        if (c < 8 || off + c > d.size()) break;
        TRegistro x;
        x.Inicio = off;
        x.Comprimento = c;
        x.Inode = h.Inode;
        x.Sub = h.Sub;
        x.Tipo = static_cast<uint16_t>(static_cast<uint16_t>(h.TamanhoRegistro) & 0xF000);
        const size_t espaco = c - 8;
        const size_t n = c >= 255 ? std::min<size_t>(h.TamanhoNome, espaco) : espaco;
        const char* nome = reinterpret_cast<const char*>(d.data() + off + 8);
        const void* zero = std::memchr(nome, 0, n);
        x.Nome = std::string_view(nome, zero ? static_cast<size_t>(static_cast<const char*>(zero) - nome) : n);
        r.push_back(x);
        off += c;
    }
    return r;
}

class TEdicao {
public:
    explicit TEdicao(std::vector<uint8_t> dados) : Dados(std::move(dados)) {}

    std::vector<uint8_t> Dados;

    // The records' ends at the end of whole sectors: a folder whose data size is not a whole
    // number of sectors, or whose last record stops short of it, gets its last record run on.
    // `r`: these data's records, as parsed before any edit.
    std::string Arrumar(const std::vector<TRegistro>& r) {
        const size_t fimDados = ArredondarSetor(Dados.size());
        if (r.empty()) return "a pasta não tem registros.";
        const TRegistro& u = r.back();
        if (u.Inicio + u.Comprimento == Dados.size() && Dados.size() == fimDados) return "";
        const size_t c = fimDados - u.Inicio;
        if (c > 0xFFF) return "o último registro da pasta não pode ser estendido até o fim do seu setor.";
        Dados.resize(fimDados, 0);
        std::fill(Dados.begin() + static_cast<std::ptrdiff_t>(u.Inicio + u.Comprimento), Dados.end(), 0);
        PorComprimento(u.Inicio, c, u.Tipo);
        return "";
    }

    // A new record into the first sector whose last record has room for it behind its own
    // name, running to that sector's end; else into a new sector at the end. Returns its index
    // among the entries (the records that are not free).
    size_t Adicionar(uint32_t inode, uint8_t sub, const std::string& nome, bool arquivo) {
        const size_t c = ComprimentoDe(nome.size());
        const auto r = Analisar(Dados);
        size_t entradas = 0;
        for (size_t i = 0; i < r.size(); ++i) {
            const TRegistro& x = r[i];
            if (x.Inode != 0) ++entradas;
            const size_t fimSetor = (x.Inicio / TAMANHO_SETOR + 1) * TAMANHO_SETOR;
            // Only the record that ends its sector, and only where the next one starts the next.
            if (x.Inicio + x.Comprimento != fimSetor) continue;
            const size_t fica = Necessario(x);
            if (x.Comprimento - fica < c) continue;
            if (fica == 0) {
                Por(x.Inicio, x.Comprimento, inode, sub, nome, arquivo);
                return entradas - (x.Inode != 0 ? 1 : 0);
            }
            Reescrever(x, fica);
            Por(x.Inicio + fica, x.Comprimento - fica, inode, sub, nome, arquivo);
            return entradas;
        }
        const size_t ini = Dados.size();
        Dados.resize(ini + TAMANHO_SETOR, 0);
        Por(ini, TAMANHO_SETOR, inode, sub, nome, arquivo);
        return entradas;
    }

    // Record k of the data leaves: its length goes to the record before it in its sector, or
    // it becomes a free record of its own length.
    void Excluir(size_t k) {
        const auto r = Analisar(Dados);
        const TRegistro& x = r[k];
        if (k > 0 && r[k - 1].Inicio / TAMANHO_SETOR == x.Inicio / TAMANHO_SETOR &&
            r[k - 1].Comprimento + x.Comprimento <= 0xFFF) {
            std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(x.Inicio), x.Comprimento, 0);
            PorComprimento(r[k - 1].Inicio, r[k - 1].Comprimento + x.Comprimento, r[k - 1].Tipo);
            return;
        }
        std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(x.Inicio), x.Comprimento, 0);
        PorComprimento(x.Inicio, x.Comprimento, x.Tipo);
    }

    // Record k, entry `indice`, takes a new name: in place when it fits the record's length,
    // else the record leaves and comes back as a new one. Returns its entry index now.
    size_t Renomear(size_t k, size_t indice, const std::string& nome, bool arquivo) {
        const auto r = Analisar(Dados);
        const TRegistro x = r[k];
        if (ComprimentoDe(nome.size()) <= x.Comprimento) {
            std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(x.Inicio + 5), x.Comprimento - 5, 0);
            Dados[x.Inicio + 5] = static_cast<uint8_t>(nome.size());
            PorComprimento(x.Inicio, x.Comprimento, x.Tipo);
            std::memcpy(Dados.data() + x.Inicio + 8, nome.data(), nome.size());
            return indice;
        }
        Excluir(k);
        return Adicionar(x.Inode, x.Sub, nome, arquivo);
    }

private:
    // What a record keeps when a new one goes behind it: its head and name; nothing for a
    // free record that begins its sector.
    static size_t Necessario(const TRegistro& x) {
        if (x.Inode == 0) return x.Inicio % TAMANHO_SETOR == 0 ? 0 : 12;
        return ComprimentoDe(x.Nome.size());
    }
    void PorComprimento(size_t pos, size_t c, uint16_t tipo) {
        const uint16_t v = static_cast<uint16_t>((c & 0xFFF) | tipo);
        Dados[pos + 6] = static_cast<uint8_t>(v);
        Dados[pos + 7] = static_cast<uint8_t>(v >> 8);
    }
    // A record cut to `c` bytes, its name laid again (zero bytes behind it).
    void Reescrever(const TRegistro& x, size_t c) {
        const std::string nome(x.Nome); // it lies in the bytes cleared here
        std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(x.Inicio + 5), x.Comprimento - 5, 0);
        Dados[x.Inicio + 5] = static_cast<uint8_t>(nome.size());
        PorComprimento(x.Inicio, c, x.Tipo);
        std::memcpy(Dados.data() + x.Inicio + 8, nome.data(), nome.size());
    }
    void Por(size_t pos, size_t c, uint32_t inode, uint8_t sub, const std::string& nome, bool arquivo) {
        std::fill_n(Dados.begin() + static_cast<std::ptrdiff_t>(pos), c, 0);
        TPFS_Dentry h{};
        h.Inode = inode;
        h.Sub = sub;
        h.TamanhoNome = static_cast<uint8_t>(nome.size());
        h.TamanhoRegistro = static_cast<uint16_t>(c | (arquivo ? TIPO_DENTRY_ARQUIVO : TIPO_DENTRY_PASTA));
        std::memcpy(Dados.data() + pos, &h, sizeof h);
        std::memcpy(Dados.data() + pos + 8, nome.data(), nome.size());
    }
};

// The folder as the disk holds it, read at the start of a change.
struct TEstado {
    TPFS_Inode Inode{};
    std::vector<uint8_t> Dados;
    std::vector<TRegistro> Analise; // the records of Dados
    std::vector<size_t> Registros;  // index in them of each listed entry
    std::vector<TPFS_BlockInfo> EmUso; // zones known in use: nothing the change takes as new
};

// Zones the change knows in use from what has been read: the log, the root folder's inode and
// data, the folder's inode and extents, and each listed entry's inode and the extents read with
// it. Folders never read are not known; reading the whole partition per change would not pay.
std::string ZonasEmUso(TPasta& pasta, TEstado& est) {
    TParticao& p = *pasta.Particao;
    std::vector<TPFS_BlockInfo>& r = est.EmUso;
    r.clear();
    r.reserve(2 * pasta.Entradas.size() + 2 * MAX_SEGMENTOS + 2);
    if (p.LogValido) r.push_back(p.Log);
    auto doInode = [&](const TPFS_Inode& in) {
        const uint32_t n = std::min<uint32_t>(in.NumSegmentos, MAX_SEGMENTOS);
        r.insert(r.end(), in.Segmentos, in.Segmentos + n);
    };
    doInode(est.Inode);
    if (p.Raiz && (p.Raiz->Inode != pasta.Inode || p.Raiz->Sub != pasta.Sub)) {
        r.push_back(BlockInfo(p.Raiz->Inode, p.Raiz->Sub, 1));
        TPFS_Inode raiz;
        p.LerInode(p.Raiz->Inode, raiz, p.Raiz->Sub);
        if (p.HDD->HouveFalha()) return "o inode da pasta raiz não pôde ser lido (" + p.HDD->UltimaFalha() + ").";
        if (static_cast<uint32_t>(raiz.Magica) == MAGICA_INODE && raiz.Proprio.Bloco == p.Raiz->Inode &&
            SubDe(raiz.Proprio) == p.Raiz->Sub)
            doInode(raiz);
    }
    for (const auto& e : pasta.Entradas) {
        r.push_back(BlockInfo(e->Inode, e->Sub, 1));
        r.insert(r.end(), e->Extensoes.begin(), e->Extensoes.end());
    }
    return "";
}

// The refusal for a bitmap found damaged; no change is taken in the partition until it is
// mounted again.
std::string BitmapDanificado(TParticao& p, uint8_t sub, uint64_t zona) {
    p.Bloqueio = "o bitmap da partição está danificado";
    return "o bitmap da partição está danificado: ele marca como livre a zona " + std::to_string(zona) +
           (sub == 0 ? std::string(" da parte principal") : " da sub-partição " + std::to_string(sub)) +
           ", que está em uso. Para que nada em uso seja sobrescrito, nenhuma alteração será gravada nesta "
           "partição até que o disco seja montado de novo.";
}

// The first zone of `emUso` that the bitmaps call free, as the refusal; "" when none.
std::string ConferirBitmaps(TParticao& p, const std::vector<TPFS_BlockInfo>& emUso) {
    // One pass sorts the extents by part; only the bitmaps of parts that hold some are read.
    std::array<std::vector<const TPFS_BlockInfo*>, 65> porParte;
    porParte[0].reserve(emUso.size());
    for (const TPFS_BlockInfo& e : emUso) {
        const uint16_t s = e.Sub;
        if (s <= p.NumSubs && p.Bitmaps[s]) porParte[s].push_back(&e);
    }
    std::vector<uint8_t> MS;
    for (size_t i = 0; i < porParte.size(); ++i) {
        if (porParte[i].empty()) continue;
        TFPS_Bitmap& b = *p.Bitmaps[i];
        b.Carregar(MS); // undelivered bytes read as used
        const uint64_t bits = static_cast<uint64_t>(b.ComprimentoUtil()) * 8;
        // Zones below this are never listed free, whatever their bits say.
        const uint64_t livresDesde = std::min(std::max(b.ZonasReservadas(), b.MetadadosAte), bits);
        for (const TPFS_BlockInfo* e : porParte[i]) {
            uint64_t z = std::max<uint64_t>(e->Bloco, livresDesde);
            const uint64_t fim = std::min<uint64_t>(static_cast<uint64_t>(e->Bloco) + static_cast<uint16_t>(e->Quantidade), bits);
            while (z < fim) {
                if (z % 8 == 0 && z + 8 <= fim && MS[z / 8] == 0xFF) {
                    z += 8;
                    continue;
                }
                if (!(MS[z / 8] >> (z % 8) & 1)) return BitmapDanificado(p, static_cast<uint8_t>(i), z);
                ++z;
            }
        }
    }
    return "";
}

// A zone of `novas` that the change would take as new and is known in use, as the refusal.
std::string ConferirNovas(TParticao& p, const std::vector<TPFS_BlockInfo>& novas, const std::vector<TPFS_BlockInfo>& emUso) {
    for (const TPFS_BlockInfo& n : novas) {
        const uint64_t a = n.Bloco, b = a + static_cast<uint16_t>(n.Quantidade);
        for (const TPFS_BlockInfo& u : emUso) {
            const uint64_t c = u.Bloco, d = c + static_cast<uint16_t>(u.Quantidade);
            if (static_cast<uint16_t>(u.Sub) == static_cast<uint16_t>(n.Sub) && a < d && c < b)
                return BitmapDanificado(p, SubDe(n), std::max(a, c));
        }
    }
    return "";
}

// Reads the folder's inode and data; with `conferir`, its records must be the folder's entries,
// so that nothing another program changed since they were read is lost. Returns why not, or "".
std::string LerEstado(TPasta& pasta, TEstado& est, bool conferir) {
    TParticao& p = *pasta.Particao;
    if (conferir)
        for (const auto& e : pasta.Entradas)
            if (e->Inode == 0 || !p.SubValida(e->Sub)) return "a entrada " + Texto(e->Nome) + " não tem um inode válido.";
    TPFS_Inode& in = est.Inode;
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
    TEntrada leitor(&p);
    leitor.Inode = pasta.Inode;
    leitor.Sub = pasta.Sub;
    if (!leitor.LerConteudo(est.Dados) || p.HDD->HouveFalha())
        return "os dados da pasta não puderam ser lidos inteiros" +
               (p.HDD->UltimaFalha().empty() ? std::string(".") : " (" + p.HDD->UltimaFalha() + ").");
    est.Analise = Analisar(est.Dados);
    if (std::string r = ZonasEmUso(pasta, est); !r.empty()) return r;
    if (std::string r = ConferirBitmaps(p, est.EmUso); !r.empty()) return r;
    if (!conferir) return "";
    const auto& r = est.Analise;
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i].Inode != 0) est.Registros.push_back(i);
    bool iguais = est.Registros.size() == pasta.Entradas.size();
    for (size_t k = 0; iguais && k < est.Registros.size(); ++k) {
        const TRegistro& x = r[est.Registros[k]];
        const TEntrada& e = *pasta.Entradas[k];
        iguais = x.Inode == e.Inode && x.Sub == e.Sub && x.Nome == e.Nome;
    }
    if (!iguais) return "os registros da pasta no disco não são mais os listados; leia a pasta de novo.";
    return "";
}

// Puts the folder's new data into the transaction: the sectors that differ, the zones the
// folder gains (marked) and its inode when its size or extents change. `tomadas` are zones
// this change already gives a new inode. Returns the reason for a refusal, or "".
std::string Aplicar(TPasta& pasta, TTransacao& T, const TEstado& est, const std::vector<uint8_t>& nova,
                    const std::vector<TPFS_BlockInfo>& tomadas) {
    TParticao& p = *pasta.Particao;
    TPFS_Inode in = est.Inode;
    const uint64_t precisa = (nova.size() + TAMANHO_BLOCO - 1) / TAMANHO_BLOCO;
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
    std::vector<TPFS_BlockInfo> ganhas;
    if (tem < precisa) {
        if (quebrada) return "uma extensão da pasta indica uma sub-partição que não existe.";
        if (!AcharCrescimento(p, in, n, precisa - tem, tomadas, ganhas)) return "não há espaço livre para a pasta crescer.";
        if (std::string r = ConferirNovas(p, ganhas, est.EmUso); !r.empty()) return r;
        uint64_t ganho = 0;
        for (const TPFS_BlockInfo& g : ganhas) ganho += static_cast<uint16_t>(g.Quantidade);
        in.NumBlocos = static_cast<uint32_t>(in.NumBlocos) + static_cast<uint32_t>(ganho);
        in.NumSegmentos = n;
        if (p.HDD->HouveFalha()) return "o bitmap da partição não pôde ser lido (" + p.HDD->UltimaFalha() + ").";
    }

    // The extents the data lie across, each checked to lie where data may.
    std::vector<TPFS_BlockInfo> destino;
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
        destino.push_back(e);
        falta -= std::min<uint64_t>(falta, q);
    }

    const std::vector<uint8_t>& antiga = est.Dados;
    size_t off = 0;
    for (const TPFS_BlockInfo& e : destino) {
        const size_t fim = std::min(nova.size(), off + static_cast<size_t>(static_cast<uint16_t>(e.Quantidade)) * TAMANHO_BLOCO);
        const uint64_t base = static_cast<uint64_t>(e.Bloco) * TAMANHO_BLOCO;
        for (size_t s = off; s < fim; s += TAMANHO_SETOR) {
            const size_t l = std::min<size_t>(TAMANHO_SETOR, nova.size() - s);
            const bool igual = s + l <= antiga.size() && std::memcmp(nova.data() + s, antiga.data() + s, l) == 0;
            if (igual) continue;
            std::array<uint8_t, TAMANHO_SETOR> setor{};
            std::memcpy(setor.data(), nova.data() + s, l);
            if (!T.Alterar(SubDe(e), base + (s - off), setor)) return "um setor da pasta está fora da área de dados.";
        }
        off = fim;
    }

    in.Tamanho = nova.size();
    if (std::memcmp(&in, &est.Inode, sizeof in) != 0) {
        ChecksumInode(in);
        if (!T.Alterar(pasta.Sub, static_cast<uint64_t>(pasta.Inode) * TAMANHO_BLOCO, in.Bytes()))
            return "o inode da pasta está fora da área de dados.";
    }
    if (!ganhas.empty()) {
        TPFS_Inode g{};
        for (size_t i = 0; i < ganhas.size(); ++i) g.Segmentos[i] = ganhas[i];
        g.NumSegmentos = static_cast<uint32_t>(ganhas.size());
        for (int i = 0; i <= p.NumSubs; ++i)
            if (!p.Bitmaps[static_cast<size_t>(i)]->Marcar(g, true, T))
                return "o bitmap da partição não pôde ser lido (" + p.HDD->UltimaFalha() + ").";
    }
    return "";
}

bool MarcarNaTransacao(TParticao& p, const TPFS_Inode& inode, bool ocupar, TTransacao& T) {
    for (int i = 0; i <= p.NumSubs; ++i)
        if (!p.Bitmaps[static_cast<size_t>(i)]->Marcar(inode, ocupar, T)) return false;
    return true;
}

// A new entry's inode, its bitmap marks and its record in the folder, into the transaction.
// `indice` gets the entry's place in the folder's list. Returns the reason for a refusal, or "".
std::string PrepararNovaEntrada(TPasta& pasta, TTransacao& T, const TEstado& est, const TPFS_Inode& inode,
                                const TEntrada& e, size_t& indice) {
    TParticao& p = *pasta.Particao;
    TPFS_Inode gravado = inode;
    ChecksumInode(gravado);
    if (!T.Alterar(e.Sub, static_cast<uint64_t>(e.Inode) * TAMANHO_BLOCO, gravado.Bytes()))
        return "o inode da nova entrada ficaria fora da área de dados.";
    if (!MarcarNaTransacao(p, inode, true, T))
        return "o bitmap da partição não pôde ser lido (" + p.HDD->UltimaFalha() + ").";
    TEdicao ed(est.Dados);
    if (std::string r = ed.Arrumar(est.Analise); !r.empty()) return r;
    indice = ed.Adicionar(e.Inode, e.Sub, e.Nome, e.Arquivo == 1);
    return Aplicar(pasta, T, est, ed.Dados, ZonasDoInode(inode));
}

std::string ExcedeOLog(const TTransacao& T) {
    return "a alteração muda " + std::to_string(T.NumeroBlocos()) + " blocos de 1 KiB, e o log do disco guarda " +
           std::to_string(T.Capacidade()) + " de uma vez.";
}

enum class TDesfecho {
    Feito,     // the new state, as asked
    Antigo,    // the old state: nothing changed
    NovoFalho, // the new state (or the next mount makes it so), but a step failed
};

// Commits the change and tells the user what a failure left.
TDesfecho Confirmar(TTransacao& T, const std::string& prefixo) {
    std::string falha;
    switch (T.Confirmar(falha)) {
    case TTransacao::TResultado::Feita:
        return TDesfecho::Feito;
    case TTransacao::TResultado::Nada:
        MostrarErro(prefixo + "falha de gravação no disco (" + falha + "). Nada foi alterado.");
        return TDesfecho::Antigo;
    case TTransacao::TResultado::Incerta:
        MostrarErro(prefixo + "o disco parou de responder (" + falha +
                    "). Não é possível saber se a alteração foi gravada; monte o disco de novo antes de continuar.");
        return TDesfecho::Antigo;
    case TTransacao::TResultado::Pendente:
        MostrarErro(prefixo + "falha de gravação no disco (" + falha +
                    "). A alteração está registrada no log do disco e será completada na próxima montagem; "
                    "monte o disco de novo antes de continuar.");
        return TDesfecho::NovoFalho;
    case TTransacao::TResultado::SemLimpar:
        MostrarErro(prefixo + "a alteração foi gravada, mas o log do disco não pôde ser limpo (" + falha + ").");
        return TDesfecho::NovoFalho;
    }
    return TDesfecho::Antigo;
}

// Whether the folder already lists a record of exactly this name.
bool NomeUsado(const TPasta& pasta, const std::string& nome, const TEntrada* exceto = nullptr) {
    return std::any_of(pasta.Entradas.begin(), pasta.Entradas.end(),
                       [&](const auto& e) { return e.get() != exceto && e->Nome == nome; });
}

std::string JaExiste(const std::string& nome) {
    return "a pasta já tem uma entrada chamada " + Texto(nome) + ".";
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
    auto recusar = [&](const std::string& r) { MostrarErro(prefixo + r + " Nada foi alterado."); };
    const std::vector<TItem> itens = Itens(*this);
    if (itens.size() < 2) return recusar("a pasta ficaria sem os registros \".\" e \"..\".");
    for (const TItem& it : itens)
        if (it.Inode == 0 || !Particao->SubValida(it.Sub)) return recusar("a entrada " + Texto(it.Nome) + " não tem um inode válido.");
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
    auto recusar = [&](const std::string& r) {
        MostrarErro(prefixo + r + " Nada foi alterado.");
        return false;
    };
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
    // Marking needs every bitmap whole; find out before anything is written.
    if (hdd->HouveFalha()) return recusar("o bitmap da partição não pôde ser lido (" + hdd->UltimaFalha() + ").");
    TEstado est;
    if (std::string r = LerEstado(*this, est, true); !r.empty()) return recusar(r);
    if (std::string r = ConferirNovas(*Particao, ZonasDoInode(inode), est.EmUso); !r.empty()) return recusar(r);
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
    uint32_t n = std::min<uint32_t>(inode.NumSegmentos, MAX_SEGMENTOS);
    for (uint32_t i = 1; i < n; ++i) {
        const TPFS_BlockInfo& ext = inode.Segmentos[i];
        uint32_t setores = static_cast<uint32_t>(static_cast<uint16_t>(ext.Quantidade)) * (TAMANHO_BLOCO / TAMANHO_SETOR);
        if (setores == 0) continue;
        hdd->Posicionar(Particao->PosicaoBloco(ext.Bloco, SubDe(ext)), FILE_BEGIN);
        for (uint32_t k = 0; k < setores; ++k) {
            size_t quer = static_cast<size_t>(std::min<int64_t>(restante, TAMANHO_SETOR));
            // A whole sector goes from the PC file's buffer to the disk's without a copy between.
            std::span<const uint8_t> dados = quer == TAMANHO_SETOR ? pc.Trecho(quer) : std::span<const uint8_t>();
            if (dados.empty()) {
                if (quer < TAMANHO_SETOR) setor.fill(0);
                if (quer > 0) {
                    int64_t lidos = pc.Ler(setor.data(), quer);
                    if (lidos != static_cast<int64_t>(quer)) return falhaLeitura(lidos, "ele terminou antes do seu tamanho");
                }
                dados = setor;
            }
            restante -= static_cast<int64_t>(quer);
            hdd->Escrever(dados, TAMANHO_SETOR);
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
    const std::string prefixo = "Não foi possível criar a pasta " + Texto(Nome) + ": ";
    auto recusar = [&](const std::string& r) {
        MostrarErro(prefixo + r + " Nada foi alterado.");
        return false;
    };
    if (std::string r = VerificarPasta(*this); !r.empty()) return recusar(r);
    if (std::string r = VerificarNome(Nome); !r.empty()) return recusar(r);
    if (NomeUsado(*this, Nome)) return recusar(JaExiste(Nome));

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    TPFS_Inode inode = NovoInode(TAMANHO_SETOR);
    if (!Particao->AlocarBlocos(inode)) return recusar("não há espaço livre na partição.");
    if (hdd->HouveFalha()) return recusar("o bitmap da partição não pôde ser lido (" + hdd->UltimaFalha() + ").");
    TEstado est;
    if (std::string r = LerEstado(*this, est, true); !r.empty()) return recusar(r);
    if (std::string r = ConferirNovas(*Particao, ZonasDoInode(inode), est.EmUso); !r.empty()) return recusar(r);
    Carimbar(inode, agora, false);
    auto e = EntradaDoInode(Particao, inode, Nome, false, TAMANHO_SETOR, agora);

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
    if (std::string r = LerEstado(*this, est, true); !r.empty()) return recusar(r);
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
    // Its own name again changes nothing.
    if (NovoNome == E->Nome) return true;
    if (NomeUsado(*this, NovoNome, E)) return recusar(JaExiste(NovoNome));

    THDD* hdd = Particao->HDD;
    hdd->LimparFalhas();
    TEstado est;
    if (std::string r = LerEstado(*this, est, true); !r.empty()) return recusar(r);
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
