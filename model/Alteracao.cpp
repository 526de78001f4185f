// A change of a folder, the steps every operation shares: the folder's state read at its start
// and checked against what is known in use, the new data and metadata put into the partition's
// transaction, and the commit with the messages for what a failure left.
#include "Alteracao.h"

#include <algorithm>
#include <cstring>

#include "NomesPC.h"

namespace tessarine {

namespace {

constexpr const char* MSG_REGISTROS_MUDARAM =
    "os registros da pasta no disco não são mais os listados; leia a pasta de novo.";

// Zones the change knows in use from what has been read: the log, the root folder's inode and
// data, the folder's inode and extents, and each listed entry's inode and the extents read with
// it. Folders never read are not known; reading the whole partition per change would not pay.
std::string ZonasEmUso(TPasta& pasta, TEstado& est) {
    TParticao& p = *pasta.Particao;
    std::vector<TPFS_BlockInfo>& r = est.EmUso;
    r.clear();
    r.reserve(2 * pasta.Entradas.size() + 2 * MAX_SEGMENTOS + 2);
    if (p.Diario.Valido) r.push_back(p.Diario.Area);
    auto doInode = [&](const TPFS_Inode& in) {
        const auto s = SegmentosDe(in);
        r.insert(r.end(), s.begin(), s.end());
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

} // namespace

std::string NomeEntreAspas(const std::string& bytesDoDisco) {
    // Built in place: GCC 12 at -O3 warns (-Wrestrict) on a literal + string here, wrongly.
    std::string t = NomeEmMensagem(bytesDoDisco);
    t.insert(t.begin(), '"');
    t.push_back('"');
    return t;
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
            if (e->Inode == 0 || !p.SubValida(e->Sub)) return "a entrada " + NomeEntreAspas(e->Nome) + " não tem um inode válido.";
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
    est.Analise = AnalisarRegistros(est.Dados).Registros;
    // A record that runs past the data is listed by a reading and its sector never rewritten: a
    // folder read whole has none, so the disk changed since.
    if (!est.Analise.empty() && est.Analise.back().Ultrapassa) return MSG_REGISTROS_MUDARAM;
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
    if (!iguais) return MSG_REGISTROS_MUDARAM;
    return "";
}

std::string Iniciar(TPasta& pasta, TEstado& est, const TPFS_Inode* novo) {
    TParticao& p = *pasta.Particao;
    // Marking needs every bitmap whole; find out before anything is written.
    if (novo && p.HDD->HouveFalha()) return "o bitmap da partição não pôde ser lido (" + p.HDD->UltimaFalha() + ").";
    if (std::string r = LerEstado(pasta, est, true); !r.empty()) return r;
    if (novo) return ConferirNovas(p, ZonasDoInode(*novo), est.EmUso);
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
    // The inode says where it lies: LerEstado found it where the folder names it.
    if (std::memcmp(&in, &est.Inode, sizeof in) != 0 && !p.GravarInode(in, T))
        return "o inode da pasta está fora da área de dados.";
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
    if (!p.GravarInode(gravado, T)) return "o inode da nova entrada ficaria fora da área de dados.";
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

} // namespace tessarine
