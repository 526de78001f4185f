// The system's half of the device layer, one implementation per system (DispositivoPosix.cpp,
// DispositivoWin.cpp); Dispositivo.cpp lays the test seams over it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Dispositivo.h"

namespace tessarine::sistema {

// What begins every raw drive's path on this system.
extern const char* const PREFIXO_DISPOSITIVO;
// The path of real drive digit d.
std::string CaminhoDoDrive(int d);
// Opens caminho as AbrirDispositivo does, before any test wrapper.
std::unique_ptr<TDispositivo> AbrirDispositivo(const std::string& caminho, std::string& erro, bool porUDisks);
// A drive the program cannot open itself: whether the system's disk service would, and its size.
bool SondarPorServico(const std::string& caminho, int64_t& tamanho);

} // namespace tessarine::sistema
