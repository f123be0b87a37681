// Common ground for the partition scheme tests: partition keys set from a short list, the
// host's program selection read back as ranges, and each socket's translation of a run of
// image blocks.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "module/bbm/skip/SkipVariantFixture.h"

namespace partitiontest {

using skipvariant::Layout;
using skipvariant::SchemePtr;

constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kUnused = 0xFFFFFFFFu;  // a Start that marks a partition as not used

struct Part {
    u32 start, end, length;
};
using Ranges = std::vector<std::pair<u32, u32>>;  // [first, last] runs

class PartitionTest : public skipvariant::SkipVariantTest {
protected:
    // "<prefix> Partition <n> Start/End/Length" for n = first .. first + count - 1: the parts
    // given, then unused partitions (Start 0xFFFFFFFF, End 0, Length 0).
    void KeysSet(const std::string& prefix, u32 first, u32 count, const std::vector<Part>& parts);
    void QmpSet(const std::vector<Part>& parts) { KeysSet("QMP", 1, 16, parts); }
    // SMP keys in pages, "SMP Partition Number" = the parts given.
    void SmpSet(const std::vector<Part>& pages);
    // SMP keys for whole blocks: Start page first x 64, End page last x 64 + 63, Length data x 64.
    void SmpBlocksSet(const std::vector<Part>& blocks);

    // The blocks below the device end selected for programming, as runs.
    Ranges Selected() const;
    // Image blocks first .. first + count - 1 as socket s translates them.
    std::vector<u32> Placement(BadBlockMgr* s, u32 socket, u32 first, u32 count);
    // The event log's last line.
    std::string LastLog() const { return host.EventLog().empty() ? "" : host.EventLog().back(); }
};

// first, first + 1, ..., with `none` entries of kNone appended.
std::vector<u32> Seq(u32 first, u32 count, u32 none = 0);
std::vector<u32> Join(std::vector<u32> a, const std::vector<u32>& b);

}  // namespace partitiontest
