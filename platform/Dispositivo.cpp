/*
 * Opens a drive or an image file and reads and writes it at absolute byte positions, with one
 * implementation for Windows and one for Linux. AbrirDispositivo gets the system handle, gives it
 * to a device object that closes it on destruction, and passes that object through gEmbrulho when
 * one is set. Failed transfers return -1 and leave a text for UltimoErro. The two globals affect
 * later calls only, so they must be set before the paths are built and the devices opened.
 */
#include "Dispositivo.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessarine {

namespace {
std::string gPastaDrivesTeste;
TEmbrulhoDispositivo gEmbrulho;

bool ComecaCom(const std::string& s, const std::string& prefixo) {
    return s.size() >= prefixo.size() && s.compare(0, prefixo.size(), prefixo) == 0;
}
} // namespace

void DefinirPastaDrivesTeste(const std::string& pasta) { gPastaDrivesTeste = pasta; }
void DefinirEmbrulhoDispositivo(TEmbrulhoDispositivo embrulho) { gEmbrulho = std::move(embrulho); }

std::string CaminhoDrive(int d) {
    if (!gPastaDrivesTeste.empty())
        return gPastaDrivesTeste + "/PhysicalDrive" + std::to_string(d);
#ifdef _WIN32
    return "\\\\.\\PhysicalDrive" + std::to_string(d);
#else
    // Drive 0 is /dev/sda and drive 9 is /dev/sdj.
    return std::string("/dev/sd") + static_cast<char>('a' + d);
#endif
}

bool EhCaminhoDispositivo(const std::string& caminho) {
    // Files in the test folder count as drives, so THDD::Abrir treats them as disks, not images.
    if (!gPastaDrivesTeste.empty() && ComecaCom(caminho, gPastaDrivesTeste + "/PhysicalDrive"))
        return true;
#ifdef _WIN32
    // Exactly the four characters \\.\ ; \\?\ names a file.
    return ComecaCom(caminho, "\\\\.\\");
#else
    return ComecaCom(caminho, "/dev/");
#endif
}

#ifdef _WIN32

namespace {
std::string TextoErroWin(DWORD codigo) {
    char buf[512] = {};
    // System messages may hold insert marks such as %1; without the ignore flag they would call
    // for arguments that aren't passed. If the call fails, the zeroed buffer gives an empty text.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, codigo, 0, buf,
                   sizeof buf, nullptr);
    return buf;
}

class TDispositivoWin final : public TDispositivo {
public:
    // Takes ownership of h. The disco flag decides where the size comes from and whether writes
    // are clipped to it.
    TDispositivoWin(HANDLE h, bool disco) : h_(h), disco_(disco) {}
    ~TDispositivoWin() override { CloseHandle(h_); }
    int64_t LerEm(int64_t pos, std::span<uint8_t> buf) override {
        // ReadFile starts at the handle's file pointer, so it is set before each transfer and no
        // call depends on where the last one ended.
        if (!Mover(pos)) return -1;
        DWORD lidos = 0;
        if (!ReadFile(h_, buf.data(), static_cast<DWORD>(buf.size()), &lidos, nullptr)) {
            erro_ = TextoErroWin(GetLastError());
            return -1;
        }
        return lidos;
    }
    int64_t EscreverEm(int64_t pos, std::span<const uint8_t> buf) override {
        int64_t n = static_cast<int64_t>(buf.size());
        if (!disco_) {
            int64_t fim = TamanhoBytes();
            if (pos >= fim) { erro_ = "escrita além do fim da imagem"; return -1; }
            // Keeps the image from growing: 200 bytes at 900 in a 1000-byte image write only 100.
            // THDD takes the short count as a failure.
            if (pos + n > fim) n = fim - pos;
        }
        if (!Mover(pos)) return -1;
        DWORD escritos = 0;
        if (!WriteFile(h_, buf.data(), static_cast<DWORD>(n), &escritos, nullptr)) {
            erro_ = TextoErroWin(GetLastError());
            return -1;
        }
        return escritos;
    }
    int64_t TamanhoBytes() override {
        if (disco_) {
            DISK_GEOMETRY g{};
            DWORD ret = 0;
            if (!DeviceIoControl(h_, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &ret, nullptr))
                return 0;
            // The first factor is 64-bit, which makes the whole product 64-bit; 32 bits would wrap
            // at 4 GiB. For example, 60801 cylinders × 255 × 63 × 512 gives 500105249280 bytes.
            return static_cast<int64_t>(static_cast<uint64_t>(g.Cylinders.QuadPart) *
                                        static_cast<uint32_t>(g.TracksPerCylinder) *
                                        static_cast<uint32_t>(g.SectorsPerTrack) *
                                        static_cast<uint32_t>(g.BytesPerSector));
        }
        LARGE_INTEGER t{};
        return GetFileSizeEx(h_, &t) ? t.QuadPart : 0;
    }
    bool Descarregar() override {
        if (!FlushFileBuffers(h_)) { erro_ = TextoErroWin(GetLastError()); return false; }
        return true;
    }
    std::string UltimoErro() const override { return erro_; }

private:
    bool Mover(int64_t pos) {
        LARGE_INTEGER p; p.QuadPart = pos;
        if (!SetFilePointerEx(h_, p, nullptr, FILE_BEGIN)) { erro_ = TextoErroWin(GetLastError()); return false; }
        return true;
    }
    HANDLE h_;
    bool disco_;
    std::string erro_;
};
} // namespace

