#include "bbm/schemes/bbt/LinuxMtdBbt.h"

#include <cstring>

#include "bbm/codes/ReedSolomon9.h"

const u8 kBbtMainSignature[4] = {0x42, 0x62, 0x74, 0x30};
const u8 kBbtMirrorSignature[4] = {0x31, 0x74, 0x62, 0x42};

namespace {
constexpr u32 kBbtVersion = 0x01;
// Signature, version and one 0xFF byte; byte 518 stays 0xFF in either byte order.
constexpr u32 kBbtHeaderBytes = 6;
}  // namespace

void BbtStateBad(u8* states, u32 block) { states[block / 4] &= static_cast<u8>(~(3u << (2 * (block % 4)))); }

bool BbtStateClashes(u32 block, u32 pageBytes) {
    const u32 byte = block / 4;
    return byte >= pageBytes || (byte >= kBbtSignatureOffset && byte < kBbtPageBytes);
}

void LinuxMtdBbtPageBuild(u8* page, u32 pageBytes, u32 wordSize, const BadBlockMgr::BadBlkTable* list, u32 listed,
                          bool mirror) {
    std::memset(page, 0xFF, pageBytes);
    u8 header[kBbtHeaderBytes] = {0, 0, 0, 0, kBbtVersion, 0xFF};
    std::memcpy(header, mirror ? kBbtMirrorSignature : kBbtMainSignature, 4);
    for (u32 k = 0; k < kBbtHeaderBytes; ++k) {
        // On a 16-bit bus byte k goes into the other half of its bus word.
        const u32 at = wordSize == 2 ? k ^ 1 : k;
        page[kBbtSignatureOffset + at] = header[k];
    }
    for (u32 e = 0; list && e < listed; ++e)
        if (!BbtStateClashes(list[e].badBlk, pageBytes)) BbtStateBad(page, list[e].badBlk);
    Rs9SectorCode(page, pageBytes, 0, page + kBbtCodeOffset);
}
