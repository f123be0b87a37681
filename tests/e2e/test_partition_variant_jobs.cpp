// Whole jobs through the partition scheme variants: other keys and mark tables, page rules,
// counted partitions with a data offset, the XOR window, the OMAP boot copy, the EFS layouts
// and the three-partition layout, on both FPGA kinds, every socket's device checked block by
// block (see test_partition_support.h).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "e2e/test_partition_support.h"

namespace {

using namespace progtest;
using namespace partitionjob;

const std::vector<Part> kTwo = {{0, 5, 4}, {6, 11, 4}};
const std::vector<u32> kTwoData = {0, 1, 2, 3, 6, 7, 8, 9};
// Socket 1 skips a bad block in each partition, socket 2 is over partition 1's reserve.
const std::array<std::vector<u32>, 4> kTwoBad = {{{}, {1, 7}, {0 + 2, 3, 4}, {}}};
const std::array<std::vector<u32>, 4> kTwoPhys = {{kTwoData, {0, 2, 3, 4, 6, 8, 9, 10}, {}, kTwoData}};

std::map<std::string, u32> With(std::map<std::string, u32> a, const std::map<std::string, u32>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// The page words of one block: what a data offset of whole blocks is measured in.
constexpr u32 kBlockWords = 64 * 1056;

std::vector<JobCase> Cases() {
    std::vector<JobCase> c;
    // The QMP variants that differ only in keys, tables, selection and texts.
    const struct {
        const char* name;
        u32 id;
        std::map<std::string, u32> keys;
        const char* line;
    } plain[] = {
        {"Marvell", 0x69, Qmp(kTwo), "Not enough blocks in partition 0 on DUT2 \n"},
        {"Infinion", 0x88, PartitionKeys("IMP", 1, 16, kTwo), "Not enough blocks in partition 0 on DUT2 \n"},
        {"Velmor", 0xBE, Qmp(kTwo), "Not enough blocks in partition 0 on DUT2 \n"},
        {"QmpOmap", 0xD9, Qmp(kTwo), "Not enough blocks in partition 0 on SKT 2 \n"},
        {"QmpBrcmEcc", 0xE7, Qmp(kTwo), "Not enough blocks in partition 0 on SKT 2 \n"},
    };
    for (const auto& p : plain) {
        JobCase j = Case(p.name, p.id, p.keys, 12, kTwoData);
        j.bad = kTwoBad;
        j.phys = kTwoPhys;
        j.failed = 0x4;
        j.lines = {p.line};
        c.push_back(j);
    }
    {
        // Partitions 1-4 of two blocks with one of data, partition 5 blocks 8-11 with two: its
        // last data block (9) keeps 9 + 1 pages of a count of 64 + 9.
        JobCase j = Case("VelmorV2", 0xDD,
                         With(Qmp({{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 11, 2}}),
                              {{"QMP Partition 5 validpagecnt", 64 + 9}}),
                         12, {0, 2, 4, 6, 8, 9});
        j.bad = {{{}, {8}, {}, {3}}};
        j.phys = {{{0, 2, 4, 6, 8, 9}, {0, 2, 4, 6, 9, 10}, {0, 2, 4, 6, 8, 9}, {0, 2, 4, 6, 8, 9}}};
        for (u32 s = 0; s < 4; ++s)
            for (u32 page = 10; page < 64; ++page) j.pages[s][{9, page}] = {};
        c.push_back(j);
    }
    {
        // A program-only job leaves the image's erased pages unprogrammed.
        JobCase j = Case("SkipMlc", 0x99, Qmp(kTwo), 12, kTwoData);
        j.jobOperation = JOB_OP_PROGRAM;
        j.blankPages = {{0, 5}, {6, 63}, {9, 0}};
        j.bad = {{{2}, {}, {}, {}}};
        j.phys = {{{0, 1, 3, 4, 6, 7, 8, 9}, kTwoData, kTwoData, kTwoData}};
        for (u32 s = 0; s < 4; ++s)
            for (const PageKey& p : j.blankPages) j.pages[s][p] = {};
        c.push_back(j);
    }
    {
        // Bad blocks found by their main-area word 0 of page 0 alone (a device programmed before).
        // The format keeps that word erased in good blocks, so the power-down scan, which looks
        // the same way, finds what the power-up found.
        JobCase j = Case("QmpSpecialMark", 0xDB,
                         With(Qmp(kTwo), {{"bad block detection", 1}, {"BBM location Pages", 1}}), 12, kTwoData);
        j.erasedMainWords = {0};
        j.bad = {{{}, {1}, {}, {6}}};
        j.markWords = {};
        j.markMainWords = {0};
        j.phys = {{kTwoData, {0, 2, 3, 4, 6, 7, 8, 9}, kTwoData, {0, 1, 2, 3, 7, 8, 9, 10}}};
        c.push_back(j);
    }
    {
        // Data one block into the image: partition 0's data are image blocks 1-4 on blocks 0-5,
        // partition 1's image blocks 7-10 on blocks 6-11.
        const auto keys = With(PartitionKeys("QMP", 0, 2, kTwo), {{"QMP Max Partitions", 2}, {"QMP Data Offset", kBlockWords}});
        JobCase j = Case("QmpV21DataOffset", 0x73, keys, 12, {1, 2, 3, 4, 7, 8, 9, 10});
        j.bad = {{{}, {1, 7}, {2, 3, 4}, {}}};
        j.phys = {{kTwoData, {0, 2, 3, 4, 6, 8, 9, 10}, {}, kTwoData}};
        j.failed = 0x4;
        j.lines = {"Not enough blocks in partition 0 on DUT2 \n"};
        c.push_back(j);
    }
    {
        // Partition 0 one to one: socket 1's bad block 4 lies in its reserve; socket 2's block 7
        // is bad; socket 3's bad block 2 is a data block partition 0 cannot place.
        const auto keys = With(PartitionKeys("QMP", 0, 2, kTwo), {{"QMP Max Partitions", 2}, {"QMP Data Offset", 0}});
        JobCase j = Case("QuendrixK418", 0xB6, keys, 12, kTwoData);
        j.bad = {{{}, {4, 8}, {7}, {2}}};
        j.phys = {{kTwoData, {0, 1, 2, 3, 6, 7, 9, 10}, {}, {}}};
        j.failed = 0xC;
        j.lines = {"Block#7 is bad on DUT2 \n", "Image block 2 cannot be placed on DUT1 \n"};
        c.push_back(j);
    }
    {
        // Window blocks 0-5 are device blocks 4064-4069 on this device.
        JobCase j = Case("BroadcomXor", 0x56, Qmp({{0, 5, 4}}), 6, {0, 1, 2, 3});
        j.bad = {{{}, {4065}, {4064, 4066, 4067}, {}}};
        j.phys = {{{4064, 4065, 4066, 4067}, {4064, 4066, 4067, 4068}, {}, {4064, 4065, 4066, 4067}}};
        j.failed = 0x4;
        j.lines = {"Not enough blocks in partition 0 on DUT2 \n"};
        c.push_back(j);
    }
    {
        // Boot partition blocks 0-3: blocks 0-2 carry image block 0; partition 2 blocks 4-9.
        JobCase j = Case("SmpOmapBoot", 0x78, SmpBlocks({{0, 3, 1}, {4, 9, 4}}), 10, {0, 1, 2, 4, 5, 6, 7});
        j.bad = {{{}, {1}, {1, 2}, {5}}};
        j.phys = {{{0, 1, 2, 4, 5, 6, 7}, {0, 2, 3, 4, 5, 6, 7}, {}, {0, 1, 2, 4, 6, 7, 8}}};
        const std::vector<u8> boot = ImageBlock(PatternImage(10), 0);
        for (u32 s = 0; s < 4; ++s)
            for (u32 b : {1u, 2u})
                for (u32 page = 0; page < 64; ++page)
                    j.pages[s][{b, page}] = Slice(boot, PageOffset(0, page), kPageBytes);
        j.failed = 0x4;
        j.lines = {"Not enough blocks in partition 0 on DUT2 \n"};
        c.push_back(j);
    }
    {
        JobCase j = Case("SmpNoOmapBoot", 0x95, SmpBlocks(kTwo), 12, kTwoData);
        j.bad = kTwoBad;
        j.phys = kTwoPhys;
        j.failed = 0x4;
        j.lines = {"Not enough blocks in partition 0 on DUT2 \n"};
        c.push_back(j);
    }
    // EFS: boot/code blocks 0-3 with a padding of four up to the device's FS start at block 8;
    // the image's file system from image block 6; image blocks 4 and 5 are the gap.
    const std::map<std::string, u32> efs = {
        {"EFS: Boot/Code Partition Size", 4}, {"EFS: Image Start block", 6}, {"EFS: Device Start block", 8}};
    {
        JobCase j = Case("Msm6100Efs", 0x09, efs, 10, {0, 1, 2, 3, 6, 7, 8, 9});
        j.bad = {{{}, {1, 9}, {8}, {0 + 1, 2, 3, 4, 5}}};
        j.phys = {{{0, 1, 2, 3, 8, 9, 10, 11}, {0, 2, 3, 4, 8, 10, 11, 12}, {}, {}}};
        j.failed = 0xC;
        j.failData = 0;
        j.lines = {"Device FS Start block is bad on DUT 2.",
                   "There are too many bad blocks before the FS start on the device need:4 blocks of padding on DUT1 \n"};
        c.push_back(j);
    }
    {
        JobCase j = Case("Msm6280Efs", 0x38, efs, 10, {0, 1, 2, 3, 6, 7, 8, 9});
        j.bad = {{{}, {1, 9}, {8}, {20, 30, 40, 50, 60}}};
        j.phys = {{{0, 1, 2, 3, 8, 9, 10, 11}, {0, 2, 3, 4, 8, 10, 11, 12}, {0, 1, 2, 3, 9, 10, 11, 12}, {}}};
        j.failed = 0x8;
        j.failData = 0;
        j.lines = {"Reserved block array too small, need:5 blocks on DUT1 \n"};
        c.push_back(j);
    }
    {
        // The gap image blocks 4 and 5 go on after the boot partition, below the FS start.
        JobCase j = Case("MsmEfsSkip", 0x2B, efs, 10, {0, 1, 2, 3, 6, 7, 8, 9});
        j.programBlocks = std::make_pair(0u, 9u);
        j.bad = {{{}, {1, 9}, {8}, {}}};
        j.phys = {{{0, 1, 2, 3, 8, 9, 10, 11}, {0, 2, 3, 4, 8, 10, 11, 12}, {0, 1, 2, 3, 9, 10, 11, 12},
                   {0, 1, 2, 3, 8, 9, 10, 11}}};
        c.push_back(j);
    }
    {
        // Boot code blocks 0-3 with a reserve of one, tokens 4-7 with one, the OS image from 8.
        JobCase j = Case("Dravik", 0x5D,
                         {{"DMP: BootCode Parition MaxBB", 1},
                          {"DMP: Tokens Parition MaxBB", 1},
                          {"DMP: Tokens Parition Physical Block starts", 4},
                          {"DMP: OS Image Parition Physical Block starts", 8}},
                         12, {0, 1, 2, 4, 5, 6, 8, 9, 10, 11});
        j.bad = {{{}, {0 + 1, 5, 9}, {1, 2}, {4, 6}}};
        j.phys = {{{0, 1, 2, 4, 5, 6, 8, 9, 10, 11}, {0, 2, 3, 4, 6, 7, 8, 10, 11, 12}, {}, {}}};
        j.failed = 0xC;
        j.lines = {"There are too many bad blocks#2 in bootcode partition on DUT2 \n",
                   "There are too many bad blocks#2 in tokens partition on DUT3 \n"};
        c.push_back(j);
    }
    return c;
}

class PartitionVariantJobTest : public PartitionJobTest, public ::testing::WithParamInterface<std::tuple<JobCase, bool>> {};

TEST_P(PartitionVariantJobTest, EachSocketHoldsTheImageWhereTheSchemePutsIt) {
    RunAndCheck(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PartitionVariantJobTest, ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Bool()),
                         CaseAndPath);

}  // namespace
