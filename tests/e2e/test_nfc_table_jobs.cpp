// Whole jobs of the i.MX and NAND-controller table schemes, on both FPGA kinds: "Generic MPF
// NFC_IMX_ECC & BBT", "Generic MPF NFC BBT ECC" and "Mixed style Multiple Partition" on this
// device, "Multiple Partition Uboot" on a test-only 8-bit device of 2048 + 64-byte pages (it
// refuses this one). Each job programs fresh devices; a second job on the same devices then
// finds their bad blocks in the tables the first one wrote ("bad block detection" 1 and 2), or
// in the page check, beside devices that a socket's failure left fresh. Every socket's device
// is compared block by block with the layout worked out from the formats.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "e2e/test_partition_support.h"
#include "e2e/test_table_jobs.h"

namespace {

using namespace tablejob;
using namespace tablepages;

constexpr u32 kD = 8192;
const u8 kPlaceholder[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
constexpr u16 kMixedData = 0x4242;

// QMP keys with the unused partitions as the controller schemes want them (Start and End all ones).
std::map<std::string, u32> NfcKeys(const std::vector<partitionjob::Part>& parts) {
    std::vector<partitionjob::Part> all = parts;
    while (all.size() < 16) all.push_back({0xFFFFFFFF, 0xFFFFFFFF, 0});
    return partitionjob::PartitionKeys("QMP", 1, 16, all);
}

u32 InPartitions(u32 b, std::initializer_list<std::pair<u32, u32>> ranges) {
    for (const auto& r : ranges)
        if (b >= r.first && b <= r.second) return b;
    return kNone;
}

TableJob ImxEcc() {
    TableJob c = Job("ImxEcc", 0xAD, "Generic MPF NFC_IMX_ECC & BBT", nullptr, 8150, 42);
    c.features = NfcKeys({{8150, 8187, 30}, {8188, 8191, 4}});
    c.imagePrepare = [](const TableJob& j, Bytes& image) {
        std::copy(kPlaceholder, kPlaceholder + 6, ImagePageAt(j, image, kD - 1, 0) + 512);
    };
    // None; low bad blocks the table records; block 0 bad; one the table cannot hold.
    c.bad = {{{}, {5, 100, 2047}, {0}, {3000}}};
    c.preProgBlock = kD - 1;
    c.failed = 0xC;
    c.lines = {"Bad block 3000 on DUT1 cannot be recorded in the bad block table \n"};
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        Blocks out;
        for (u32 b = 8150; b < 8180; ++b) out[b] = BlockOf(j, image, b);
        for (u32 b = 8188; b < kD; ++b) out[b] = BlockOf(j, image, b);
        PagePut(j, out[kD - 1], 0, ImxTablePage(PageOf(j, image, kD - 1, 0), j.bad[s], 2));
        return out;
    };
    c.readPlace = [](const TableJob&, u32, u32 b) { return InPartitions(b, {{8150, 8187}, {8188, 8191}}); };
    return c;
}

TableJob Imx35() {
    TableJob c = Job("Imx35", 0xDC, "Generic MPF NFC BBT ECC", nullptr, 8150, 42);
    c.features = NfcKeys({{8150, 8183, 30}, {8184, 8191, 4}});
    c.bad = {{{}, {5, 2048, 4095}, {0}, {5000}}};
    c.preProgBlock = kD - 1;
    c.failed = 0xC;
    c.lines = {"Bad block 5000 on DUT1 cannot be recorded in the bad block table \n"};
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        Blocks out;
        for (u32 b = 8150; b < 8180; ++b) out[b] = BlockOf(j, image, b);
        // The table partition's top four blocks: two of data, the mirror, the main table.
        for (u32 b = 8188; b < kD; ++b) out[b] = BlockOf(j, image, b);
        PagePut(j, out[kD - 1], 0, Imx35TablePage(j.bad[s], false, 2, 2112));
        PagePut(j, out[kD - 2], 0, Imx35TablePage(j.bad[s], true, 2, 2112));
        return out;
    };
    c.readPlace = [](const TableJob&, u32, u32 b) { return InPartitions(b, {{8150, 8183}, {8184, 8191}}); };
    return c;
}

