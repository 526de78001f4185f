// Shared by the fuzz harnesses: a compact form of a sparse disk image, so that a small
// input can place bytes anywhere in a disk of many megabytes.
//   input := { u32 sector, u16 length, length bytes }*
// Sectors wrap at kTamanhoImagem; a piece that runs past it is cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessarine::fuzz {

// Room for a 128 MiB master part followed by partitions with sub-partitions.
constexpr int64_t kTamanhoImagem = 1LL << 30;

struct TPedaco {
    int64_t Pos;
    std::vector<uint8_t> Bytes;
};

std::vector<TPedaco> Decodificar(const uint8_t* dados, size_t n);
std::vector<uint8_t> Codificar(const std::vector<TPedaco>& pedacos);

// Writes the decoded image to `caminho`, `tamanho` bytes long, sparse. False when the file
// could not be made.
bool EscreverImagem(const std::string& caminho, int64_t tamanho, const uint8_t* dados, size_t n);

// The non-zero sectors of an image file (within kTamanhoImagem) as pieces, for seeds.
std::vector<TPedaco> LerPedacos(const std::string& caminho);

// A folder for the harnesses' scratch files: in memory where the machine has one, so that
// the model's flushes cost nothing. Removed at exit.
const std::string& PastaRascunho();

} // namespace tessarine::fuzz
