// Whole-page cell operations of the page register and the array. A page program, a register
// reset at 80h and a block allocation each touch a thousand cells or more, so these work
// eight cells (one 16-byte vector of u16 lanes) per step; the optimiser does not vectorise
// the plain loops at -O2. Lane k holds cell k, so no byte order is involved.
#pragma once
#include <cstring>

#include "basetypes.h"

namespace sim::cells {

using Lanes = u16 __attribute__((vector_size(16)));
constexpr u32 kLanes = sizeof(Lanes) / sizeof(u16);

inline void Fill(u16* dst, u32 n, u16 value) {
    const Lanes v = Lanes{} + value;
    u32 i = 0;
    for (; i + kLanes <= n; i += kLanes) std::memcpy(dst + i, &v, sizeof v);
    for (; i < n; ++i) dst[i] = value;
}

// dst[i] = dst[i] AND src[i]: programming only clears bits.
inline void And(u16* dst, const u16* src, u32 n) {
    u32 i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        Lanes a;
        Lanes b;
        std::memcpy(&a, dst + i, sizeof a);
        std::memcpy(&b, src + i, sizeof b);
        a &= b;
        std::memcpy(dst + i, &a, sizeof a);
    }
    for (; i < n; ++i) dst[i] = static_cast<u16>(dst[i] & src[i]);
}

}  // namespace sim::cells
