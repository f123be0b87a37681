// The Linux-MTD bad-block table page: two bits per physical block (11 good, 00 bad) from byte 0
// on, the signature "Bbt0" (or "1tbB" in a mirror copy) and a version byte after the first
// 512 bytes, and the 9-byte Reed-Solomon code of the i.MX controller over bytes 0 .. 518 at
// 519 .. 527. Offsets are into the page buffer as it is programmed; on a 16-bit bus the
// signature and version bytes are swapped in pairs there (so that the target reads them in
// order from the low byte of each bus word), while the block states are not.
//
// Block b's state lies in byte b / 4. On a device of more than 2048 blocks some states would
// fall on the signature, version and code bytes; those blocks cannot be recorded, and the page
// builder leaves their states out (BbtStateClashes tells which they are).
#pragma once
#include "bbm/BadBlockMgr.h"

constexpr u32 kBbtSignatureOffset = 512;
constexpr u32 kBbtCodeOffset = 519;
constexpr u32 kBbtPageBytes = 528;  // the bytes the table's layout needs

extern const u8 kBbtMainSignature[4];    // "Bbt0"
extern const u8 kBbtMirrorSignature[4];  // "1tbB"

// Marks block `block` bad in the two-bit states starting at states[0].
void BbtStateBad(u8* states, u32 block);
// Whether block `block`'s state would lie on the signature, version or code bytes, or past a
// page of pageBytes.
bool BbtStateClashes(u32 block, u32 pageBytes);
// Builds a table page of pageBytes (at least kBbtPageBytes): all 0xFF, the signature and
// version for the bus word size (1 or 2 bytes), the listed bad blocks that can be recorded,
// then the code.
void LinuxMtdBbtPageBuild(u8* page, u32 pageBytes, u32 wordSize, const BadBlockMgr::BadBlkTable* list, u32 listed,
                          bool mirror);
