/*
 * Converts between the compact piece format and sparse disk images, in both directions.
 * EscreverImagem lays decoded input over a fresh zero-filled file, which gives the harnesses one
 * disk per input. LerPedacos followed by Codificar turns a finished image back into such input,
 * which is how seeds are made. Only the scratch folder outlives a call.
 */
#include "ImagemFuzz.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace tessarine::fuzz {

std::vector<TPedaco> Decodificar(const uint8_t* d, size_t n) {
    std::vector<TPedaco> r;
    size_t i = 0;
    // A tail shorter than the 6-byte piece header is ignored.
    while (i + 6 <= n) {
        uint32_t setor = static_cast<uint32_t>(d[i]) | (static_cast<uint32_t>(d[i + 1]) << 8) |
                         (static_cast<uint32_t>(d[i + 2]) << 16) | (static_cast<uint32_t>(d[i + 3]) << 24);
        size_t len = static_cast<size_t>(d[i + 4] | (d[i + 5] << 8));
        i += 6;
        // A length beyond the input is shortened to what is left, so any bytes decode without an
        // error.
        len = std::min(len, n - i);
        // The image has 2097152 sectors, so sector 2097153 wraps to byte 512. The result stays
        // below kTamanhoImagem, which keeps the room computed next positive.
        int64_t pos = (static_cast<int64_t>(setor) * 512) % kTamanhoImagem;
        len = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(len), kTamanhoImagem - pos));
        r.push_back({pos, std::vector<uint8_t>(d + i, d + i + len)});
        i += len;
    }
    return r;
}

std::vector<uint8_t> Codificar(const std::vector<TPedaco>& pedacos) {
    std::vector<uint8_t> r;
    for (const auto& p : pedacos) {
        // A piece's length field holds 16 bits; whole sectors keep the next piece aligned.
        for (size_t ini = 0; ini < p.Bytes.size(); ini += 0xFE00) {
            size_t len = std::min<size_t>(0xFE00, p.Bytes.size() - ini);
            // Pos must be a multiple of 512, as the division drops any remainder; LerPedacos
            // yields only such positions.
            uint32_t setor = static_cast<uint32_t>((p.Pos + static_cast<int64_t>(ini)) / 512);
            for (int k = 0; k < 4; ++k) r.push_back(static_cast<uint8_t>(setor >> (8 * k)));
            r.push_back(static_cast<uint8_t>(len));
            r.push_back(static_cast<uint8_t>(len >> 8));
            r.insert(r.end(), p.Bytes.begin() + static_cast<std::ptrdiff_t>(ini),
                     p.Bytes.begin() + static_cast<std::ptrdiff_t>(ini + len));
        }
    }
    return r;
}

bool EscreverImagem(const std::string& caminho, int64_t tamanho, const uint8_t* dados, size_t n) {
    int fd = ::open(caminho.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
    if (fd < 0) return false;
    // Truncating to nothing and then extending leaves a file of zeros, so no bytes of an earlier
    // input survive under the same path.
    bool ok = ::ftruncate(fd, tamanho) == 0;
    for (const auto& p : Decodificar(dados, n)) {
        if (!ok || p.Pos >= tamanho) break;
        size_t len = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(p.Bytes.size()), tamanho - p.Pos));
        ok = ::pwrite(fd, p.Bytes.data(), len, p.Pos) == static_cast<ssize_t>(len);
    }
    ::close(fd);
    return ok;
}

std::vector<TPedaco> LerPedacos(const std::string& caminho) {
    std::vector<TPedaco> r;
    int fd = ::open(caminho.c_str(), O_RDONLY);
    if (fd < 0) return r;
    std::vector<uint8_t> setor(512);
    // Only the regions that hold data; holes read as zero anyway.
    int64_t pos = 0;
    while (pos < kTamanhoImagem) {
        off_t dado = ::lseek(fd, pos, SEEK_DATA);
        // SEEK_DATA fails when no data follows pos, which is the normal end of the walk.
        if (dado < 0 || dado >= kTamanhoImagem) break;
        off_t buraco = ::lseek(fd, dado, SEEK_HOLE);
        if (buraco < 0) buraco = kTamanhoImagem;
        for (pos = dado / 512 * 512; pos < std::min<int64_t>(buraco, kTamanhoImagem); pos += 512) {
            if (::pread(fd, setor.data(), 512, pos) != 512) break;
            if (std::all_of(setor.begin(), setor.end(), [](uint8_t b) { return b == 0; })) continue;
            // Adjacent non-zero sectors grow one piece and a zero sector splits it: sectors 4, 5
            // and 7 give 1024 bytes at 2048 and 512 bytes at 3584.
            if (!r.empty() && r.back().Pos + static_cast<int64_t>(r.back().Bytes.size()) == pos)
                r.back().Bytes.insert(r.back().Bytes.end(), setor.begin(), setor.end());
            else
                r.push_back({pos, setor});
        }
        // Also moves past the region after a failed or short read, so the outer loop cannot repeat
        // it.
        pos = std::max<int64_t>(pos, buraco);
    }
    ::close(fd);
    return r;
}

namespace {
struct TRascunho {
    std::string caminho;
    TRascunho() {
        const char* tmp = std::getenv("TMPDIR");
        struct stat st{};
        std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0
                               ? "/dev/shm"
                               : (tmp && *tmp ? tmp : "/tmp");
        std::string modelo = base + "/tessarine-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
        std::vector<char> buf(modelo.begin(), modelo.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        caminho = buf.data();
    }
    ~TRascunho() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(caminho, ec);
    }
};
} // namespace

const std::string& PastaRascunho() {
    // Created on the first call and removed at normal exit; std::abort skips destructors, so the
    // folder then stays behind.
    static TRascunho r;
    return r.caminho;
}

} // namespace tessarine::fuzz
