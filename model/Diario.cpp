// The PFS log: one transaction per change of a mounted partition's metadata, and the replay of
// a pending one at mount. The log area's layout is the console driver's: a 1 KiB header, then
// 1 KiB slots from sector 2 on.
#include <algorithm>
#include <cstring>

#include "ClassesTessarine.h"

namespace tessarine {

namespace {

// The log's unit: one 1 KiB slot, two sectors (a zone is TAMANHO_BLOCO).
constexpr uint64_t SETORES_SLOT = 2;
constexpr uint64_t TAMANHO_SLOT = 1024;

// Sectors below this in part s hold no PFS metadata: the main part's header area (zones 0 to
// 0x1FF), a sub-partition's header zone.
uint64_t PrimeiroSetorMetadados(uint8_t sub) { return sub == 0 ? uint64_t{BLOCO_SUPERBLOCO} * 16 : 16; }

TPFS_LogCabecalho CabecalhoVazio() {
    TPFS_LogCabecalho c{};
    c.Magica = MAGICA_LOG;
    c.Num = 0;
    c.Checksum = ChecksumLog(c);
    return c;
}

std::span<const uint8_t> BytesDe(const TPFS_LogCabecalho& c) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&c), sizeof c);
}

} // namespace

// The area's sectors less the header's two, in 1 KiB.
size_t TEstadoLog::Slots() const {
    if (!Valido) return 0;
    uint64_t setores = static_cast<uint64_t>(static_cast<uint16_t>(Area.Quantidade)) * (TAMANHO_BLOCO / TAMANHO_SETOR);
    if (setores < 2 * SETORES_SLOT) return 0;
    return static_cast<size_t>(std::min<uint64_t>(MAX_ENTRADAS_LOG, (setores - SETORES_SLOT) / SETORES_SLOT));
}

int64_t TParticao::BytesUteis(uint8_t sub) const {
    if (!SubValida(sub)) return 0;
    int64_t b = TamanhoSub(sub);
    if (Utilizavel[sub] >= 0) b = std::min(b, Utilizavel[sub]);
    const int64_t fimDisco = HDD->TamanhoDispositivo();
    b = std::min(b, std::max<int64_t>(0, fimDisco - PosicaoBloco(0, sub)));
    return std::max<int64_t>(0, b);
}

