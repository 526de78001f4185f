/*
 * Converts names between single-byte Windows-1252 and UTF-8, and makes them fit to show in
 * messages. Both directions go through code points and share one 32-entry table for bytes 0x80 to
 * 0x9F, the only range where byte and code point can differ. The table is read by index towards
 * UTF-8 and searched by value on the way back, so a change to an entry affects both.
 */
#include "NomesPC.h"

#include <cstdint>

namespace tessarine {

namespace {
// Code points of bytes 0x80 to 0x9F; the five undefined ones keep their own value.
const uint16_t kAlto[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, enough up to U+FFFF; the values passed here come from a byte or from
// kAlto. U+20AC becomes E2 82 AC.
void AnexarUtf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
// One code point from texto at i: its value and length; false when the bytes there are not UTF-8.
bool DecodificarUtf8(const std::string& texto, size_t i, uint32_t& cp, size_t& n) {
    unsigned char c = static_cast<unsigned char>(texto[i]);
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
    else return false;
    // The length is checked before any continuation byte is read, so a sequence cut off by the end
    // of the text is refused. The caller must pass i inside the text.
    if (i + n > texto.size()) return false;
    for (size_t k = 1; k < n; ++k) {
        unsigned char cc = static_cast<unsigned char>(texto[i + k]);
        if ((cc & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return false;
    return !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
}
} // namespace

std::string NomeEmMensagem(const std::string& bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string r;
    r.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // A byte in 0x80 to 0x9F whose table entry equals itself is undefined and gets escaped:
        // 0x80 shows as the euro sign, 0x81 as \x81. A backslash passes unescaped, so the result
        // is for display and cannot be turned back into bytes.
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F && kAlto[c - 0x80] == c)) {
            AnexarUtf8(r, c >= 0x80 && c <= 0x9F ? kAlto[c - 0x80] : c);
        } else if (c == '\n') {
            r += "\\n";
        } else if (c == '\r') {
            r += "\\r";
        } else if (c == '\t') {
            r += "\\t";
        } else {
            r += "\\x";
            r += kHex[c >> 4];
            r += kHex[c & 0xF];
        }
    }
    return r;
}

bool Utf8Valido(const std::string& texto) {
    uint32_t cp = 0;
    size_t n = 0;
    // A successful decode sets n to at least 1, so the loop always advances. Empty text is valid.
    for (size_t i = 0; i < texto.size(); i += n)
        if (!DecodificarUtf8(texto, i, cp, n)) return false;
    return true;
}

std::string Cp1252ParaUtf8(const std::string& bytes) {
    std::string r;
    r.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        uint32_t cp = c;
        if (c >= 0x80 && c <= 0x9F) cp = kAlto[c - 0x80];
        AnexarUtf8(r, cp);
    }
    return r;
}

bool Utf8ParaCp1252(const std::string& texto, std::string& bytes) {
    std::string r;
    r.reserve(texto.size());
    size_t i = 0;
    while (i < texto.size()) {
        uint32_t cp = 0;
        size_t n = 0;
        if (!DecodificarUtf8(texto, i, cp, n)) return false;
        i += n;
        // These code points equal their byte. U+0080 to U+009F must go through the table, where
        // only the undefined five match: U+0081 gives 0x81, but U+0080 is refused.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            r += static_cast<char>(cp);
            continue;
        }
        bool achou = false;
        for (int k = 0; k < 32; ++k) {
            if (kAlto[k] == cp) {
                r += static_cast<char>(0x80 + k);
                achou = true;
                break;
            }
        }
        if (!achou) return false;
    }
    // Assigned only once the whole text has converted, which keeps the caller's bytes intact on
    // failure.
    bytes = std::move(r);
    return true;
}

std::string NomeDoArquivo(const std::string& caminho) {
#ifdef _WIN32
    // The toolkit's paths use slashes, the system's own backslashes.
    size_t p = caminho.find_last_of("\\/:");
#else
    size_t p = caminho.find_last_of('/');
#endif
    // A path ending in a separator gives an empty name.
    return p == std::string::npos ? caminho : caminho.substr(p + 1);
}

} // namespace tessarine
