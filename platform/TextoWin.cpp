/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into UTF-8 messages. Each
 * conversion calls the system twice, first to measure and then to fill. Lengths are passed
 * explicitly, so embedded nulls survive and no terminator is counted.
 */
#ifdef _WIN32

#include "TextoWin.h"

namespace tessarine {

bool Utf8ParaUtf16(const std::string& texto, std::wstring& largo) {
    largo.clear();
    // The system call rejects a zero length, so empty text must succeed here.
    if (texto.empty()) return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    if (n <= 0) return false;
    largo.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, texto.data(), static_cast<int>(texto.size()), largo.data(), n);
    return true;
}

std::string Utf16ParaUtf8(const std::wstring& largo) {
    if (largo.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, largo.data(), static_cast<int>(largo.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, largo.data(), static_cast<int>(largo.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string TextoErroWin(DWORD codigo) {
    wchar_t* buf = nullptr;
    // The system allocates the buffer, hence the LocalFree below. Inserts stay unexpanded because
    // no arguments are supplied.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring largo = n > 0 && buf ? std::wstring(buf, n) : std::wstring();
    if (buf) LocalFree(buf);
    while (!largo.empty() && (largo.back() == L'\r' || largo.back() == L'\n' || largo.back() == L' ')) largo.pop_back();
    // A code without system text still gives a message: 1234567 becomes "erro 1234567 do sistema".
    if (largo.empty()) return "erro " + std::to_string(codigo) + " do sistema";
    return Utf16ParaUtf8(largo);
}

} // namespace tessarine

#endif