// Skipped, a BBMAP in place, a BBMAP at the top moved down past bad blocks, in place.
std::map<std::string, u32> MixedKeys() {
    std::map<std::string, u32> k;
    const struct {
        u32 start, end, length, style;
    } parts[] = {{0, 9, 6, 1}, {10, 13, 2, 3}, {14, 29, 8, 2}, {30, 39, 5, 0}};
    for (u32 j = 0; j < 4; ++j) {
        const std::string n = "QMP Partition " + std::to_string(j + 1) + " ";
        k[n + "Start"] = parts[j].start;
        k[n + "End"] = parts[j].end;
        k[n + "Length"] = parts[j].length;
        k[n + "Style"] = parts[j].style;
    }
    return k;
}

// Where the third partition (14-29, its data at the top) puts image block b (22-29): from
// block 29 downward, past the partition's bad blocks.
u32 MixedTopPlace(const std::vector<u32>& bad, u32 b) {
    u32 at = 29, depth = 30 - b;
    for (;; --at)
        if (!Listed(bad, at) && --depth == 0) return at;
}

TableJob Mixed() {
    TableJob c = Job("Mixed", 0x9C, "Mixed style Multiple Partition", nullptr, 0, 40);
    c.features = MixedKeys();
    // None; one in each of three styles (block 11 holds a BBMAP copy); block 0 bad; one in
    // place and one between the partitions' data.
    c.bad = {{{}, {3, 11, 25}, {0}, {31, 12}}};
    c.failed = 0x4;
    // In a program job Read walks block 0 and the BBMAP block in each other's turn as well: one
    // window holds both, so that each goes back to its own place.
    c.windowBlocks = 40;
    c.readPlace = [](const TableJob& j, u32 s, u32 b) -> u32 {
        const std::vector<u32>& bad = j.bad[s];
        if (b < 6) return SkipPlace(bad, b);
        if ((b == 10 || b == 11) || (b >= 30 && b < 35)) return Listed(bad, b) ? kNone : b;
        return b >= 22 && b < 30 ? MixedTopPlace(bad, b) : kNone;
    };
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        const std::vector<u32>& bad = j.bad[s];
        Blocks out;
        for (u32 k = 0; k < 6; ++k) out[SkipPlace(bad, k)] = BlockOf(j, image, k);
        auto copy = [&](u32 b, u32 at) {
            Bytes blk = BlockOf(j, image, b);
            PagePut(j, blk, 0, MixedTablePage(PageOf(j, image, b, 0), bad, b, 0, kD, 2048, 2));
            out[at] = blk;
        };
        for (u32 b : {10u, 11u})
            if (!Listed(bad, b)) copy(b, b);
        for (u32 b = 22; b < 30; ++b) copy(b, MixedTopPlace(bad, b));
        for (u32 b = 30; b < 35; ++b)
            if (!Listed(bad, b)) out[b] = BlockOf(j, image, b);
        return out;
    };
    return c;
}

TableJob Uboot() {
    TableJob c = Job("Uboot", 0xB8, "Multiple Partition Uboot", &kTestLargePage8, 1000, 24);
    c.features = partitionjob::PartitionKeys("QMP", 1, 16, {{1000, 1009, 6}});
    // Factory bad blocks written whole, so the page check finds them too.
    c.badWholeBlock = true;
    c.bad = {{{}, {3, 1002}, {0}, {1020}}};
    c.failed = 0xC;
    c.reports = {Report{AlgorithmTypes::READ, 0x4, 0, 1}, Report{AlgorithmTypes::BAD_BLOCK_CHECK, 0x8, 0, 0}};
    c.lines = {"Device failed due to bad block in table area: skt:3 blkNum:1020"};
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        Blocks out;
        for (u32 k = 0; k < 6; ++k) out[SkipPlace(j.bad[s], k, 1000)] = BlockOf(j, image, 1000 + k);
        for (bool mirror : {false, true}) {
            Bytes blk(j.geometry.BlockBytes(), 0xFF);
            PagePut(j, blk, 0, UbootTablePage(j.bad[s], mirror));
            out[mirror ? 1022 : 1023] = blk;
        }
        return out;
    };
    c.readPlace = [](const TableJob& j, u32 s, u32 b) {
        if (b >= 1022) return b;
        return b < 1006 ? SkipPlace(j.bad[s], b - 1000, 1000) : kNone;
    };
    return c;
}

