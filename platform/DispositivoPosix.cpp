// Raw drives and image files on Linux: exclusive opening, loop devices held with the file behind
// them, and udisks2 for a drive the user has no right to.
#ifndef _WIN32

#include "DispositivoSistema.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "CosturasTeste.h"
#include "UDisks.h"

namespace tessarine::sistema {

const char* const PREFIXO_DISPOSITIVO = "/dev/";

std::string CaminhoDoDrive(int d) { return std::string("/dev/sd") + static_cast<char>('a' + d); }

namespace {
// A drive the user has no right to: udisks2 opens it, exclusively, once polkit agrees. One that
// is busy (mounted, held by another program) stays refused, without a password asked in vain.
bool SoPeloUDisks(const std::string& caminho) {
    return EhCaminhoDispositivo(caminho) && ::access(caminho.c_str(), R_OK | W_OK) != 0;
}

// A loop device and the file behind it are one disk: whoever opens one of them also holds the
// other, so that a second opener is refused whichever of the two it names.
constexpr unsigned MAIOR_LOOP = 7;

void FecharTodos(std::vector<int>& fds) {
    for (int fd : fds) ::close(fd);
    fds.clear();
}

// One line of a sysfs file, without its line end; empty when it cannot be read.
std::string LerLinhaSys(const std::string& caminho) {
    int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return {};
    std::string s(buf, static_cast<size_t>(n));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// The backing file's path as the loop device records it; the kernel marks a removed one.
std::string ArquivoDoLoop(const std::string& pastaSys) {
    std::string s = LerLinhaSys(pastaSys + "/loop/backing_file");
    const std::string removido = " (deleted)";
    if (s.size() > removido.size() && s.compare(s.size() - removido.size(), removido.size(), removido) == 0)
        s.resize(s.size() - removido.size());
    return s;
}

// Whether the open loop device is backed by the file of that device and inode.
bool LoopDoArquivo(int fdLoop, dev_t dev, ino_t ino) {
    loop_info64 info{};
    if (::ioctl(fdLoop, LOOP_GET_STATUS64, &info) != 0) return false;
    // lo_device holds the kernel's 32-bit encoding of the device number.
    const uint64_t d = info.lo_device;
    const unsigned maior = static_cast<unsigned>((d & 0xfff00) >> 8);
    const unsigned menor = static_cast<unsigned>((d & 0xff) | ((d >> 12) & 0xfff00));
    return info.lo_inode == ino && ::makedev(maior, menor) == dev;
}

// An image file: takes every loop device it backs exclusively, into `presos`.
bool PrenderLoopsDaImagem(const struct stat& imagem, std::vector<int>& presos, std::string& erro) {
    DIR* dir = ::opendir("/sys/block");
    if (!dir) return true;
    bool ok = true;
    while (dirent* e = ::readdir(dir)) {
        const std::string nome = e->d_name;
        if (nome.compare(0, 4, "loop") != 0) continue;
        const std::string arquivo = ArquivoDoLoop("/sys/block/" + nome);
        if (arquivo.empty()) continue; // not bound to a file
        struct stat st{};
        const bool caminhoConfere =
            ::stat(arquivo.c_str(), &st) == 0 && st.st_dev == imagem.st_dev && st.st_ino == imagem.st_ino;
        const std::string dispositivo = "/dev/" + nome;
        // The recorded path may name another file by now: the device's own status decides.
        int fd = ::open(dispositivo.c_str(), O_RDONLY | O_CLOEXEC);
        const bool confere = fd >= 0 ? LoopDoArquivo(fd, imagem.st_dev, imagem.st_ino) : caminhoConfere;
        if (fd >= 0) ::close(fd);
        if (!confere) continue;
        fd = ::open(dispositivo.c_str(), O_RDONLY | O_CLOEXEC | O_EXCL);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENXIO) continue;
            erro = "a imagem é o disco do dispositivo " + dispositivo + ", que " +
                   (errno == EBUSY ? std::string("está em uso") : "não pôde ser reservado: " + std::string(std::strerror(errno)));
            ok = false;
            break;
        }
        presos.push_back(fd);
    }
    ::closedir(dir);
    if (!ok) FecharTodos(presos);
    return ok;
}

// A loop device: locks the file behind it as an opened image is locked, into `presos`. A file
// that cannot be reached is left: an opener of the image takes this device, and is refused.
bool PrenderImagemDoLoop(int fd, const struct stat& st, std::vector<int>& presos, std::string& erro) {
    if (::major(st.st_rdev) != MAIOR_LOOP) return true;
    const std::string pastaSys =
        "/sys/dev/block/" + std::to_string(::major(st.st_rdev)) + ":" + std::to_string(::minor(st.st_rdev));
    const std::string arquivo = ArquivoDoLoop(pastaSys);
    if (arquivo.empty()) return true;
    int fdArq = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fdArq < 0) return true;
    struct stat sa{};
    if (::fstat(fdArq, &sa) != 0 || !S_ISREG(sa.st_mode) || !LoopDoArquivo(fd, sa.st_dev, sa.st_ino)) {
        ::close(fdArq);
        return true;
    }
    if (::flock(fdArq, LOCK_EX | LOCK_NB) != 0) {
        erro = errno == EWOULDBLOCK ? "a imagem por trás do dispositivo (" + arquivo + ") está aberta por outro programa"
                                    : std::string(std::strerror(errno));
        ::close(fdArq);
        return false;
    }
    presos.push_back(fdArq);
    return true;
}