std::unique_ptr<TDispositivo> AbrirDispositivo(const std::string& caminho, std::string& erro) {
    // Other programs may read the drive or image while it is open here, but not open it for
    // writing. A missing file is an error, never created.
    HANDLE h = CreateFileA(caminho.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        erro = TextoErroWin(GetLastError());
        return nullptr;
    }
    std::unique_ptr<TDispositivo> d = std::make_unique<TDispositivoWin>(h, EhCaminhoDispositivo(caminho));
    if (gEmbrulho) d = gEmbrulho(std::move(d));
    return d;
}

#else

namespace {
class TDispositivoPosix final : public TDispositivo {
public:
    // Takes ownership of fd. The size is fixed at opening and bounds every write.
    TDispositivoPosix(int fd, int64_t tamanho) : fd_(fd), tamanho_(tamanho) {}
    ~TDispositivoPosix() override { ::close(fd_); }

    int64_t LerEm(int64_t pos, std::span<uint8_t> buf) override {
        size_t feitos = 0;
        // pread may return less than asked, so the loop goes on until the buffer is full or the
        // end is reached. An interrupted call is repeated.
        while (feitos < buf.size()) {
            ssize_t r = ::pread(fd_, buf.data() + feitos, buf.size() - feitos, pos + static_cast<int64_t>(feitos));
            if (r < 0) {
                if (errno == EINTR) continue;
                erro_ = std::strerror(errno);
                // Bytes already read are reported as a short count; the error becomes -1 only when
                // nothing was read.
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
        // With 1000 bytes in all, 200 bytes at 900 are cut to 100, and the short count tells the
        // caller.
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
        // The count is still returned, but UltimoErro can now explain why it is short.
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
    std::string erro_;
};
} // namespace

std::unique_ptr<TDispositivo> AbrirDispositivo(const std::string& caminho, std::string& erro) {
    // O_CLOEXEC keeps child programs from inheriting the open disk.
    int fd = ::open(caminho.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        erro = std::strerror(errno);
        return nullptr;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        // The text is taken before close, which may change errno.
        erro = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    int64_t tamanho = 0;
    bool blocos = S_ISBLK(st.st_mode);
    // For a block device st_size doesn't give the capacity, so the kernel is asked. If that fails
    // the size stays 0, and EscreverEm refuses every write.
    if (blocos) {
        uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) tamanho = static_cast<int64_t>(bytes);
    } else if (S_ISREG(st.st_mode)) {
        tamanho = st.st_size;
    } else {
        erro = "não é um disco nem um arquivo de imagem";
        ::close(fd);
        return nullptr;
    }
    // From here the object closes fd; the early returns above had to do so themselves.
    std::unique_ptr<TDispositivo> d = std::make_unique<TDispositivoPosix>(fd, tamanho);
    if (gEmbrulho) d = gEmbrulho(std::move(d));
    return d;
}

#endif

} // namespace tessarine
