#include "module/bbm/partition/PartitionFixture.h"

namespace partitiontest {

void PartitionTest::KeysSet(const std::string& prefix, u32 first, u32 count, const std::vector<Part>& parts) {
    for (u32 j = 0; j < count; ++j) {
        const std::string n = prefix + " Partition " + std::to_string(first + j);
        const Part p = j < parts.size() ? parts[j] : Part{kUnused, 0, 0};
        host.SetFeature(n + " Start", p.start);
        host.SetFeature(n + " End", p.end);
        host.SetFeature(n + " Length", p.length);
    }
}

void PartitionTest::SmpSet(const std::vector<Part>& pages) {
    host.SetFeature("SMP Partition Number", static_cast<u32>(pages.size()));
    KeysSet("SMP", 1, static_cast<u32>(pages.size()), pages);
}

void PartitionTest::SmpBlocksSet(const std::vector<Part>& blocks) {
    const u32 P = params.pagesPerBlock;
    std::vector<Part> pages;
    for (const Part& b : blocks) pages.push_back({b.start * P, b.end * P + P - 1, b.length * P});
    SmpSet(pages);
}

Ranges PartitionTest::Selected() const {
    Ranges out;
    for (u32 b = 0; b < params.devBlocks; ++b) {
        if (!host.BlockSelected(BLK_FLAG_PROGRAM, b)) continue;
        if (!out.empty() && out.back().second + 1 == b)
            out.back().second = b;
        else
            out.emplace_back(b, b);
    }
    return out;
}

std::vector<u32> PartitionTest::Placement(BadBlockMgr* s, u32 socket, u32 first, u32 count) {
    std::vector<u32> out;
    for (u32 k = first; k < first + count; ++k) out.push_back(Translate(s, k).at(socket));
    return out;
}

std::vector<u32> Seq(u32 first, u32 count, u32 none) {
    std::vector<u32> out;
    for (u32 k = 0; k < count; ++k) out.push_back(first + k);
    out.insert(out.end(), none, kNone);
    return out;
}

std::vector<u32> Join(std::vector<u32> a, const std::vector<u32>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace partitiontest
