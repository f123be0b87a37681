// Whole jobs through the partition schemes on this device: erase, blank check, program, verify
// and read with factory bad blocks that differ per socket, on both FPGA kinds. Afterwards every
// socket's device is compared block by block with the layout worked out here: each selected
// image block on its physical block, the table pages of the table scheme byte for byte, the
// factory bad blocks as they were before the job (or zero-filled where the scheme asks for
// it), and every other block of the device erased.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bbm/codes/ReedSolomon9.h"
#include "e2e/test_partition_support.h"

namespace {

using namespace progtest;
using namespace partitionjob;

// The Linux-MTD table page of a 16-bit device with these bad blocks: block states, the
// pair-swapped signature and version at 512, the i.MX sector code at 519.
std::vector<u8> LinuxTablePage(const std::vector<u32>& bad) {
    std::vector<u8> p(kPageBytes, 0xFF);
    for (u32 b : bad) p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    const u8 head[] = {0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF};
    std::copy(head, head + sizeof head, p.begin() + 512);
    Rs9SectorCode(p.data(), p.size(), 0, &p[519]);
    return p;
}

// Partitions 0-5 and 6-11 with four data blocks each (reserves of two).
const std::vector<Part> kTwo = {{0, 5, 4}, {6, 11, 4}};
const std::vector<u32> kTwoData = {0, 1, 2, 3, 6, 7, 8, 9};

std::vector<JobCase> Cases() {
    std::vector<JobCase> c;
    {
        JobCase j = Case("Qmp", 0x1A, Qmp(kTwo), 12, kTwoData);
        // Socket 1 at partition 2's reserve; socket 2 one over partition 1's; socket 3 a bad
        // block in a reserve only. The host does not program image block 1: the scheme keeps that.
        j.bad = {{{}, {1, 7, 8}, {2, 3, 4}, {10}}};
        j.programBlocks = std::make_pair(2u, 11u);
        j.images = {2, 3, 6, 7, 8, 9};
        j.phys = {{{2, 3, 6, 7, 8, 9}, {3, 4, 6, 9, 10, 11}, {}, {2, 3, 6, 7, 8, 9}}};
        j.failed = 0x4;
        j.lines = {"Not enough blocks in partition 0 on SKT 2 \n"};
        c.push_back(j);
    }
    for (u32 id : {0x74u, 0x72u}) {
        // Partitions 1 and 3. The host does not program image block 0; the generic rule selects
        // every data block whatever the host said.
        JobCase j = Case(id == 0x74 ? "Generic" : "XLoader", id, Qmp({{0, 5, 4}, {kUnused, 0, 0}, {8, 11, 2}}), 12,
                  {0, 1, 2, 3, 8, 9});
        j.programBlocks = std::make_pair(1u, 11u);
        j.bad = {{{5}, {1}, {}, {8, 9, 10}}};
        j.phys = {{{0, 1, 2, 3, 8, 9}, {0, 2, 3, 4, 8, 9}, {0, 1, 2, 3, 8, 9}, {}}};
        j.failed = 0x8;
        j.lines = {"Not enough blocks in partition 2 on DUT1 \n"};
        c.push_back(j);
    }
    {
        // Zero fill of initially bad blocks: socket 3's bad blocks take programs.
        JobCase j = Case("NfcMpf", 0x81, Qmp(kTwo), 12, kTwoData);
        j.bad = {{{}, {4}, {}, {2, 9}}};
        j.badProgrammable = 0x8;
        j.zeroFill = true;
        j.markWords = {0, 5};  // the NFC mark table ANDs spare words 0 and 5
        j.phys = {{kTwoData, kTwoData, kTwoData, {0, 1, 3, 4, 6, 7, 8, 10}}};
        c.push_back(j);
    }
    {
        JobCase j = Case("Smp", 0x42, SmpBlocks(kTwo), 12, kTwoData);
        j.bad = {{{3}, {}, {6, 7, 8}, {11}}};
        j.phys = {{{0, 1, 2, 4, 6, 7, 8, 9}, kTwoData, {}, kTwoData}};
        j.failed = 0x4;
        j.lines = {"Not enough blocks in partition 1 on DUT2 \n"};
        c.push_back(j);
    }
    {
        // Blocks 2-5 in pairs: a bad block 3 moves the pairs 2/3 and 4/5 to 4/5 and 6/7.
        JobCase j = Case("SmpV21", 0xD7, SmpBlocks({{0, 9, 6}}), 10, {0, 1, 2, 3, 4, 5});
        j.features["SWP: Special Range Start Block"] = 2;
        j.features["SWP: Special Range End Block"] = 5;
        j.bad = {{{}, {3}, {1}, {2, 4, 8}}};
        j.phys = {{{0, 1, 2, 3, 4, 5}, {0, 1, 4, 5, 6, 7}, {0, 2, 3, 4, 5, 6}, {}}};
        // Socket 4 loses the pairs 2/3, 4/5 and 8/9, three bad blocks within a reserve of four:
        // image blocks 4 and 5 find no room before block 10.
        j.failed = 0x8;
        j.lines = {"Image block 4 cannot be placed on DUT1 \n"};
        c.push_back(j);
    }
    {
        // Table from partition 2's Start (block 4) on; socket 3's bad block 2049 cannot be
        // recorded; socket 4's bad blocks are zero-filled.
        JobCase j = Case("LinuxMtdTable", 0xA0, Qmp({{0, 3, 2}, {4, 7, 3}}), 8, {0, 1, 4, 5, 6});
        j.bad = {{{}, {2, 5, 4000}, {2049}, {1, 6}}};
        j.badProgrammable = 0x8;
        j.zeroFill = true;
        j.markWords = {0, 5};  // the NFC mark table ANDs spare words 0 and 5
        j.phys = {{{0, 1, 4, 5, 6}, {0, 1, 4, 6, 7}, {}, {0, 2, 4, 5, 7}}};
        for (u32 s : {0u, 1u, 3u})
            for (u32 b : {4u, 5u, 6u}) j.pages[s][{b, 0}] = LinuxTablePage(j.bad[s]);
        j.failed = 0x4;
        j.lines = {"Bad block 2049 on DUT2 cannot be recorded in the bad block table \n"};
        c.push_back(j);
    }
    return c;
}

class PartitionSchemeJobTest : public PartitionJobTest, public ::testing::WithParamInterface<std::tuple<JobCase, bool>> {};

TEST_P(PartitionSchemeJobTest, EachSocketHoldsTheImageWhereTheSchemePutsIt) {
    RunAndCheck(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PartitionSchemeJobTest, ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Bool()),
                         CaseAndPath);

// A layout that cannot be programmed ends the job in Initialize, before any device is touched.
TEST_F(PartitionJobTest, AnOverlappingLayoutEndsTheJobBeforeAnyDeviceIsTouched) {
    sim::JobDescription jobDesc = ProgramJob(PatternImage(4), false, 0x1A);
    for (const auto& f : Qmp({{0, 5, 4}, {5, 11, 4}})) jobDesc.features[f.first] = f.second;
    const sim::JobResult r = Run(jobDesc);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, ERR_ALGO_JOB);
    EXPECT_EQ(r.error->text, "QMP Partition 2 (blocks 5 to 11) overlaps or comes before QMP Partition 1 (blocks 0 to 5)");
    EXPECT_EQ(r.errorStage, "Initialize");
    for (u32 s = 0; s < 4; ++s) EXPECT_TRUE(Device(s).ProgrammedBlocks().empty()) << "socket " << s;
}

}  // namespace
