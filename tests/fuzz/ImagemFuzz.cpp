#include "ImagemFuzz.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tessarine::fuzz {

std::vector<TPedaco> Decodificar(const uint8_t* d, size_t n) {
    std::vector<TPedaco> r;
    size_t i = 0;
    while (i + 6 <= n) {
        uint32_t setor = static_cast<uint32_t>(d[i]) | (static_cast<uint32_t>(d[i + 1]) << 8) |
                         (static_cast<uint32_t>(d[i + 2]) << 16) | (static_cast<uint32_t>(d[i + 3]) << 24);
        size_t len = static_cast<size_t>(d[i + 4] | (d[i + 5] << 8));
        i += 6;
        len = std::min(len, n - i);
        int64_t pos = (static_cast<int64_t>(setor) * 512) % kTamanhoImagem;
        r.push_back({pos, std::vector<uint8_t>(d + i, d + i + len)});
        i += len;
    }
    return r;
}

std::vector<uint8_t> Codificar(const std::vector<TPedaco>& pedacos) {
    std::vector<uint8_t> r;
    for (const auto& p : pedacos) {
        for (size_t ini = 0; ini < p.Bytes.size(); ini += 0xFE00) {
            size_t len = std::min<size_t>(0xFE00, p.Bytes.size() - ini);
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

void EscreverImagem(const std::string& caminho, int64_t tamanho, const uint8_t* dados, size_t n) {
    int fd = ::open(caminho.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
    if (fd < 0) return;
    if (::ftruncate(fd, tamanho) != 0) {
        ::close(fd);
        return;
    }
    for (const auto& p : Decodificar(dados, n)) {
        size_t len = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(p.Bytes.size()), tamanho - p.Pos));
        if (::pwrite(fd, p.Bytes.data(), len, p.Pos) < 0) break;
    }
    ::close(fd);
}

std::vector<TPedaco> LerPedacos(const std::string& caminho) {
    std::vector<TPedaco> r;
    int fd = ::open(caminho.c_str(), O_RDONLY);
    if (fd < 0) return r;
    std::vector<uint8_t> setor(512);
    int64_t pos = 0;
    // Only the first kTamanhoImagem bytes: the harnesses place nothing beyond.
    while (pos < kTamanhoImagem && ::pread(fd, setor.data(), 512, pos) == 512) {
        bool zero = std::all_of(setor.begin(), setor.end(), [](uint8_t b) { return b == 0; });
        if (!zero) {
            if (!r.empty() && r.back().Pos + static_cast<int64_t>(r.back().Bytes.size()) == pos)
                r.back().Bytes.insert(r.back().Bytes.end(), setor.begin(), setor.end());
            else
                r.push_back({pos, setor});
        }
        pos += 512;
    }
    ::close(fd);
    return r;
}

} // namespace tessarine::fuzz
