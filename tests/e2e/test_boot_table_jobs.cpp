// Whole jobs of the boot-table and BCH table schemes: erase, blank check, program, verify and
// read with factory bad blocks that differ per socket, on both FPGA kinds. "Skip_MX31",
// "Skip_iMX51_2Kpage" and "Skip MPF WQRD" run on this device; "Skip with HLW", "Skip_MX51",
// "Skip_YR_BBT" and "Skip in Partitions with Table" refuse it in Initialize and run on test-only
// devices of the geometry they are made for. The host holds only the image blocks a job needs
// (those near the device's end, where the boot and table blocks are). Every socket's device is
// then compared block by block with the layout worked out from the formats: each programmed
// image block where the scheme puts it, its boot, table, header or record pages per socket, the
// factory bad blocks as they were, and nothing else written.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/test_partition_support.h"
#include "e2e/test_table_jobs.h"

namespace {

using namespace progtest;
using namespace tablepages;
using namespace tablejob;

// 8-bit, 4096 + 224 bytes a page: the i.MX51 boot device.
constexpr TestGeometry kTestMx51 = {8, 4096, 224, 64, 1024, 20};
// 8-bit, 4096 + 128 bytes a page, 128 pages a block: the pairwise table device.
constexpr TestGeometry kTestPair = {8, 4096, 128, 128, 4096, 40};

class TableSchemeJobTest : public TableJobTest, public ::testing::WithParamInterface<std::tuple<TableJob, bool>> {};

TEST_P(TableSchemeJobTest, EachSocketHoldsWhatItsTargetReads) {
    RunAndCheck(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

// ---- The cases --------------------------------------------------------------------------------

TableJob Hlw() {
    TableJob c = Job("Hlw", 0x54, "Skip with HLW", &kTestLargePage8, 998, 6);
    // N = 1004 blocks are programmed: image blocks 1000 to 1003 are the boot blocks.
    c.imagePrepare = [](const TableJob& j, Bytes& image) {
        for (u32 b = 1000; b < 1004; ++b) {
            BootTable t;
            t.field52 = 3 + b;
            for (u32 n = 0; n < 4; ++n) t.records[n] = {0, 10 * n + b - 1000};
            t.records[15] = {0, 1020 + b - 1000};
            BootTableWrite(ImagePageAt(j, image, b, 0), t, 16);
        }
    };
    // None; a bad top block; block 0 bad; the allowed 20.
    c.bad = {{{}, {5, 1023, 1021}, {0, 9}, Range(2, 20)}};
    c.failed = 0x4;
    c.lines = {"Block 0 is bad on Skt2"};
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        Blocks out;
        SkipBlocks(j, image, s, 998, 999, out);
        for (u32 b = 1000; b < 1004; ++b) {
            Bytes blk = BlockOf(j, image, b);
            PagePut(j, blk, 0, HlwPage(PageOf(j, image, b, 0), j.bad[s], 1024));
            out[TopGood(j.bad[s], 1024, 1004 - b)] = blk;
        }
        return out;
    };
    // The boot blocks are not read back.
    c.readPlace = [](const TableJob& j, u32 s, u32 b) { return b < 1000 ? SkipPlace(j.bad[s], b) : kNone; };
    return c;
}

TableJob Mx31() {
    TableJob c = Job("Mx31", 0x86, "Skip_MX31", nullptr, 8186, 6);
    c.blankCheck = false;  // it selects every block below its reserve
    c.imagePrepare = [](const TableJob& j, Bytes& image) {
        BootTable t;
        t.field52 = 9;
        t.records[0] = {0, 3};
        t.records[1] = {0, 4000};
        t.records[2] = {0xFF, 77};
        t.records[9] = {0, 8000};
        t.records[15] = {0, 8189};
        BootTableWrite(ImagePageAt(j, image, 8188, 0), t, 16);
    };
    // None; scattered and a bad top block; block 0 bad; the allowed 160.
    c.bad = {{{}, {3, 4, 10, 700, 8190}, {0, 9}, Range(2, 160)}};
    c.failed = 0x4;
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        return BootBlocks([&](u32 b) { return BlockOf(j, image, b); }, 2112, 8, false, j.bad[s], 8192, 160);
    };
    // Image blocks 8186 and 8187 are not programmed: their places read erased.
    c.readPlace = [](const TableJob& j, u32 s, u32 b) { return BootPlaced(j.bad[s], 8192, 160, b); };
    return c;
}

TableJob Mx51() {
    TableJob c = Job("Mx51", 0xB1, "Skip_MX51", &kTestMx51, 1000, 24);
    c.imagePrepare = [](const TableJob& j, Bytes& image) {
        BootTable t;
        t.records[0] = {0, 1000};  // the BADT block: image block D - B - 4, which the host programs
        t.records[1] = {0, 0};
        // The records after record 9 name blocks, so no later run of block 0 names another BADT block.
        for (u32 n = 2; n < 15; ++n) t.records[n] = {0xFF, n < 9 ? 0 : n};
        t.records[9] = {0, 700};
        t.records[15] = {0, 1023};
        BootTableWrite(ImagePageAt(j, image, 1020, 0), t, 26);
        const u8 badt[4] = {0x42, 0x41, 0x44, 0x54};
        std::copy(badt, badt + 4, ImagePageAt(j, image, 1000, 0));
    };
    // None; a bad top block; block 0 bad; one fewer than the allowed 20.
    c.bad = {{{}, {10, 20, 1022}, {0}, Range(2, 19)}};
    c.failed = 0x4;
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        Blocks out = BootBlocks([&](u32 b) { return BlockOf(j, image, b); }, 4320, 4, true, j.bad[s], 1024, 20);
        Bytes badt = BlockOf(j, image, 1000);
        PagePut(j, badt, 0, BadtPage(PageOf(j, image, 1000, 0), j.bad[s]));
        out[SkipPlace(j.bad[s], 1000)] = badt;
        return out;
    };
    c.readPlace = [](const TableJob& j, u32 s, u32 b) { return BootPlaced(j.bad[s], 1024, 20, b); };
    return c;
}

