// The fresh PFS that formatting and partition creation lay down.
#pragma once

#include <cstdint>
#include <vector>

namespace tessarine {

// Zones 0x200 on of a fresh main part of `tamanho` bytes: superblock pair, bitmap, log,
// root inode, root folder. Up to 512 MiB these are exactly the fixed images; a larger main
// part gets its whole bitmap from zone 0x201 and everything behind it moved up by the
// extra bitmap zones. `numSubs` goes into the superblock.
std::vector<uint8_t> SequenciaPrincipal(int64_t tamanho, uint32_t numSubs);

// Zones the main part must have for that sequence and the margin its bitmap marks used.
uint32_t ZonasMinimasPrincipal(int64_t tamanho);

} // namespace tessarine
