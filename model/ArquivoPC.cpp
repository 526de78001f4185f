/*
 * Buffers PC file traffic in 1 MiB pieces in both directions. On the way out, Criar opens a
 * temporary file beside the target, Escrever or the pair Reservar and Confirmar fill the buffer,
 * Esvaziar writes it whenever it is full, and Concluir renames the result into place. Any other
 * ending goes through Abandonar, which the destructor also calls. On the way in, Ler takes bytes
 * from a buffer that Encher refills once it is used up. Failures leave the system's text in erro_.
 */
#include "ArquivoPC.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine {

namespace {

// Large enough that a copy moves at the speed of the medium.
constexpr size_t TAMANHO_BUFFER = size_t{1} << 20;

std::string ErroDoSistema(int codigo) { return std::strerror(codigo); }

} // namespace

TArquivoPCSaida::~TArquivoPCSaida() { Abandonar(); }

bool TArquivoPCSaida::Criar(const std::string& caminho) {
    destino_ = caminho;
    struct stat st {};
    // A path that does not exist skips all these checks and goes straight to creating the
    // temporary file.
    if (::lstat(caminho.c_str(), &st) == 0) {
        // A link is followed: the file it names is the one replaced.
        if (S_ISLNK(st.st_mode)) {
            // Without this, the final rename would replace the link itself and leave the file it
            // names untouched. realpath allocates the result, so it is freed here.
            if (char* real = ::realpath(caminho.c_str(), nullptr)) {
                destino_ = real;
                std::free(real);
            }
        }
        if (::stat(destino_.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                erro_ = ErroDoSistema(EISDIR);
                return false;
            }
            if (!S_ISREG(st.st_mode)) {
                erro_ = "não é um arquivo comum";
                return false;
            }
            // Replacing it needs what overwriting it in place would need.
            if (::access(destino_.c_str(), W_OK) != 0) {
                erro_ = ErroDoSistema(errno);
                return false;
            }
        }
    }
    for (int i = 0; i < 1000; ++i) {
        temporario_ = destino_ + ".~tessarine" + std::to_string(i);
        // O_EXCL makes open fail on a name already in use, so someone else's file is never
        // truncated; the next number is then tried, from "x.bin.~tessarine0" to
        // "x.bin.~tessarine999". Being in the target's folder lets rename replace it in one step.
        fd_ = ::open(temporario_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        if (errno != EEXIST) {
            erro_ = ErroDoSistema(errno);
            // The name must be forgotten, or Abandonar would unlink a file that this object did
            // not create.
            temporario_.clear();
            return false;
        }
    }
    if (fd_ < 0) {
        erro_ = ErroDoSistema(EEXIST);
        temporario_.clear();
        return false;
    }
    buffer_.resize(TAMANHO_BUFFER);
    usados_ = 0;
    return true;
}

bool TArquivoPCSaida::Esvaziar() {
    size_t feito = 0;
    while (feito < usados_) {
        // write may take only part of the bytes, so the loop goes on from `feito` until the whole
        // buffer is out.
        ssize_t r = ::write(fd_, buffer_.data() + feito, usados_ - feito);
        if (r < 0) {
            if (errno == EINTR) continue;
            erro_ = ErroDoSistema(errno);
            return false;
        }
        // Treated as a full disk, since trying again without progress could loop forever.
        if (r == 0) {
            erro_ = ErroDoSistema(ENOSPC);
            return false;
        }
        feito += static_cast<size_t>(r);
    }
    usados_ = 0;
    return true;
}

bool TArquivoPCSaida::Escrever(const uint8_t* dados, size_t n) {
    if (fd_ < 0) return false;
    while (n > 0) {
        // Fills what room is left and flushes at the brim: 1.5 MiB into an empty buffer writes 1
        // MiB and keeps 0.5 MiB for later.
        size_t parte = std::min(n, buffer_.size() - usados_);
        std::memcpy(buffer_.data() + usados_, dados, parte);
        usados_ += parte;
        dados += parte;
        n -= parte;
        if (usados_ == buffer_.size() && !Esvaziar()) return false;
    }
    return true;
}

std::span<uint8_t> TArquivoPCSaida::Reservar(size_t n) {
    if (fd_ < 0 || n > buffer_.size()) return {};
    // Flushes early when the free tail is too short for n. The span returned covers all the room
    // left, which may be more than n; an empty one means failure.
    if (buffer_.size() - usados_ < n && !Esvaziar()) return {};
    return std::span<uint8_t>(buffer_.data() + usados_, buffer_.size() - usados_);
}

bool TArquivoPCSaida::Confirmar(size_t n) {
    // Nothing may be written or reserved between Reservar and this call, because the bytes are
    // taken to lie at usados_.
    if (fd_ < 0 || n > buffer_.size() - usados_) return false;
    usados_ += n;
    if (usados_ == buffer_.size()) return Esvaziar();
    return true;
}

bool TArquivoPCSaida::Concluir() {
    if (fd_ < 0) return false;
    bool ok = Esvaziar();
    int fd = fd_;
    // Cleared before closing, so that Abandonar cannot close the same descriptor twice.
    fd_ = -1;
    // close can report a write error that came late, so it also decides whether the rename
    // happens. An earlier error text is kept.
    if (::close(fd) != 0 && ok) {
        erro_ = ErroDoSistema(errno);
        ok = false;
    }
    if (ok && ::rename(temporario_.c_str(), destino_.c_str()) != 0) {
        erro_ = ErroDoSistema(errno);
        ok = false;
    }
    // After the rename the temporary name is gone, and forgetting it keeps the destructor from
    // trying to unlink it.
    if (ok) temporario_.clear();
    else Abandonar();
    return ok;
}

void TArquivoPCSaida::Abandonar() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporario_.empty()) {
        ::unlink(temporario_.c_str());
        temporario_.clear();
    }
}

// ---------------------------------------------------------------------------------------------
TArquivoPCEntrada::~TArquivoPCEntrada() { Fechar(); }

bool TArquivoPCEntrada::Abrir(const std::string& caminho) {
    Fechar();
    fd_ = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        erro_ = ErroDoSistema(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        erro_ = ErroDoSistema(errno);
        Fechar();
        return false;
    }
    tamanho_ = static_cast<int64_t>(st.st_size);
    buffer_.resize(TAMANHO_BUFFER);
    inicio_ = fim_ = 0;
    acabou_ = false;
    return true;
}

bool TArquivoPCEntrada::Encher() {
    // Refills only when every buffered byte has been taken. Returning true with inicio_ still
    // equal to fim_ means the end of the file.
    while (inicio_ == fim_ && !acabou_) {
        ssize_t r = ::read(fd_, buffer_.data(), buffer_.size());
        if (r < 0) {
            if (errno == EINTR) continue;
            erro_ = ErroDoSistema(errno);
            return false;
        }
        if (r == 0) acabou_ = true;
        inicio_ = 0;
        fim_ = static_cast<size_t>(r);
    }
    return true;
}

int64_t TArquivoPCEntrada::Ler(uint8_t* destino, size_t n) {
    if (fd_ < 0) return -1;
    size_t dado = 0;
    while (dado < n) {
        // A read error gives -1 even if some bytes were already copied to `destino`.
        if (!Encher()) return -1;
        if (inicio_ == fim_) break;
        size_t parte = std::min(n - dado, fim_ - inicio_);
        std::memcpy(destino + dado, buffer_.data() + inicio_, parte);
        inicio_ += parte;
        dado += parte;
    }
    return static_cast<int64_t>(dado);
}

void TArquivoPCEntrada::Fechar() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace tessarine