TableJob Yr() {
    TableJob c = Job("Yr", 0xE3, "Skip_YR_BBT", &kTestLargePage8, 1000, 24);
    // None; a bad top block; block 0 bad; 19 bad blocks, which put image block 1003 on a table
    // block: that socket is failed for it.
    c.bad = {{{4, 5}, {1023}, {0}, Range(2, 19)}};
    c.failed = 0xC;
    c.lines = {"Bad blocks push image block 1003 past the blocks below the table blocks on Skt1"};
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        Blocks out;
        SkipBlocks(j, image, s, 1000, 1003, out);
        const u32 count = static_cast<u32>(j.bad[s].size());
        for (u32 copy = 0; copy < 2; ++copy) {
            const u32 b = 1023 - copy;
            Bytes blk = BlockOf(j, image, b);
            PagePut(j, blk, 0, YrHeader(copy, count, 2112, 2048));
            PagePut(j, blk, 1, YrTable(j.bad[s], 1024, 2112, 2048));
            out[TopGood(j.bad[s], 1024, copy + 1)] = blk;
        }
        return out;
    };
    c.readPlace = [](const TableJob& j, u32 s, u32 b) {
        if (b >= 1022) return TopGood(j.bad[s], 1024, 1024 - b);
        return b < 1004 ? SkipPlace(j.bad[s], b) : kNone;
    };
    return c;
}

TableJob IMx51TwoK() {
    TableJob c = Job("IMx51TwoK", 0xC5, "Skip_iMX51_2Kpage", nullptr, 8020, 172);
    // One partition, blocks 8020 to 8031 with 8 blocks of data, in main-area bytes.
    const u32 blockBytes = 64 * 2048;
    c.features = {{"SMP Partition Number", 1},
                  {"SMP Partition 1 Start", 8020 * blockBytes},
                  {"SMP Partition 1 End", 8032 * blockBytes - 1},
                  {"SMP Partition 1 Length", 8 * blockBytes}};
    // None; scattered; a bad block the table cannot hold; the states of three blocks in a byte.
    c.bad = {{{}, {100, 2000}, {4000}, {4, 5, 6, 2047}}};
    c.failed = 0x4;
    c.lines = {"Bad block 4000 on Skt2 cannot be recorded in the bad block table"};
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        Blocks out;
        SkipBlocks(j, image, s, 8020, 8027, out);
        for (bool mirror : {false, true}) {
            const u32 b = mirror ? 8190 : 8191;
            Bytes blk = BlockOf(j, image, b);
            PagePut(j, blk, 0, IMx51Table(j.bad[s], mirror, 2112));
            out[TopGood(j.bad[s], 8192, 8192 - b)] = blk;
        }
        return out;
    };
    c.readPlace = [](const TableJob& j, u32 s, u32 b) {
        if (b >= 8190) return TopGood(j.bad[s], 8192, 8192 - b);
        return b < 8032 ? SkipPlace(j.bad[s], b) : kNone;
    };
    return c;
}

const PairLayout kPairDefaults = {4096, 64, 208, 112, 128, 4096};

