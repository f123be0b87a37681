// The FlashFX map page as the target reads it, built from the format's own description, for the
// scheme tests to compare with: the header, the replacement map from the device's last block
// down, and what the forms add to the spare. Pages are built in the target's little-endian
// stream and turned into bus order (pairs swapped on a 16-bit bus) at the end.
#pragma once
#include <map>
#include <utility>
#include <vector>

#include "basetypes.h"
#include "bbm/codes/DatalightEcc.h"
#include "bbm/codes/MonahansEcc.h"

namespace ffxpage {

using Bytes = std::vector<u8>;

constexpr u32 kFree = 0xFFFFFFFFu;
constexpr u32 kMapPage = 0x7FFFFFFFu;
constexpr u32 kBad = 0x7FFFFFFEu;
inline u32 Replaces(u32 b) { return 0x80000000u + b; }

inline u32 Odd32(u32 v, int bit = 31) {
    InsertParityBit(v, 1, bit);
    return v;
}
inline u16 Odd16(u16 v) {
    InsertParityBit(v, 1, 15);
    return v;
}

struct Geometry {
    u32 devBlocks;
    u32 mainBytes;
    u32 spareBytes;
    bool wide;  // 16-bit bus
};

// Header fields with their parity bits.
struct Header {
    u32 users;
    u16 blockField;
    u16 reserveField;
};
// Pro 3.0's: D - A user blocks, the block-size code of a main-area block of blockBytes, A.
inline Header Pro30Header(u32 devBlocks, u32 reserve, u32 blockBytes) {
    u32 code = blockBytes;
    for (u32 s = 15; s <= 21; ++s)
        if (blockBytes == (1u << s)) code = s;
    return Header{Odd32(devBlocks - reserve), static_cast<u16>(Odd32(code, 15)), Odd16(static_cast<u16>(reserve))};
}

// The stream of map-page copy `copy`; entries: block -> value (every other entry free).
inline Bytes Stream(const Geometry& g, const Header& h, u32 copy, const std::map<u32, u32>& entries) {
    Bytes p(g.mainBytes + g.spareBytes, 0xFF);
    const u8 sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    for (u32 k = 0; k < 8; ++k) p[k] = sig[k];
    auto le = [&](u32 at, u32 v, u32 bytes) {
        for (u32 k = 0; k < bytes; ++k) p[at + k] = static_cast<u8>(v >> (8 * k));
    };
    le(8, h.users, 4);
    le(12, h.blockField, 2);
    le(14, copy ? 0xFFFF : 0x0000, 2);
    le(16, h.users, 4);
    le(20, h.blockField, 2);
    le(22, g.mainBytes <= 512 ? 512 : 2048, 2);
    le(26, h.reserveField, 2);
    le(28, h.reserveField, 2);
    for (const auto& e : entries) le(32 + 4 * (g.devBlocks - 1 - e.first), e.second, 4);
    return p;
}

// The 4.1 spare: the status byte, then the 3-byte code of each unit k at both positions while
// 3k + 3 fits between them and k is a unit of the main area, each copy only inside the spare.
inline void V41Spare(Bytes& stream, const Geometry& g, u32 ecc1, u32 ecc2, u32 status) {
    u8* spare = stream.data() + g.mainBytes;
    if (status < g.spareBytes) spare[status] = 0x0F;
    const u32 distance = ecc1 > ecc2 ? ecc1 - ecc2 : ecc2 - ecc1;
    for (u32 k = 0; k < g.mainBytes / 512 && 3 * k + 3 <= distance; ++k) {
        u8 code[3];
        DclEccBytes(DclEccGenerate(stream.data() + 512 * k, 512), code);
        for (u32 at : {ecc1 + 3 * k, ecc2 + 3 * k})
            if (at + 3 <= g.spareBytes)
                for (u32 j = 0; j < 3; ++j) spare[at + j] = code[j];
    }
}

inline Bytes ToBus(Bytes stream, bool wide) {
    if (wide)
        for (size_t k = 0; k + 1 < stream.size(); k += 2) std::swap(stream[k], stream[k + 1]);
    return stream;
}

// The Monahans controller's code of every unit of the page as the device receives it, at spare
// 40 + 6u of the stream: on a 16-bit bus each pair of its bytes rides swapped in a bus word.
inline void MarvellSpare(Bytes& bus, const Geometry& g) {
    for (u32 u = 0; u < g.mainBytes / 512; ++u) {
        u8 ecc[6];
        ECC_Monahans_6BYTE(bus.data() + 512 * u, ecc, g.wide ? 2 : 1);
        for (u32 j = 0; j < 6; ++j) bus[g.mainBytes + 40 + 6 * u + (g.wide ? j ^ 1u : j)] = ecc[j];
    }
}

}  // namespace ffxpage
