// Names on the PS2 disk are single-byte Windows-1252 text; the PC's are UTF-8 here.
#pragma once

#include <string>

namespace tessarine {

// Windows-1252 bytes to UTF-8. Bytes that code page leaves undefined map to the C1
// controls of the same value, so every byte sequence has a text and comes back unchanged.
std::string Cp1252ParaUtf8(const std::string& bytes);

// A disk name as a message quotes it: Windows-1252 to UTF-8, with control bytes written out
// (a newline as \n, others as \xNN), so that a damaged name cannot break or hide the text.
std::string NomeEmMensagem(const std::string& bytes);

// Whether the text is valid UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool Utf8Valido(const std::string& texto);

// UTF-8 to Windows-1252 bytes. False (and `bytes` untouched) when the text is not valid
// UTF-8 or holds a character outside Windows-1252.
bool Utf8ParaCp1252(const std::string& texto, std::string& bytes);

// The file-name part of a PC path: what follows its last separator.
std::string NomeDoArquivo(const std::string& caminho);

} // namespace tessarine
