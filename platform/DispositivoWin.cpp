// Raw drives and image files on Windows.
#ifdef _WIN32

#include "DispositivoSistema.h"

#include <algorithm>

#include <windows.h>
#include <winioctl.h>

#include "CosturasTeste.h"
#include "TextoWin.h"

namespace tessarine::sistema {

// Exactly the four characters \\.\ ; \\?\ names a file.
const char* const PREFIXO_DISPOSITIVO = "\\\\.\\";

std::string CaminhoDoDrive(int d) { return "\\\\.\\PhysicalDrive" + std::to_string(d); }

namespace {

// Owns the handle from construction until the destructor closes it. Each transfer carries its own
// position, so nothing depends on where the previous one ended.
class TDispositivoWin final : public TDispositivo {
public:
    TDispositivoWin(HANDLE h, int64_t tamanho, bool disco) : h_(h), tamanho_(tamanho), disco_(disco) {}
    ~TDispositivoWin() override { CloseHandle(h_); }

    int64_t LerEm(int64_t pos, std::span<uint8_t> buf) override {
        size_t feitos = 0;
        // Bytes already read survive a later failure: the short count is returned with erro_ set,
        // and -1 means that nothing was read. The end of the data, seen as ERROR_HANDLE_EOF or as
        // zero bytes, ends the loop without an error.
        while (feitos < buf.size()) {
            DWORD lidos = 0;
            OVERLAPPED ov = Em(pos + static_cast<int64_t>(feitos));
            DWORD pedaco = static_cast<DWORD>(std::min<size_t>(buf.size() - feitos, kMaiorPedaco));
            if (!ReadFile(h_, buf.data() + feitos, pedaco, &lidos, &ov)) {
                DWORD codigo = GetLastError();
                if (codigo == ERROR_HANDLE_EOF) break;
                erro_ = TextoErroWin(codigo);
                return feitos > 0 ? static_cast<int64_t>(feitos) : -1;
            }
            if (lidos == 0) break;
            feitos += lidos;
        }
        return static_cast<int64_t>(feitos);
    }

    int64_t EscreverEm(int64_t pos, std::span<const uint8_t> buf) override {
        int64_t n = static_cast<int64_t>(buf.size());
        // An image never grows: what lies past its end is refused.
        if (pos < 0 || (!disco_ && pos >= tamanho_)) {
            erro_ = "posição além do fim do disco";
            return -1;
        }
        // In a 1000-byte image, 200 bytes at 900 are cut to 100: the call returns 100 and erro_
        // says why. A drive is not cut here, so the system decides what fits on it.
        if (!disco_ && pos + n > tamanho_) n = tamanho_ - pos;
        int64_t feitos = 0;
        while (feitos < n) {
            DWORD escritos = 0;
            OVERLAPPED ov = Em(pos + feitos);
            DWORD pedaco = static_cast<DWORD>(std::min<int64_t>(n - feitos, kMaiorPedaco));
            if (!WriteFile(h_, buf.data() + feitos, pedaco, &escritos, &ov)) {
                erro_ = TextoErroWin(GetLastError());
                return feitos > 0 ? feitos : -1;
            }
            // A write that took nothing set no error code: the last one would be a stale text.
            if (escritos == 0) {
                erro_ = "o dispositivo não aceitou a escrita";
                return feitos > 0 ? feitos : -1;
            }
            feitos += escritos;
        }
        if (feitos < static_cast<int64_t>(buf.size())) erro_ = "escrita além do fim do disco";
        return feitos;
    }

    int64_t TamanhoBytes() override { return tamanho_; }

    bool Descarregar() override {
        if (!FlushFileBuffers(h_)) {
            erro_ = TextoErroWin(GetLastError());
            return false;
        }
        return true;
    }

    std::string UltimoErro() const override { return erro_; }

private:
    // ReadFile and WriteFile take a 32-bit count, so a 2.5 GiB buffer goes in pieces of 1, 1 and
    // 0.5 GiB. A power of two this large is a multiple of the sector size, so splitting keeps an
    // aligned drive transfer aligned.
    static constexpr size_t kMaiorPedaco = size_t{1} << 30;
    // Splits the position into halves: 0x180000000 gives Offset 0x80000000 and OffsetHigh 1. The
    // handle is opened without FILE_FLAG_OVERLAPPED, so calls finish before they return and the
    // structure can be a local.
    static OVERLAPPED Em(int64_t pos) {
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(static_cast<uint64_t>(pos));
        ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos) >> 32);
        return ov;
    }
    HANDLE h_;
    int64_t tamanho_;
    bool disco_;
    // A success does not clear it, so it has meaning only right after a failure or a short count.
    std::string erro_;
};

// A drive's size: its geometry's product, else its length; a file standing for a drive (the
// test seam) has its own length. Never a value from a record the system did not fill.
int64_t TamanhoDoDrive(HANDLE h) {
    DISK_GEOMETRY g{};
    DWORD ret = 0;
    if (DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &ret, nullptr) &&
        ret >= sizeof g) {
        // The first factor is widened to 64 bits so that the product does not overflow. It counts
        // whole cylinders only: 121601 x 255 x 63 x 512 gives 1000202273280 bytes, and a partial
        // cylinder at the end is left out.
        return static_cast<int64_t>(static_cast<uint64_t>(g.Cylinders.QuadPart) *
                                    static_cast<uint32_t>(g.TracksPerCylinder) *
                                    static_cast<uint32_t>(g.SectorsPerTrack) *
                                    static_cast<uint32_t>(g.BytesPerSector));
    }
    GET_LENGTH_INFORMATION comprimento{};
    if (DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &comprimento, sizeof comprimento, &ret,
                        nullptr) &&
        ret >= sizeof comprimento)
        return comprimento.Length.QuadPart;
    LARGE_INTEGER t{};
    // When no query answers, the size is 0 and the drive still opens.
    return GetFileSizeEx(h, &t) ? t.QuadPart : 0;
}

} // namespace

std::unique_ptr<TDispositivo> AbrirDispositivo(const std::string& caminho, std::string& erro, bool) {
    const TCosturasTeste& costuras = CosturasTeste();
    std::wstring largo;
    if (!Utf8ParaUtf16(caminho, largo)) {
        erro = TextoErroWin(ERROR_NO_UNICODE_TRANSLATION);
        return nullptr;
    }
    // Others may read, nobody else may write: a second writer (another copy of the program
    // among them) is refused with a sharing violation.
    const DWORD acesso = costuras.Inspecao ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Windows checks sharing both ways: an inspecting handle must itself allow writers, or it
    // could not open beside a program that is already writing.
    const DWORD partilha = costuras.Inspecao || costuras.EscritaPartilhada ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    HANDLE h = CreateFileW(largo.c_str(), acesso, partilha, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        erro = TextoErroWin(GetLastError());
        return nullptr;
    }
    bool disco = EhCaminhoDispositivo(caminho);
    int64_t tamanho = 0;
    if (disco) {
        tamanho = TamanhoDoDrive(h);
    } else {
        LARGE_INTEGER t{};
        if (!GetFileSizeEx(h, &t)) {
            erro = TextoErroWin(GetLastError());
            // No TDispositivoWin owns the handle yet, so this exit must close it.
            CloseHandle(h);
            return nullptr;
        }
        tamanho = t.QuadPart;
    }
    return std::make_unique<TDispositivoWin>(h, tamanho, disco);
}


// No disk service is consulted on Windows; tamanho is left as it was.
bool SondarPorServico(const std::string&, int64_t&) { return false; }

} // namespace tessarine::sistema

#endif
