#include <algorithm>
#include <unordered_map>

#include "ClassesTessarine.h"
#include "NomesPC.h"

namespace tessarine {

// ---------------------------------------------------------------------------------------------
TPasseioCadeia::TPasseioCadeia(THDD& hdd) : hdd_(hdd) { limite_ = hdd.TamanhoDispositivo(); }

bool TPasseioCadeia::LerEm(int64_t pos, TAPA_Header& h, bool semPosicionar) {
    // A header must lie whole inside the disk, and no header is read twice.
    if (pos < 0 || pos + 1024 > limite_) {
        if (pos >= 0) alemDoFim_ = pos;
        interrompido_ = true;
        return false;
    }
    uint32_t setor = static_cast<uint32_t>(pos / TAMANHO_SETOR);
    if (vistos_.count(setor) != 0) {
        interrompido_ = true;
        return false;
    }
    // No more headers than the disk has pairs of sectors.
    if (static_cast<int64_t>(vistos_.size()) >= limite_ / 1024) {
        interrompido_ = true;
        return false;
    }
    if (!semPosicionar) hdd_.Posicionar(pos, FILE_BEGIN);
    TAPA_Header lido{};
    if (hdd_.Ler(lido.Bytes(), 1024) < 1024) {
        interrompido_ = true;
        return false;
    }
    h = lido;
    vistos_.insert(setor);
    posicao_ = pos;
    return true;
}

bool TPasseioCadeia::Primeiro(TAPA_Header& h, bool semPosicionar) { return LerEm(0, h, semPosicionar); }

bool TPasseioCadeia::Proximo(TAPA_Header& h) {
    if (h.Proximo == 0) return false;
    return LerEm(static_cast<int64_t>(static_cast<uint32_t>(h.Proximo)) * TAMANHO_SETOR, h, false);
}

namespace {

// The main header's start that h names, when h is a sub-partition's header; -1 otherwise.
int64_t PrincipalDe(const TAPA_Header& h) {
    if (!h.MagicaConfere() || (static_cast<uint16_t>(h.Flags) & FLAG_SUBPARTICAO) == 0) return -1;
    return static_cast<uint32_t>(h.Principal);
}

} // namespace

bool NomeDeParticao(const std::string& nome) { return nome == "__boot" || (!nome.empty() && nome[0] == '+'); }

std::string NomeNoCabecalho(const std::string& nome) {
    std::string r = !nome.empty() && nome[0] == '+' ? nome : "+" + nome;
    if (r.size() > sizeof(TAPA_Header{}.Nome)) r.resize(sizeof(TAPA_Header{}.Nome));
    return r;
}

bool NomeNaCadeia(THDD& hdd, const std::string& nome, int64_t exceto) {
    TPasseioCadeia passeio(hdd);
    TAPA_Header h{};
    for (bool lido = passeio.Primeiro(h); lido; lido = passeio.Proximo(h)) {
        if (passeio.Posicao() == exceto) continue;
        if (exceto >= 0 && PrincipalDe(h) == exceto / TAMANHO_SETOR) continue;
        if (h.TextoNome() == nome) return true;
    }
    return false;
}

bool CabecalhoDeSubparticao(THDD& hdd, uint32_t inicioSub, uint32_t inicioPrincipal) {
    const int64_t pos = static_cast<int64_t>(inicioSub) * TAMANHO_SETOR;
    if (pos + 1024 > hdd.TamanhoDispositivo()) return false;
    TAPA_Header h{};
    hdd.Posicionar(pos, FILE_BEGIN);
    if (hdd.Ler(h.Bytes(), 1024) < 1024) return false;
    return PrincipalDe(h) == inicioPrincipal;
}

// ---------------------------------------------------------------------------------------------
namespace {

// Every header's piece as [start, end) in bytes, each cut where the next header begins: what
// lies behind a header belongs to it, whatever an earlier header's length says.
std::vector<std::pair<int64_t, int64_t>> CortarPecas(std::vector<std::pair<int64_t, int64_t>> pecas) {
    std::vector<int64_t> inicios;
    for (const auto& c : pecas) inicios.push_back(c.first);
    std::sort(inicios.begin(), inicios.end());
    for (auto& [ini, fim] : pecas) {
        auto prox = std::upper_bound(inicios.begin(), inicios.end(), ini);
        if (prox != inicios.end()) fim = std::min(fim, *prox);
    }
    return pecas;
}

// What each part of a listed partition may use: up to the next piece that begins behind it (a
// header of the chain or another part of the same partition) and the disk's end. A
// sub-partition whose start holds no header of this partition's, or that begins inside another
// piece, can use nothing: its table is damaged. `principais` holds PrincipalDe of every header
// the walk read, by position: only a start off the walk is read again.
void MedirPartes(TParticao& p, const std::vector<std::pair<int64_t, int64_t>>& cabecalhos,
                 const std::unordered_map<int64_t, int64_t>& principais, int64_t fimDisco) {
    std::vector<std::pair<int64_t, int64_t>> partes; // start, recorded end
    for (int s = 0; s <= p.NumSubs; ++s) {
        const int64_t ini = p.InicioParte(static_cast<uint8_t>(s));
        partes.push_back({ini, ini + p.TamanhoSub(static_cast<uint8_t>(s))});
    }
    // The first start behind ini: of a header, and of a sound part when asked.
    std::vector<bool> torta(partes.size(), false);
    auto proximoInicio = [&](int64_t ini, bool comPartes) {
        int64_t r = fimDisco;
        for (const auto& c : cabecalhos)
            if (c.first > ini) r = std::min(r, c.first);
        for (size_t t = 0; comPartes && t < partes.size(); ++t)
            if (!torta[t] && partes[t].first > ini) r = std::min(r, partes[t].first);
        return r;
    };
    for (size_t s = 1; s < partes.size(); ++s) {
        const int64_t ini = partes[s].first;
        bool dentro = ini >= fimDisco || ini == 0 || ini == p.Posicao;
        if (!dentro) {
            const auto lido = principais.find(ini);
            dentro = lido != principais.end()
                         ? lido->second != p.Inicio
                         : !CabecalhoDeSubparticao(*p.HDD, static_cast<uint32_t>(ini / TAMANHO_SETOR), p.Inicio);
        }
        for (const auto& c : cabecalhos)
            if (c.first < ini && ini < c.second) dentro = true;
        for (size_t t = 0; t < partes.size() && !dentro; ++t)
            if (t != s && (partes[t].first == ini ? t < s
                                                   : partes[t].first < ini &&
                                                         ini < std::min(partes[t].second, proximoInicio(partes[t].first, false))))
                dentro = true;
        torta[s] = dentro;
    }
    for (size_t s = 0; s < partes.size(); ++s) {
        const auto [ini, fim] = partes[s];
        p.Utilizavel[s] = torta[s] ? 0 : std::max<int64_t>(0, std::min(fim, proximoInicio(ini, true)) - ini);
    }
}

} // namespace

bool THDD::LerParticoes() {
    TPasseioCadeia passeio(*this);
    TAPA_Header h{};
    // The freshly opened handle stands at 0. An image file is tested as a drive is: anything
    // else would be walked as a chain of whatever its bytes say.
    bool lido = passeio.Primeiro(h, true);
    if (!lido || !h.MagicaConfere() || h.TextoNome() != "__mbr") {
        MostrarErro(MSG_NAO_PS2);
        Fechar();
        return false;
    }
    std::vector<std::pair<int64_t, int64_t>> cabecalhos; // every header's piece, as recorded
    std::unordered_map<int64_t, int64_t> principais;
    do {
        cabecalhos.push_back({passeio.Posicao(),
                              passeio.Posicao() + std::max<int64_t>(1024, static_cast<int64_t>(static_cast<uint32_t>(h.Tamanho)) * 512)});
        principais.emplace(passeio.Posicao(), PrincipalDe(h));
        std::string nome = h.TextoNome();
        if (NomeDeParticao(nome)) {
            auto p = std::make_unique<TParticao>(this, passeio.Posicao(), nome,
                                                 static_cast<int64_t>(static_cast<uint32_t>(h.Tamanho)) * 512);
            // The table has room for 64; a larger count is cut to it.
            p->NumSubs = static_cast<uint8_t>(std::min<uint32_t>(h.NumSubs & 0xFF, 64));
            p->Inicio = h.Inicio;
            for (int k = 1; k <= 64; ++k) p->Subs[static_cast<size_t>(k)] = h.Subs[k - 1];
            AdicionarParticao(std::move(p));
        }
    } while (passeio.Proximo(h));
    if (passeio.AlemDoFim() >= 0)
        MostrarErro("A cadeia de partições continua além do fim do disco (o próximo cabeçalho estaria no setor " +
                    std::to_string(passeio.AlemDoFim() / TAMANHO_SETOR) + ", e o disco tem " +
                    std::to_string(TamanhoDispositivo() / TAMANHO_SETOR) +
                    " setores): pelo menos 1 partição não pôde ser listada. Só as partições anteriores são mostradas.");
    cabecalhos = CortarPecas(std::move(cabecalhos));
    for (auto& p : Particoes) MedirPartes(*p, cabecalhos, principais, TamanhoDispositivo());
    return true;
}

// ---------------------------------------------------------------------------------------------
TParticao::TParticao(THDD* hdd, int64_t posicao, const std::string& nome, int64_t tamanho)
    : HDD(hdd), Posicao(posicao), Nome(nome), Tamanho(tamanho) {
    Utilizavel.fill(-1);
}

TParticao::~TParticao() = default;

int64_t TParticao::TamanhoSub(uint8_t sub) const {
    if (sub == 0) return Tamanho;
    if (sub > NumSubs) return 0;
    return static_cast<int64_t>(static_cast<uint32_t>(Subs[sub].Tamanho)) * 512;
}

bool TParticao::Renomear(const std::string& NovoNome) {
    if (NovoNome.empty()) return false;
    const std::string nome = NomeNoCabecalho(NovoNome);
    TAPA_Header h{};
    HDD->LimparFalhas();
    HDD->Posicionar(Posicao, FILE_BEGIN);
    if (HDD->Ler(h.Bytes(), 1024) < 1024) {
        // Writing back a header that was not read whole would destroy it.
        MostrarErro("Não foi possível ler o cabeçalho da partição " + NomeEmMensagem(Nome) + ": " + HDD->UltimaFalha());
        return false;
    }
    if (h.TextoNome() == nome) return false;
    if (NomeNaCadeia(*HDD, nome, Posicao)) {
        MostrarErro("Não foi possível renomear a partição " + NomeEmMensagem(Nome) + " para " + NomeEmMensagem(nome) +
                    ": já existe uma partição com esse nome. Nada foi gravado no disco.");
        return false;
    }
    // Old bytes behind a shorter name stay as they were.
    std::copy(nome.begin(), nome.end(), h.Bytes().begin() + 0x010);
    h.Bytes()[0x010 + nome.size()] = 0;
    ChecksumAPA(h);
    HDD->Posicionar(Posicao, FILE_BEGIN);
    HDD->Escrever(h.Bytes(), 1024);
    if (!HDD->Concluir())
        MostrarErro("Não foi possível gravar o novo nome da partição " + NomeEmMensagem(Nome) + ": " + HDD->UltimaFalha());
    return true;
}

} // namespace tessarine
