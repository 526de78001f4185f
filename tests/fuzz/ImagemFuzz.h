// Shared by the fuzz harnesses: a compact form of a sparse disk image, so that a small
// input can place bytes anywhere in a disk of many megabytes.
//   input := { u32 sector, u16 length, length bytes }*
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessarine::fuzz {

constexpr int64_t kTamanhoImagem = 48LL << 20;

struct TPedaco {
    int64_t Pos;
    std::vector<uint8_t> Bytes;
};

std::vector<TPedaco> Decodificar(const uint8_t* dados, size_t n);
std::vector<uint8_t> Codificar(const std::vector<TPedaco>& pedacos);

// Writes the decoded image to `caminho`, `tamanho` bytes long, sparse.
void EscreverImagem(const std::string& caminho, int64_t tamanho, const uint8_t* dados, size_t n);

// The non-zero runs of an image file as pieces (for seeds).
std::vector<TPedaco> LerPedacos(const std::string& caminho);

} // namespace tessarine::fuzz
