// Raw drives through udisks2 (Linux): what the system's disk service knows of a drive that the
// program may not open itself, and its opening once polkit agrees.
#pragma once

#include <cstdint>
#include <string>

namespace tessarine {

// The size udisks2 gives for the drive at caminho. False without a system bus or udisks2, for a
// drive it does not know, and for one with a mounted file system. Asks for no password.
bool TamanhoPorUDisks(const std::string& caminho, int64_t& tamanho);

// Opens the drive at caminho through udisks2 for reading and writing (exclusively when
// exclusivo), letting polkit ask for the administrator's password. Returns a descriptor of the
// caller's, or -1: with erro filled when udisks2 refused, untouched when it is not there or
// does not know the drive.
int AbrirPorUDisks(const std::string& caminho, bool exclusivo, std::string& erro);

} // namespace tessarine
