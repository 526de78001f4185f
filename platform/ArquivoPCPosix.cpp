// PC files on POSIX systems.
#ifndef _WIN32

#include "ArquivoPCSistema.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarine::sistema {

namespace {
std::string Texto(int codigo) { return std::strerror(codigo); }

// What a file that only regular files may be is, when it is something else.
const char* NaoComum(mode_t modo) {
    if (S_ISDIR(modo)) return "é uma pasta, não um arquivo comum";
    if (S_ISFIFO(modo)) return "é um FIFO, não um arquivo comum";
    if (S_ISSOCK(modo)) return "é um socket, não um arquivo comum";
    if (S_ISCHR(modo) || S_ISBLK(modo)) return "é um dispositivo, não um arquivo comum";
    return "não é um arquivo comum";
}
int Fd(TDescritor d) { return static_cast<int>(d); }
} // namespace

TAlvo ExaminarDestino(const std::string& caminho, std::string& destino, std::string& erro) {
    destino = caminho;
    struct stat st {};
    if (::lstat(caminho.c_str(), &st) != 0) return TAlvo::Nada;
    // A link is followed: the file it names is the one replaced.
    if (S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(caminho.c_str(), nullptr)) {
            destino = real;
            std::free(real);
        }
    }
    if (::stat(destino.c_str(), &st) != 0) return TAlvo::Nada;
    if (S_ISDIR(st.st_mode)) {
        erro = Texto(EISDIR);
        return TAlvo::Recusado;
    }
    if (!S_ISREG(st.st_mode)) {
        erro = "não é um arquivo comum";
        return TAlvo::Recusado;
    }
    // Replacing it needs what overwriting it in place would need.
    if (::access(destino.c_str(), W_OK) != 0) {
        erro = Texto(errno);
        return TAlvo::Recusado;
    }
    return TAlvo::Arquivo;
}

TDescritor CriarNovo(const std::string& caminho, bool& existia, std::string& erro) {
    int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    existia = fd < 0 && errno == EEXIST;
    if (fd < 0) erro = Texto(errno);
    return fd < 0 ? NENHUM : fd;
}

bool EscreverTudo(TDescritor d, const uint8_t* dados, size_t n, std::string& erro) {
    size_t feito = 0;
    while (feito < n) {
        ssize_t r = ::write(Fd(d), dados + feito, n - feito);
        if (r < 0) {
            if (errno == EINTR) continue;
            erro = Texto(errno);
            return false;
        }
        if (r == 0) {
            erro = Texto(ENOSPC);
            return false;
        }
        feito += static_cast<size_t>(r);
    }
    return true;
}

// The rename alone orders nothing here; the data reach the disk in the system's own time.
bool DescarregarAntesDeRenomear(TDescritor, std::string&) { return true; }

bool Fechar(TDescritor d, std::string& erro) {
    if (::close(Fd(d)) != 0) {
        erro = Texto(errno);
        return false;
    }
    return true;
}

bool Renomear(const std::string& de, const std::string& para, bool substituir, std::string& erro) {
    if (!substituir) {
        if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return true;
        // A file system without the flag: the caller has seen the name free a moment ago.
        if (errno != EINVAL && errno != ENOSYS) {
            erro = Texto(errno);
            return false;
        }
        if (Existe(para)) {
            erro = Texto(EEXIST);
            return false;
        }
    }
    if (::rename(de.c_str(), para.c_str()) != 0) {
        erro = Texto(errno);
        return false;
    }
    return true;
}

bool Remover(const std::string& caminho) { return ::unlink(caminho.c_str()) == 0; }

bool Existe(const std::string& caminho) {
    struct stat st {};
    return ::lstat(caminho.c_str(), &st) == 0;
}

TDescritor AbrirParaLer(const std::string& caminho, int64_t& tamanho, std::string& erro) {
    // Without blocking: opening a FIFO would otherwise wait for a writer that may never come.
    int fd = ::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int codigo = errno;
        // A socket cannot be opened at all.
        struct stat st {};
        erro = codigo == ENXIO && ::stat(caminho.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? NaoComum(st.st_mode)
                                                                                          : Texto(codigo);
        return NENHUM;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        erro = Texto(errno);
        ::close(fd);
        return NENHUM;
    }
    if (!S_ISREG(st.st_mode)) {
        erro = NaoComum(st.st_mode);
        ::close(fd);
        return NENHUM;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    tamanho = static_cast<int64_t>(st.st_size);
    return fd;
}

int64_t LerAlgum(TDescritor d, uint8_t* destino, size_t n, std::string& erro) {
    for (;;) {
        ssize_t r = ::read(Fd(d), destino, n);
        if (r >= 0) return r;
        if (errno != EINTR) {
            erro = Texto(errno);
            return -1;
        }
    }
}

} // namespace tessarine::sistema

#endif