bool TParticao::ReproduzirLog(const TPFS_SuperBlock& sb, std::string& Erro) {
    Diario = TEstadoLog{};
    Diario.Area = sb.Log;
    const uint8_t ls = SubDe(sb.Log);
    const uint64_t ini = sb.Log.Bloco, q = static_cast<uint16_t>(sb.Log.Quantidade);
    // The log must lie in its part's metadata area, whole, and hold at least one slot.
    Diario.Valido = SubValida(ls) && static_cast<uint16_t>(sb.Log.Sub) <= 0xFF && q >= 1 &&
                    ini > (ls == 0 ? uint64_t{BLOCO_SUPERBLOCO} + 1 : 1) &&
                    (ini + q) * TAMANHO_BLOCO <= static_cast<uint64_t>(BytesUteis(ls));
    if (!Diario.Valido) return true;
    Diario.Posicao = PosicaoBloco(sb.Log.Bloco, ls);

    TPFS_LogCabecalho c{};
    const int64_t pos = Diario.Posicao;
    HDD->Posicionar(pos, FILE_BEGIN);
    if (HDD->Ler(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&c), sizeof c), sizeof c) < static_cast<int64_t>(sizeof c)) {
        Erro = "o cabeçalho do log não pôde ser lido (" + HDD->UltimaFalha() + ")";
        return false;
    }
    const uint32_t num = static_cast<uint16_t>(c.Num);
    if (static_cast<uint32_t>(c.Magica) != MAGICA_LOG || num == 0 || ChecksumLog(c) != static_cast<uint16_t>(c.Checksum))
        return true;
    // Every entry must name a block in place: a part of this partition, inside its usable bytes
    // and its metadata area, not in the log itself, from a slot inside the log area.
    const uint64_t setoresLog = q * (TAMANHO_BLOCO / TAMANHO_SETOR);
    const uint64_t logIni = ini * 16, logFim = logIni + setoresLog;
    // A committed change that is not applied stays in the log: writing over its header would
    // take it from the console's driver too.
    auto Reter = [&] {
        Diario.Retido = true;
        return true;
    };
    if (num > MAX_ENTRADAS_LOG) return Reter();
    for (uint32_t k = 0; k < num; ++k) {
        const TPFS_LogEntrada& e = c.Entradas[k];
        const uint16_t sub16 = e.Sub;
        const uint64_t setor = static_cast<uint32_t>(e.Setor), slot = static_cast<uint16_t>(e.SetorLog);
        if (sub16 > 0xFF || !SubValida(static_cast<uint8_t>(sub16))) return Reter();
        const uint8_t s = static_cast<uint8_t>(sub16);
        if (setor % 2 != 0 || setor < PrimeiroSetorMetadados(s) ||
            (setor + SETORES_SLOT) * TAMANHO_SETOR > static_cast<uint64_t>(BytesUteis(s)))
            return Reter();
        if (s == ls && setor + SETORES_SLOT > logIni && setor < logFim) return Reter();
        if (slot % 2 != 0 || slot < SETORES_SLOT || slot + SETORES_SLOT > setoresLog) return Reter();
    }
    std::vector<uint8_t> b(TAMANHO_SLOT);
    for (uint32_t k = 0; k < num; ++k) {
        const TPFS_LogEntrada& e = c.Entradas[k];
        const uint8_t s = static_cast<uint8_t>(static_cast<uint16_t>(e.Sub));
        HDD->Posicionar(pos + static_cast<int64_t>(static_cast<uint16_t>(e.SetorLog)) * TAMANHO_SETOR, FILE_BEGIN);
        if (HDD->Ler(b, TAMANHO_SLOT) < static_cast<int64_t>(TAMANHO_SLOT)) {
            Erro = "um bloco do log não pôde ser lido (" + HDD->UltimaFalha() + ")";
            return false;
        }
        HDD->Posicionar(PosicaoBloco(0, s) + static_cast<int64_t>(static_cast<uint32_t>(e.Setor)) * TAMANHO_SETOR, FILE_BEGIN);
        HDD->Escrever(b, TAMANHO_SLOT);
    }
    if (!HDD->Concluir()) {
        Erro = "os blocos do log não puderam ser gravados (" + HDD->UltimaFalha() + ")";
        return false;
    }
    const TPFS_LogCabecalho vazio = CabecalhoVazio();
    HDD->Posicionar(pos, FILE_BEGIN);
    HDD->Escrever(BytesDe(vazio), sizeof vazio);
    if (!HDD->Concluir()) {
        Erro = "o cabeçalho do log não pôde ser limpo (" + HDD->UltimaFalha() + ")";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
TTransacao::TTransacao(TParticao& p) : p_(p) {}

size_t TTransacao::Capacidade() const { return p_.Diario.Slots(); }

bool TTransacao::LerBloco(uint8_t sub, uint64_t setor, std::array<uint8_t, 1024>& b) {
    if (auto it = blocos_.find({sub, setor}); it != blocos_.end()) {
        b = it->second;
        return true;
    }
    if ((setor + SETORES_SLOT) * TAMANHO_SETOR > static_cast<uint64_t>(p_.BytesUteis(sub))) return false;
    p_.HDD->Posicionar(p_.PosicaoBloco(0, sub) + static_cast<int64_t>(setor * TAMANHO_SETOR), FILE_BEGIN);
    return p_.HDD->Ler(b, TAMANHO_SLOT) == static_cast<int64_t>(TAMANHO_SLOT);
}

bool TTransacao::Ler(uint8_t Sub, uint64_t Deslocamento, std::span<uint8_t> Destino) {
    if (!p_.SubValida(Sub)) return false;
    const uint64_t fim = Deslocamento + Destino.size();
    if (fim > static_cast<uint64_t>(p_.BytesUteis(Sub))) return false;
    if (Destino.empty()) return true;
    // Whole sectors from the disk, then the blocks this change holds over them.
    const uint64_t a = Deslocamento / TAMANHO_SETOR * TAMANHO_SETOR;
    const uint64_t b = ArredondarSetor(fim);
    std::vector<uint8_t> v(static_cast<size_t>(b - a));
    p_.HDD->Posicionar(p_.PosicaoBloco(0, Sub) + static_cast<int64_t>(a), FILE_BEGIN);
    if (p_.HDD->Ler(v, static_cast<uint32_t>(v.size())) != static_cast<int64_t>(v.size())) return false;
    auto it = blocos_.lower_bound({Sub, a / TAMANHO_SETOR / SETORES_SLOT * SETORES_SLOT});
    for (; it != blocos_.end() && it->first.first == Sub && it->first.second * TAMANHO_SETOR < b; ++it) {
        const uint64_t bi = it->first.second * TAMANHO_SETOR, bf = bi + TAMANHO_SLOT;
        const uint64_t x = std::max(bi, a), y = std::min(bf, b);
        if (x < y) std::memcpy(v.data() + (x - a), it->second.data() + (x - bi), static_cast<size_t>(y - x));
    }
    std::memcpy(Destino.data(), v.data() + (Deslocamento - a), Destino.size());
    return true;
}

bool TTransacao::Alterar(uint8_t Sub, uint64_t Deslocamento, std::span<const uint8_t> Bytes) {
    if (!p_.SubValida(Sub)) return false;
    const uint64_t fim = Deslocamento + Bytes.size();
    if (fim > static_cast<uint64_t>(p_.BytesUteis(Sub)) || Deslocamento / TAMANHO_SETOR < PrimeiroSetorMetadados(Sub))
        return false;
    // Nor over the log itself.
    const TPFS_BlockInfo& log = p_.Diario.Area;
    const uint8_t ls = SubDe(log);
    const uint64_t logIni = static_cast<uint64_t>(log.Bloco) * TAMANHO_BLOCO;
    const uint64_t logFim = logIni + static_cast<uint64_t>(static_cast<uint16_t>(log.Quantidade)) * TAMANHO_BLOCO;
    if (Sub == ls && Deslocamento < logFim && logIni < fim) return false;
    for (uint64_t bi = Deslocamento / TAMANHO_SLOT * TAMANHO_SLOT; bi < fim; bi += TAMANHO_SLOT) {
        const uint64_t setor = bi / TAMANHO_SETOR;
        // The header's sector field holds 32 bits.
        if (setor > 0xFFFFFFFEULL) return false;
        std::array<uint8_t, 1024> b;
        const uint64_t x = std::max(bi, Deslocamento), y = std::min(bi + TAMANHO_SLOT, fim);
        if (x == bi && y == bi + TAMANHO_SLOT) {
            if (auto it = blocos_.find({Sub, setor}); it != blocos_.end()) b = it->second;
        } else if (!LerBloco(Sub, setor, b)) {
            return false;
        }
        std::memcpy(b.data() + (x - bi), Bytes.data() + (x - Deslocamento), static_cast<size_t>(y - x));
        blocos_[{Sub, setor}] = b;
    }
    return true;
}

TTransacao::TResultado TTransacao::Confirmar(std::string& Falha) {
    THDD& hdd = *p_.HDD;
    auto falhou = [&] {
        Falha = hdd.UltimaFalha();
        return true;
    };
    if (hdd.HouveFalha()) {
        falhou();
        hdd.Despachar();
        return TResultado::Nada;
    }
    const size_t n = blocos_.size();
    if (n == 0) return hdd.Concluir() ? TResultado::Feita : (falhou(), TResultado::Nada);
    const size_t cap = Capacidade();
    if (n > cap) {
        Falha = "a alteração muda " + std::to_string(n) + " blocos, e o log do disco guarda " + std::to_string(cap);
        return TResultado::Nada;
    }
    TEstadoLog& diario = p_.Diario;
    const int64_t posLog = diario.Posicao;
    // The slots: behind the last change's, unless they do not fit; slots that the last
    // change's header may still name are written only once that header's reset is flushed.
    uint32_t ini = diario.ProximoSlot;
    if (ini + n > cap) ini = 0;
    const uint32_t fim = ini + static_cast<uint32_t>(n);
    if (ini < diario.SlotsProtegidosFim && diario.SlotsProtegidosIni < fim) {
        if (!hdd.Concluir()) return falhou(), TResultado::Nada;
        diario.SlotsProtegidosIni = diario.SlotsProtegidosFim = 0;
    }

    TPFS_LogCabecalho c{};
    c.Magica = MAGICA_LOG;
    c.Num = static_cast<uint16_t>(n);
    size_t k = 0;
    hdd.Posicionar(posLog + static_cast<int64_t>((SETORES_SLOT + SETORES_SLOT * ini) * TAMANHO_SETOR), FILE_BEGIN);
    for (const auto& [chave, bloco] : blocos_) {
        TPFS_LogEntrada& e = c.Entradas[k];
        e.Setor = static_cast<uint32_t>(chave.second);
        e.Sub = chave.first;
        e.SetorLog = static_cast<uint16_t>(SETORES_SLOT + SETORES_SLOT * (ini + k));
        hdd.Escrever(bloco, TAMANHO_SLOT);
        ++k;
    }
    c.Checksum = ChecksumLog(c);
    // The data written before and the log's blocks are on the medium before the commit.
    if (!hdd.Concluir()) return falhou(), TResultado::Nada;

    hdd.Posicionar(posLog, FILE_BEGIN);
    hdd.Escrever(BytesDe(c), sizeof c);
    if (!hdd.Concluir()) {
        falhou();
        // The commit may have landed: take it back, so that the disk keeps its old state.
        const TPFS_LogCabecalho vazio = CabecalhoVazio();
        hdd.LimparFalhas();
        hdd.Posicionar(posLog, FILE_BEGIN);
        hdd.Escrever(BytesDe(vazio), sizeof vazio);
        if (hdd.Concluir()) return TResultado::Nada;
        p_.Bloqueio = "uma alteração anterior ficou num estado incerto no disco";
        return TResultado::Incerta;
    }

    for (const auto& [chave, bloco] : blocos_) {
        hdd.Posicionar(p_.PosicaoBloco(0, chave.first) + static_cast<int64_t>(chave.second * TAMANHO_SETOR), FILE_BEGIN);
        hdd.Escrever(bloco, TAMANHO_SLOT);
    }
    if (!hdd.Concluir()) {
        falhou();
        p_.Bloqueio = "uma alteração anterior ficou pendente no log do disco";
        return TResultado::Pendente;
    }

    // The reset goes out unflushed: until a later flush, these slots are kept.
    diario.SlotsProtegidosIni = ini;
    diario.SlotsProtegidosFim = fim;
    diario.ProximoSlot = fim;
    const TPFS_LogCabecalho vazio = CabecalhoVazio();
    hdd.Posicionar(posLog, FILE_BEGIN);
    hdd.Escrever(BytesDe(vazio), sizeof vazio);
    if (!hdd.Despachar()) return falhou(), TResultado::SemLimpar;
    return TResultado::Feita;
}

} // namespace tessarine