class TDispositivoPosix final : public TDispositivo {
public:
    TDispositivoPosix(int fd, int64_t tamanho, std::vector<int> presos)
        : fd_(fd), tamanho_(tamanho), presos_(std::move(presos)) {}
    ~TDispositivoPosix() override {
        ::close(fd_);
        FecharTodos(presos_);
    }

    int64_t LerEm(int64_t pos, std::span<uint8_t> buf) override {
        size_t feitos = 0;
        while (feitos < buf.size()) {
            ssize_t r = ::pread(fd_, buf.data() + feitos, buf.size() - feitos, pos + static_cast<int64_t>(feitos));
            if (r < 0) {
                if (errno == EINTR) continue;
                erro_ = std::strerror(errno);
                return feitos > 0 ? static_cast<int64_t>(feitos) : -1;
            }
            if (r == 0) break;
            feitos += static_cast<size_t>(r);
        }
        return static_cast<int64_t>(feitos);
    }

    int64_t EscreverEm(int64_t pos, std::span<const uint8_t> buf) override {
        int64_t n = static_cast<int64_t>(buf.size());
        // An image never grows: what lies past its end is refused.
        if (pos < 0 || pos >= tamanho_) {
            erro_ = "posição além do fim do disco";
            return -1;
        }
        if (pos + n > tamanho_) n = tamanho_ - pos;
        int64_t feitos = 0;
        while (feitos < n) {
            ssize_t r = ::pwrite(fd_, buf.data() + feitos, static_cast<size_t>(n - feitos), pos + feitos);
            if (r < 0) {
                if (errno == EINTR) continue;
                erro_ = std::strerror(errno);
                return feitos > 0 ? feitos : -1;
            }
            feitos += r;
        }
        if (feitos < static_cast<int64_t>(buf.size())) erro_ = "escrita além do fim do disco";
        return feitos;
    }

    int64_t TamanhoBytes() override { return tamanho_; }

    bool Descarregar() override {
        if (::fsync(fd_) != 0) {
            // A device or file system that cannot sync has nothing more to push.
            if (errno == EINVAL || errno == EROFS) return true;
            erro_ = std::strerror(errno);
            return false;
        }
        return true;
    }

    std::string UltimoErro() const override { return erro_; }

private:
    int fd_;
    int64_t tamanho_;
    std::vector<int> presos_; // the other face of this disk, held while it is open
    std::string erro_;
};
} // namespace

std::unique_ptr<TDispositivo> AbrirDispositivo(const std::string& caminho, std::string& erro, bool porUDisks) {
    const bool inspecao = CosturasTeste().Inspecao;
    // A drive is opened exclusively: refused while the system has it mounted or another
    // program holds it so.
    struct stat antes{};
    bool blocos = ::stat(caminho.c_str(), &antes) == 0 && S_ISBLK(antes.st_mode);
    int fd = ::open(caminho.c_str(), O_RDWR | O_CLOEXEC | (blocos && !inspecao ? O_EXCL : 0));
    if (fd < 0) {
        erro = std::strerror(errno);
        if (!porUDisks || !SoPeloUDisks(caminho) || (fd = AbrirPorUDisks(caminho, !inspecao, erro)) < 0)
            return nullptr;
        blocos = true;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        erro = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    int64_t tamanho = 0;
    std::vector<int> presos;
    if (S_ISBLK(st.st_mode) && blocos) {
        if (!inspecao && !PrenderImagemDoLoop(fd, st, presos, erro)) {
            ::close(fd);
            return nullptr;
        }
        uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) tamanho = static_cast<int64_t>(bytes);
    } else if (S_ISREG(st.st_mode)) {
        // One opener at a time: another copy of the program holds the lock while it has the
        // image open.
        if (!inspecao && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            erro = errno == EWOULDBLOCK ? "a imagem está aberta por outro programa" : std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        if (!inspecao && !PrenderLoopsDaImagem(st, presos, erro)) {
            ::close(fd);
            return nullptr;
        }
        tamanho = st.st_size;
    } else {
        erro = "não é um disco nem um arquivo de imagem";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<TDispositivoPosix>(fd, tamanho, std::move(presos));
}

bool SondarPorServico(const std::string& caminho, int64_t& tamanho) {
    return SoPeloUDisks(caminho) && TamanhoPorUDisks(caminho, tamanho);
}

} // namespace tessarine::sistema

#endif
