// Lists of block numbers for test tables.
#pragma once
#include <vector>

#include "basetypes.h"

namespace testsupport {

// Blocks first .. first + count - 1.
inline std::vector<u32> Blocks(u32 first, u32 count) {
    std::vector<u32> out;
    for (u32 b = first; b < first + count; ++b) out.push_back(b);
    return out;
}

inline std::vector<u32> Join(std::vector<u32> a, const std::vector<u32>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace testsupport