std::vector<TableJob> Jobs() { return {ImxEcc(), Imx35(), Mixed(), Uboot()}; }

class NfcTableJobTest : public TableJobTest, public ::testing::WithParamInterface<std::tuple<TableJob, bool>> {};

TEST_P(NfcTableJobTest, FreshDevicesGetTheirTables) {
    TableJob c = std::get<0>(GetParam());
    // Fresh devices hold no table: the table-style scan falls back to the factory marks.
    if (c.scheme != 0xB8) {
        c.features["bad block detection"] = 2;
        c.lines.push_back("Use BBMARK_DEFAULT BB mark style As error met\n");
    }
    RunAndCheck(c, std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Schemes, NfcTableJobTest, ::testing::Combine(::testing::ValuesIn(Jobs()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TableJob, bool>>& i) {
                             return std::get<0>(i.param).name + "_" + PathName(std::get<1>(i.param));
                         });

using Again = std::tuple<TableJob, bool, u32>;  // the case, the accelerated FPGA, the second job's level

class NfcTableAgainTest : public TableJobTest, public ::testing::WithParamInterface<Again> {};

// The second job finds each socket's bad blocks in what the first one wrote and programs the same;
// a device the first job failed is still fresh.
TEST_P(NfcTableAgainTest, TheSecondJobReadsTheTablesBack) {
    const TableJob first = std::get<0>(GetParam());
    const bool accelerated = std::get<1>(GetParam());
    const Snapshot programmed = RunAndCheck(first, accelerated);
    TableJob again = first;
    again.features["bad block detection"] = std::get<2>(GetParam());
    again.lines.clear();
    if (first.scheme == 0xAD || first.scheme == 0xDC) {
        // The first job's failed sockets carry no table: they are failed as fresh ones.
        again.reports = {Report{AlgorithmTypes::READ, 0x4, kMixedData, 1}, Report{AlgorithmTypes::READ, 0x8, kMixedData, 1}};
        again.lines = {"Fresh and Reprogram devices are mixed 3"};
    } else if (first.scheme == 0x9C) {
        // Every socket in the job must carry a complete BBMAP at level 1: the fresh one stays out.
        again.sockets = 0xB;
        again.failed = 0;
    }
    const Snapshot second = RunAndCheck(again, accelerated, &programmed);
    EXPECT_TRUE(second == programmed) << "the second job left other contents";
}

INSTANTIATE_TEST_SUITE_P(Schemes, NfcTableAgainTest,
                         ::testing::Combine(::testing::ValuesIn(Jobs()), ::testing::Bool(), ::testing::Values(1u, 2u)),
                         [](const ::testing::TestParamInfo<Again>& i) {
                             return std::get<0>(i.param).name + "_" + PathName(std::get<1>(i.param)) + "_Level" +
                                    std::to_string(std::get<2>(i.param));
                         });

TEST_F(TableJobTest, UbootRefusesThisDeviceBeforeAnyDeviceIsTouched) {
    sim::JobDescription jobDesc = ProgramJob(PatternImage(2), false, 0xB8);
    for (const auto& f : partitionjob::PartitionKeys("QMP", 1, 16, {{0, 9, 2}})) jobDesc.features[f.first] = f.second;
    const sim::JobResult r = Run(jobDesc);
    ExpectInitializeError(r, ERR_ALGO_JOB,
                          "Multiple Partition Uboot needs an 8-bit bus and pages of 2048 + 64 bytes, not a 16-bit bus and "
                          "2048 + 64 bytes");
    for (u32 s = 0; s < 4; ++s) EXPECT_TRUE(Device(s).ProgrammedBlocks().empty()) << "socket " << s;
}

}  // namespace
