// Byte-addressed access to a raw drive or an image file.
// THDD talks to this interface only; tests slide their own devices underneath (CosturasTeste.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tessarine {

class TDispositivo {
public:
    virtual ~TDispositivo() = default;
    // Reads up to buf.size() bytes at pos. Returns the count read (0 at the end), -1 on failure.
    virtual int64_t LerEm(int64_t pos, std::span<uint8_t> buf) = 0;
    // Writes buf at pos. Returns the count written, -1 on failure. Never extends an image.
    virtual int64_t EscreverEm(int64_t pos, std::span<const uint8_t> buf) = 0;
    // Size in bytes: the drive's size, or the image file's length.
    virtual int64_t TamanhoBytes() = 0;
    // Pushes every written byte to the medium.
    virtual bool Descarregar() = 0;
    // The system's text for the last failure.
    virtual std::string UltimoErro() const = 0;
};

// Opens an existing path for reading and writing. On failure returns null and fills erro.
// A drive the program may not open itself is opened through udisks2 (Linux) when porUDisks.
std::unique_ptr<TDispositivo> AbrirDispositivo(const std::string& caminho, std::string& erro,
                                               bool porUDisks = true);

// Whether the drive at caminho would open, and its size: the program opens it itself, or udisks2
// knows it and nothing on it is mounted. Never asks for a password.
bool SondarDrive(const std::string& caminho, int64_t& tamanho);

// A device path (raw drive) as opposed to an image file path.
bool EhCaminhoDispositivo(const std::string& caminho);

// The device path of drive digit d (0 to 9).
std::string CaminhoDrive(int d);

// Tests change how devices open only through the seams of CosturasTeste.h.

} // namespace tessarine