TableJob Pair() {
    TableJob c = Job("PairTable", 0xB7, "Skip in Partitions with Table", &kTestPair, 62, 12);
    // None; a bad pair among the table blocks; block 0 bad; bad blocks in both partitions.
    c.bad = {{{}, {66, 67}, {0}, {5, 65, 70, 201}}};
    c.failed = 0x4;
    c.expected = [](const TableJob& j, const Bytes& image, u32 s) {
        const PairSocket e = PairPlace(kPairDefaults, j.bad[s]);
        Blocks out;
        for (u32 b = 64; b < 74; ++b) {
            Bytes blk = BlockOf(j, image, b);
            for (u32 p = 0; p < 128; ++p) {
                bool last = false;
                if (PairTablePageIs(kPairDefaults, b, p, &last))
                    PagePut(j, blk, p, PairTablePage(kPairDefaults, PageOf(j, image, b, p), b, p, e));
            }
            out[e.map[b]] = blk;
        }
        return out;
    };
    c.readPlace = [](const TableJob& j, u32 s, u32 b) { return PairPlace(kPairDefaults, j.bad[s]).map[b]; };
    return c;
}

std::vector<TableJob> Jobs() { return {Hlw(), Mx31(), Mx51(), Yr(), IMx51TwoK(), Pair()}; }

INSTANTIATE_TEST_SUITE_P(Schemes, TableSchemeJobTest, ::testing::Combine(::testing::ValuesIn(Jobs()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TableJob, bool>>& i) {
                             return std::get<0>(i.param).name + "_" + PathName(std::get<1>(i.param));
                         });

// ---- Skip MPF WQRD: the partition jobs' own check --------------------------------------------

using partitionjob::JobCase;
using partitionjob::Part;

class WqrdJobTest : public partitionjob::PartitionJobTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WqrdJobTest, Block0CarriesEachSocketsRecordAndStatusPages) {
    std::map<std::string, u32> keys = partitionjob::PartitionKeys("QMP", 1, 16, {{0, 5, 4}, {6, 11, 4}});
    for (u32 n = 1; n <= 16; ++n) keys["QMP Partition " + std::to_string(n) + " Attribute"] = 0;
    JobCase j = partitionjob::Case("Wqrd", 0xED, keys, 12, {0, 1, 2, 3, 6, 7, 8, 9});
    // None; one bad block in each partition; block 0 bad; three in partition 1's reserve of two.
    j.bad = {{{}, {2, 7}, {0}, {1, 2, 3}}};
    j.phys = {{{0, 1, 2, 3, 6, 7, 8, 9}, {0, 1, 3, 4, 6, 8, 9, 10}, {}, {}}};
    j.failed = 0xC;
    j.lines = {"Block 0 is bad on Skt2", "Not enough blocks in partition 0 on DUT1 \n"};
    for (u32 s : {0u, 1u}) {
        for (u32 p = 0; p < 3; ++p) j.pages[s][{0, p}] = WqrdRecord(j.bad[s], kPageBytes, kMainBytes);
        j.pages[s][{0, 3}] = WqrdStatus(j.bad[s], kPageBytes, kMainBytes);
    }
    RunAndCheck(j, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Fpga, WqrdJobTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(PathName(i.param)); });

// ---- Schemes that cannot start on this device ---------------------------------------------------

struct Refusal {
    const char* name;
    u32 scheme;
    u32 code;
    const char* file;
    const char* text;
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class TableRefusalTest : public ProgramJobTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TableRefusalTest, TheJobEndsInInitializeBeforeAnyDeviceIsTouched) {
    const Refusal& c = GetParam();
    const sim::JobResult r = Run(ProgramJob(PatternImage(2), false, c.scheme));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.errorStage, "Initialize");
    EXPECT_EQ(r.error->code, c.code);
    EXPECT_EQ(r.error->file, c.file);
    EXPECT_EQ(r.error->text, c.text);
    for (u32 s = 0; s < 4; ++s) EXPECT_TRUE(Device(s).ProgrammedBlocks().empty()) << "socket " << s;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, TableRefusalTest,
    ::testing::Values(Refusal{"Hlw", 0x54, ERR_ALGO_JOB, "..\\BBMgr_Skip_HLW", "device data width specified niether 16 nor 8!?"},
                      Refusal{"Mx51", 0xB1, ERR_BLOCK_RANGE, "..\\BBMgr_Skip_MX51", ""},
                      Refusal{"Yr", 0xE3, ERR_ALGO_JOB, "..\\BBMgr_Skip_YR_BBT", "Not supported NAND GEOMETRY "},
                      Refusal{"PairTable", 0xB7, ERR_ALGO_JOB, "..\\BBMgr_Skip_Partition_Table",
                              "Skip in Partitions with Table needs pages of 4096 + 128 bytes and an even number of "
                              "pages a block, not 2048 + 64 bytes and 64 pages"}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace
