// Text between the model's UTF-8 and the Windows calls' UTF-16.
#pragma once
#ifdef _WIN32

#include <string>

#include <windows.h>

namespace tessarine {

// False when the text is not valid UTF-8.
bool Utf8ParaUtf16(const std::string& texto, std::wstring& largo);
std::string Utf16ParaUtf8(const std::wstring& largo);
// The system's own text for an error code, in UTF-8, without its line ending.
std::string TextoErroWin(DWORD codigo);

} // namespace tessarine

#endif
