/*
 * Sums a 1024-byte header and extracts its name; the sum starts at byte 4, leaving out the
 * checksum word, so ChecksumAPA must run after the last change to other fields.
 */
#include "ps2hdd_h.h"

namespace tessarine {

std::string TAPA_Header::TextoNome() const {
    size_t n = 0;
    while (n < sizeof Nome && Nome[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(Nome), n);
}

uint32_t SomaRegistro1024(std::span<const uint8_t, 1024> r) {
    uint32_t soma = 0;
    for (size_t i = 4; i < 1024; i += 4)
        soma += static_cast<uint32_t>(r[i]) | (static_cast<uint32_t>(r[i + 1]) << 8) |
                (static_cast<uint32_t>(r[i + 2]) << 16) | (static_cast<uint32_t>(r[i + 3]) << 24);
    return soma;
}

void ChecksumAPA(TAPA_Header& header) { header.Checksum = SomaRegistro1024(header.Bytes()); }

} // namespace tessarine
