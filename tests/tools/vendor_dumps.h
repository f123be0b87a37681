// The check of a socket's dumped blocks after a vendor scheme's job through nandprog.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "basetypes.h"

namespace nandprogtest {

// The dumps (physical block -> bytes) are exactly the layout's blocks that hold data, each byte
// for byte, and the socket's factory bad blocks `marked`.
inline void ExpectDumpsHold(const std::map<u32, std::vector<u8>>& dumps, const std::map<u32, std::vector<u8>>& want,
                            const std::vector<u32>& marked) {
    std::set<u32> expected(marked.begin(), marked.end()), found;
    for (const auto& w : want) {
        if (std::all_of(w.second.begin(), w.second.end(), [](u8 v) { return v == 0xFF; })) continue;
        expected.insert(w.first);
        const auto d = dumps.find(w.first);
        EXPECT_TRUE(d != dumps.end() && d->second == w.second) << "block " << w.first;
    }
    for (const auto& d : dumps) found.insert(d.first);
    EXPECT_EQ(found, expected);
}

}  // namespace nandprogtest
