/*
 * Moves PC file bytes through a 1 MiB buffer on each side and swaps a finished file into place by
 * renaming. A writer calls Criar, then Reservar and Confirmar in turn for each piece, then
 * Concluir, which flushes, closes and renames; any other ending goes through Abandonar, which
 * deletes the temporary file. A reader calls Abrir, then mixes Ler, Trecho and Disponivel, which
 * share one read position and refill through Encher. Replaced files are deleted on a single
 * background thread shared by the writers.
 */
#include "ArquivoPC.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "ArquivoPCSistema.h"

namespace tessarine {

namespace {

// Large enough that a copy moves at the speed of the medium.
constexpr size_t TAMANHO_BUFFER = size_t{1} << 20;
// Bounds the numbered suffixes tried for the temporary name and for the old file's name: 0 to 999.
constexpr int TENTATIVAS_NOME = 1000;

// Renomear reads this without a lock, so set it only while no other thread is finishing a file.
TFalhaRenomear gFalhaRenomear;

// Removes files one after another on a thread of its own; drained and joined at the end.
class TRemovedor {
public:
    // The worker leaves only when the queue is empty, so files queued before this point are still
    // removed before the join returns.
    ~TRemovedor() {
        {
            // Setting fim_ under the lock keeps the worker from missing it between testing its
            // condition and going to sleep.
            std::lock_guard<std::mutex> l(m_);
            fim_ = true;
        }
        cv_.notify_all();
        if (t_.joinable()) t_.join();
    }
    void Remover(std::string caminho) {
        std::lock_guard<std::mutex> l(m_);
        fila_.push_back(std::move(caminho));
        // The thread starts with the first removal; it stays joinable until the destructor, so no
        // second one is started.
        if (!t_.joinable()) t_ = std::thread([this] { Trabalhar(); });
        // The worker and the callers of Esperar sleep on the same condition variable, so waking
        // just one could wake the wrong one.
        cv_.notify_all();
    }
    void Esperar() {
        std::unique_lock<std::mutex> l(m_);
        // An empty queue is not enough: the file being removed has already left it, and ocupado_
        // stands for that one.
        cv_.wait(l, [&] { return fila_.empty() && !ocupado_; });
    }

private:
    void Trabalhar() {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            cv_.wait(l, [&] { return fim_ || !fila_.empty(); });
            // With the queue empty, the wait can only have ended because of fim_.
            if (fila_.empty()) return;
            std::string caminho = std::move(fila_.front());
            fila_.pop_front();
            ocupado_ = true;
            // The lock is released during the removal so that a slow one does not hold up callers
            // of Remover.
            l.unlock();
            sistema::Remover(caminho);
            l.lock();
            ocupado_ = false;
            cv_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> fila_;
    bool ocupado_ = false;
    bool fim_ = false;
    std::thread t_;
};

TRemovedor& Removedor() {
    static TRemovedor r;
    return r;
}

bool Renomear(const std::string& de, const std::string& para, bool substituir, std::string& erro) {
    if (gFalhaRenomear && gFalhaRenomear(de, para)) {
        erro = "falha simulada ao renomear";
        return false;
    }
    return sistema::Renomear(de, para, substituir, erro);
}

} // namespace

void DefinirFalhaRenomear(TFalhaRenomear falha) { gFalhaRenomear = std::move(falha); }
void EsperarRemocoesPendentes() { Removedor().Esperar(); }

TArquivoPCSaida::~TArquivoPCSaida() { Abandonar(); }

bool TArquivoPCSaida::Criar(const std::string& caminho) {
    Abandonar();
    destino_ = caminho;
    // destino_ becomes the file a link names, so the temporary file is created beside that file
    // and the later renames stay in its folder.
    if (sistema::ExaminarDestino(caminho, destino_, erro_) == sistema::TAlvo::Recusado) return false;
    for (int i = 0; i < TENTATIVAS_NOME && fd_ == sistema::NENHUM; ++i) {
        temporario_ = destino_ + ".~tessarine" + std::to_string(i);
        bool existia = false;
        fd_ = sistema::CriarNovo(temporario_, existia, erro_);
        // Only a taken name is worth another suffix; other errors end the search with their text
        // in erro_.
        if (fd_ == sistema::NENHUM && !existia) break;
    }
    if (fd_ == sistema::NENHUM) {
        // The last name tried may belong to another file; left here, it would be deleted by
        // Abandonar.
        temporario_.clear();
        return false;
    }
    buffer_.resize(TAMANHO_BUFFER);
    usados_ = 0;
    return true;
}

bool TArquivoPCSaida::Esvaziar() {
    if (usados_ > 0 && !sistema::EscreverTudo(fd_, buffer_.data(), usados_, erro_)) return false;
    usados_ = 0;
    return true;
}

// Gives all the free space, which may exceed n. With 1,048,000 of 1,048,576 bytes used, a request
// for 1,000 does not fit in the remaining 576, so the buffer is written out and the whole of it is
// returned.
std::span<uint8_t> TArquivoPCSaida::Reservar(size_t n) {
    if (fd_ == sistema::NENHUM || n > buffer_.size()) return {};
    if (buffer_.size() - usados_ < n && !Esvaziar()) return {};
    return std::span<uint8_t>(buffer_.data() + usados_, buffer_.size() - usados_);
}

bool TArquivoPCSaida::Confirmar(size_t n) {
    if (fd_ == sistema::NENHUM || n > buffer_.size() - usados_) return false;
    usados_ += n;
    // A full buffer is written at once, so a write error may already show here and not only in
    // Concluir.
    if (usados_ == buffer_.size()) return Esvaziar();
    return true;
}

bool TArquivoPCSaida::Concluir() {
    if (fd_ == sistema::NENHUM) return false;
    bool ok = Esvaziar() && sistema::DescarregarAntesDeRenomear(fd_, erro_);
    sistema::TDescritor fd = fd_;
    // Cleared before the close, so that Abandonar cannot close the same descriptor a second time.
    fd_ = sistema::NENHUM;
    std::string erroFechar;
    // Closing can fail too, and then the file is not put in place; its text is kept only when no
    // earlier error is there to report.
    if (!sistema::Fechar(fd, erroFechar) && ok) {
        erro_ = erroFechar;
        ok = false;
    }
    // The rename comes after the close because Windows refuses to rename a file that is open
    // without sharing.
    ok = ok && PorNoLugar();
    if (ok) temporario_.clear();
    else Abandonar();
    return ok;
}

// The old file steps aside, the new one takes its name, then the old one goes. Until the new
// one holds the name, every failure brings the old one back under it.
bool TArquivoPCSaida::PorNoLugar() {
    if (!sistema::Existe(destino_)) return Renomear(temporario_, destino_, true, erro_);
    std::string velho;
    bool afastado = false;
    for (int i = 0; i < TENTATIVAS_NOME && !afastado; ++i) {
        velho = destino_ + ".~tessarine-velho" + std::to_string(i);
        if (sistema::Existe(velho)) continue;
        // Asks not to replace, so a file that took this name since the check is kept and the next
        // number is tried.
        if (!Renomear(destino_, velho, false, erro_)) {
            if (sistema::Existe(velho)) continue; // taken meanwhile
            return false;
        }
        afastado = true;
    }
    if (!afastado) {
        erro_ = "não há um nome livre ao lado de " + destino_ + " para guardar o arquivo anterior";
        return false;
    }
    if (!Renomear(temporario_, destino_, true, erro_)) {
        std::string erroVolta;
        // Again without replacing: if another file has taken the name meanwhile, the old one stays
        // under its side name and the error text says where.
        if (!Renomear(velho, destino_, false, erroVolta))
            erro_ += "; o arquivo anterior ficou guardado em " + velho;
        return false;
    }
    // The new file is in place: an old copy that cannot be removed is no loss.
    Removedor().Remover(velho);
    return true;
}

// Can be called in any state and more than once. The close comes first, since Windows does not
// delete a file still held open without sharing.
void TArquivoPCSaida::Abandonar() {
    if (fd_ != sistema::NENHUM) {
        std::string ignorado;
        sistema::Fechar(fd_, ignorado);
        fd_ = sistema::NENHUM;
    }
    if (!temporario_.empty()) {
        sistema::Remover(temporario_);
        temporario_.clear();
    }
}

// ---------------------------------------------------------------------------------------------
TArquivoPCEntrada::~TArquivoPCEntrada() { Fechar(); }

bool TArquivoPCEntrada::Abrir(const std::string& caminho) {
    Fechar();
    fd_ = sistema::AbrirParaLer(caminho, tamanho_, erro_);
    if (fd_ == sistema::NENHUM) return false;
    buffer_.resize(TAMANHO_BUFFER);
    // Drops whatever an earlier file left unread in the buffer.
    inicio_ = fim_ = 0;
    acabou_ = false;
    return true;
}

// Reads only when all buffered bytes have been taken. A failed read leaves the positions equal, so
// the next call tries again; success with the positions still equal means the end of the file.
bool TArquivoPCEntrada::Encher() {
    while (inicio_ == fim_ && !acabou_) {
        int64_t r = sistema::LerAlgum(fd_, buffer_.data(), buffer_.size(), erro_);
        if (r < 0) return false;
        if (r == 0) acabou_ = true;
        inicio_ = 0;
        fim_ = static_cast<size_t>(r);
    }
    return true;
}

int64_t TArquivoPCEntrada::Ler(uint8_t* destino, size_t n) {
    if (fd_ == sistema::NENHUM) return -1;
    size_t dado = 0;
    while (dado < n) {
        // A failure gives -1 even when earlier pieces were already copied; those bytes count as
        // taken.
        if (!Encher()) return -1;
        if (inicio_ == fim_) break;
        size_t parte = std::min(n - dado, fim_ - inicio_);
        std::memcpy(destino + dado, buffer_.data() + inicio_, parte);
        inicio_ += parte;
        dado += parte;
    }
    return static_cast<int64_t>(dado);
}

std::span<const uint8_t> TArquivoPCEntrada::Trecho(size_t n) {
    // A part-used buffer is not refilled: with 100 bytes left, a request for 200 gives an empty
    // view, and Ler then copies the 100 and reads on.
    if (fd_ == sistema::NENHUM || (inicio_ == fim_ && !Encher()) || fim_ - inicio_ < n) return {};
    std::span<const uint8_t> r(buffer_.data() + inicio_, n);
    inicio_ += n;
    return r;
}

size_t TArquivoPCEntrada::Disponivel() {
    if (fd_ == sistema::NENHUM || (inicio_ == fim_ && !Encher())) return 0;
    return fim_ - inicio_;
}

// The buffer positions keep their old values; the readers test fd_ first, so they are not used
// until Abrir resets them.
void TArquivoPCEntrada::Fechar() {
    if (fd_ != sistema::NENHUM) {
        std::string ignorado;
        sistema::Fechar(fd_, ignorado);
    }
    fd_ = sistema::NENHUM;
}

} // namespace tessarine
