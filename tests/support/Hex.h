// Byte comparisons that show where two regions part, as a hex dump.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace tessarine::teste {

// Success when equal; otherwise the first differing 64 bytes of both, with their offset
// counted from `base`.
inline ::testing::AssertionResult BytesIguais(std::span<const uint8_t> obtido, std::span<const uint8_t> esperado,
                                              int64_t base = 0) {
    if (obtido.size() == esperado.size() &&
        std::equal(obtido.begin(), obtido.end(), esperado.begin()))
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < obtido.size() && i < esperado.size() && obtido[i] == esperado[i]) ++i;
    size_t ini = i & ~size_t{15};
    auto linha = [&](std::span<const uint8_t> v) {
        std::string s;
        char b[4];
        for (size_t k = ini; k < ini + 64 && k < v.size(); ++k) {
            std::snprintf(b, sizeof b, "%02X ", v[k]);
            s += b;
        }
        return s;
    };
    char pos[32];
    std::snprintf(pos, sizeof pos, "0x%llX", static_cast<unsigned long long>(base + static_cast<int64_t>(i)));
    return ::testing::AssertionFailure() << "sizes " << obtido.size() << " / " << esperado.size()
                                         << ", first difference at " << pos << "\n  got:      " << linha(obtido)
                                         << "\n  expected: " << linha(esperado);
}

} // namespace tessarine::teste
