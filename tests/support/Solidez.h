// Test-support: an independent soundness check of a partition's PFS, read straight from the
// disk bytes (no folder code of the model), to run after every writing test.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ClassesTessarine.h"

namespace tessarine::teste {

struct TOpcoesSolidez {
    // Folder records never cross a 512-byte sector boundary and a folder's data size is a
    // whole number of sectors. Off for fixtures laid by the older back-to-back rule.
    bool RegistrosEmSetores = true;
};

// Every problem found, one text each; empty when the partition is sound. Checks, from the
// superblock's root inode down through every folder (cycle-guarded):
// - every inode reads back (magic, checksum, own zone, extent table, size within its zones);
// - every folder's records read back (heads, lengths, names, kinds, "." and "..", the records
//   filling the data exactly, and with RegistrosEmSetores no record across a sector);
// - every zone of every reachable inode (own zone and data extents) lies inside its part,
//   outside the header area, the bitmaps and the log, is marked used, and belongs to one inode.
std::vector<std::string> VerificarSolidez(THDD& hdd, TParticao& p, TOpcoesSolidez opcoes = {});

// The zones marked used in each bitmap, read raw from the disk: index 0 the main part,
// 1 to NumSubs the sub-partitions. The main bitmap lies at zone 0x201 and ends at the first
// zone of the log or root behind it; a sub-partition's at zone 1.
std::vector<std::set<uint32_t>> ZonasOcupadas(THDD& hdd, TParticao& p);

// The bytes of each bitmap as read above, and the zones up to each one's end (the header area,
// the main part's superblock, the bitmap itself).
struct TBitmapBruto {
    std::vector<uint8_t> Bits;
    uint64_t Reservadas = 0;
};
std::vector<TBitmapBruto> BitmapsBrutos(THDD& hdd, TParticao& p);

// Byte length of the bitmap of part s as read above (the main part's cut at the log or root).
int64_t ComprimentoBitmapUtil(THDD& hdd, TParticao& p, uint8_t s);

} // namespace tessarine::teste
