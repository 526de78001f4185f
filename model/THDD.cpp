#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ClassesTessarine.h"

namespace tessarine {

namespace {
// Writes gathered beyond this go out at once.
constexpr size_t kMaxPendente = 1 << 20;
constexpr size_t kEscritaDireta = 64 << 10;
// Read-ahead: the first window, doubled at every refill up to the last.
constexpr size_t kPrimeiraJanela = 64 << 10;
constexpr size_t kMaiorJanela = 1 << 20;
} // namespace

THDD::THDD() = default;

THDD::~THDD() {
    // Nothing written may be lost when the object goes.
    if (Handle) {
        EsvaziarPendentes();
        DescarregarSeEscreveu();
    }
}

bool THDD::Abrir(const std::string& caminho) {
    if (Handle) throw Exception(MSG_JA_ABERTO);
    std::string erro;
    std::unique_ptr<TDispositivo> d = AbrirDispositivo(caminho, erro);
    if (!d) {
        MostrarErro(MSG_FALHA_ACESSO);
        return false;
    }
    Handle = std::move(d);
    posicao_ = 0;
    escreveuDesdeDescarga_ = false;
    Imagem = !EhCaminhoDispositivo(caminho);
    Tamanho = Imagem ? 0 : Handle->TamanhoBytes();
    return LerParticoes();
}

void THDD::Fechar() {
    if (!Handle) return;
    EsvaziarPendentes();
    EsquecerAdiante();
    DescarregarSeEscreveu();
    Handle.reset();
}

int64_t THDD::Posicionar(int64_t offset, uint16_t /*origem*/) {
    // Every caller counts from the start of the disk.
    if (offset != posicao_) EsquecerAdiante();
    posicao_ = offset;
    return offset;
}

void THDD::EsquecerAdiante() {
    adiante_.clear();
    janelaAdiante_ = 0;
    fimUltimaLeitura_ = -1;
}

bool THDD::LerAdiante(std::span<uint8_t> destino) {
    const int64_t n = static_cast<int64_t>(destino.size());
    auto servir = [&] {
        if (adiante_.empty() || posicao_ < inicioAdiante_ ||
            posicao_ + n > inicioAdiante_ + static_cast<int64_t>(adiante_.size()))
            return false;
        std::memcpy(destino.data(), adiante_.data() + (posicao_ - inicioAdiante_), destino.size());
        return true;
    };
    if (servir()) return true;
    // Only a read that continues the last one, and is smaller than the window, is read ahead.
    if (posicao_ != fimUltimaLeitura_) return false;
    janelaAdiante_ = janelaAdiante_ == 0 ? kPrimeiraJanela : std::min(janelaAdiante_ * 2, kMaiorJanela);
    if (destino.size() >= janelaAdiante_) return false;
    adiante_.resize(janelaAdiante_);
    int64_t r = Handle->LerEm(posicao_, adiante_);
    if (r < n) {
        // A failure or the disk's end: the plain read reports it as it comes.
        adiante_.clear();
        return false;
    }
    adiante_.resize(static_cast<size_t>(r));
    inicioAdiante_ = posicao_;
    return servir();
}

int64_t THDD::Ler(std::span<uint8_t> buffer, uint32_t n) {
    // Rounds up to whole sectors: 1000 becomes 1024. The sum is 64-bit because n close to 2^32
    // would wrap. The result and the advance of posicao_ follow this rounded length, not n.
    uint64_t l = n % TAMANHO_SETOR == 0 ? n : static_cast<uint64_t>(n) + (TAMANHO_SETOR - n % TAMANHO_SETOR);
    if (l > buffer.size()) {
        // A caller's buffer too small for whole sectors is a programming error.
        std::fprintf(stderr, "THDD::Ler: %llu bytes into a buffer of %zu\n", static_cast<unsigned long long>(l),
                     buffer.size());
        std::abort();
    }
    if (!Handle || l == 0) return 0;
    // Every read sees every earlier write.
    EsvaziarPendentes();
    if (LerAdiante(buffer.first(static_cast<size_t>(l)))) {
        posicao_ += static_cast<int64_t>(l);
        fimUltimaLeitura_ = posicao_;
        return static_cast<int64_t>(l);
    }
    int64_t r = Handle->LerEm(posicao_, buffer.first(static_cast<size_t>(l)));
    // On failure posicao_ stays put and the caller gets 0; falhou_ tells this apart from an empty
    // request.
    if (r < 0) {
        RegistrarFalha(Handle->UltimoErro());
        return 0;
    }
    if (static_cast<uint64_t>(r) < l) RegistrarFalha("leitura incompleta do disco");
    posicao_ += r;
    fimUltimaLeitura_ = posicao_;
    return r;
}

int64_t THDD::Escrever(std::span<const uint8_t> buffer, uint32_t n) {
    if (n > buffer.size()) {
        std::fprintf(stderr, "THDD::Escrever: %u bytes from a buffer of %zu\n", n, buffer.size());
        std::abort();
    }
    if (!Handle || n == 0) return 0;
    EsquecerAdiante();
    bool contiguo = !pendente_.empty() && inicioPendente_ + static_cast<int64_t>(pendente_.size()) == posicao_;
    if (!pendente_.empty() && (!contiguo || pendente_.size() + n > kMaxPendente)) EsvaziarPendentes();
    // A long run (a new file's data) needs no gathering: it goes out from the caller's buffer.
    if (n >= kEscritaDireta) {
        EsvaziarPendentes();
        EscreverNoDispositivo(posicao_, buffer.first(n));
        posicao_ += n;
        return n;
    }
    if (pendente_.empty()) inicioPendente_ = posicao_;
    pendente_.Anexar(buffer.first(n));
    posicao_ += n;
    return n;
}

bool THDD::EsvaziarPendentes() {
    if (pendente_.empty() || !Handle) {
        pendente_.clear();
        return true;
    }
    bool ok = EscreverNoDispositivo(inicioPendente_, pendente_);
    pendente_.clear();
    return ok;
}

bool THDD::EscreverNoDispositivo(int64_t pos, std::span<const uint8_t> bytes) {
    // A write that fails may still have changed the medium: it counts for the next flush.
    escreveuDesdeDescarga_ = true;
    int64_t r = Handle->EscreverEm(pos, bytes);
    bool ok = r == static_cast<int64_t>(bytes.size());
    if (!ok) RegistrarFalha(r < 0 ? Handle->UltimoErro() : "escrita incompleta no disco");
    return ok;
}

bool THDD::Concluir() {
    if (Handle) {
        EsvaziarPendentes();
        DescarregarSeEscreveu();
    }
    return !falhou_;
}

void THDD::DescarregarSeEscreveu() {
    if (!escreveuDesdeDescarga_) return;
    ++descargas_;
    // A failed flush leaves the writes owed to the next one.
    if (Handle->Descarregar()) escreveuDesdeDescarga_ = false;
    else RegistrarFalha(Handle->UltimoErro());
}

bool THDD::Despachar() {
    EsvaziarPendentes();
    return !falhou_;
}

int64_t THDD::TamanhoDispositivo() const { return Handle ? Handle->TamanhoBytes() : 0; }

void THDD::RegistrarFalha(const std::string& texto) {
    falhou_ = true;
    ultimaFalha_ = texto;
}

void THDD::LimparFalhas() {
    // A new operation reads the disk afresh.
    EsquecerAdiante();
    falhou_ = false;
    ultimaFalha_.clear();
}

void THDD::AdicionarParticao(std::unique_ptr<TParticao> p) { Particoes.push_back(std::move(p)); }

int32_t THDD::NumeroParticoes() const { return static_cast<int32_t>(Particoes.size()); }

TParticao* THDD::Particao(int32_t indice) const {
    // Checked while still signed, since a negative index would become a huge size_t. Particoes
    // keeps ownership of the returned object.
    if (indice < 0 || indice >= NumeroParticoes())
        throw std::out_of_range("List index out of bounds (" + std::to_string(indice) + ")");
    return Particoes[static_cast<size_t>(indice)].get();
}

void THDD::ListarDiscos(std::vector<std::string>& lista) {
    lista.clear();
    for (int d = 0; d <= 9; ++d) {
        int64_t bytes = 0;
        if (!SondarDrive(CaminhoDrive(d), bytes)) continue;
        double gb = static_cast<double>(bytes) / 1073741824.0;
        lista.push_back("HDD " + std::to_string(d) + " - (" + FormatarNumero(gb, 0) + "GB)");
    }
}

} // namespace tessarine
