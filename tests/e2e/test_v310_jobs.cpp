// Whole jobs of "MTK PJN/RB7/VM4 Style V310" on both FPGA kinds: an IM file programmed onto
// four fresh devices with bad blocks in their boot, code and FS areas, and a second job on the
// same devices, whose page-check scan reads each device's re-mark block back beside a device
// that is still fresh. Every device is checked block by block against what the target expects.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/test_program_support.h"
#include "support/ImFileBuilder.h"

namespace {

using namespace progtest;
using testsupport::StandardIm;
using testsupport::StandardSocket;

constexpr u32 kV310 = 0xE8;

// Every block of a device that is not erased, by physical block.
using Contents = std::map<u32, std::vector<u8>>;
using Snapshot = std::array<Contents, 4>;

Snapshot Take(sim::Board& board) {
    Snapshot s;
    for (u32 i = 0; i < 4; ++i)
        for (u32 b : board.Device(i)->ProgrammedBlocks()) s[i][b] = board.Device(i)->ReadBlockRaw(b);
    return s;
}

void Restore(sim::Board& board, const Snapshot& s) {
    for (u32 i = 0; i < 4; ++i)
        for (const auto& blk : s[i])
            for (u32 p = 0; p < kPagesPerBlock; ++p)
                board.Device(i)->WritePageRaw(blk.first, p, blk.second.data() + PageOffset(0, p), kPageBytes);
}

std::string BadBlockListing(u32 i, const std::vector<u32>& bad) {
    char text[160];
    int n = std::snprintf(text, sizeof text, "Skt%u bad blocks= <%2u>", 4 - i, static_cast<u32>(bad.size()));
    for (u32 b : bad) n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " %u,", b);
    return text;
}

class V310Jobs : public ProgramJobTest {
protected:
    // A job at "bad block detection" level, on devices that hold `devices` (null: fresh).
    sim::JobDescription Job(bool accelerated, u32 level, const Snapshot* devices) {
        sim::JobDescription j = ProgramJob(image, accelerated, kV310);
        j.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
        j.windowBlocks = 4;
        j.features["Check BB Marker In DataFile"] = 0;
        j.features["bad block detection"] = level;
        for (u32 i = 0; i < 4; ++i)
            for (u32 b : sockets[i].bad) j.socketSetups[i].faults.badBlocks.push_back(Bad(b));
        j.prepareBoard = [this, devices](sim::Board& board) {
            if (devices) Restore(board, *devices);
            before = Take(board);
        };
        return j;
    }

    // Each image block of the socket at its physical block, page by page as the target expects
    // it; every other block as it was before the job.
    void ExpectDevice(u32 i) {
        std::map<u32, u32> holds;  // physical block -> image block
        for (u32 b = 0; b < StandardIm::kBlocks; ++b)
            if (sockets[i].placement[b] != testsupport::kUnplaced) holds[sockets[i].placement[b]] = b;
        std::set<u32> blocks;
        for (u32 b : Device(i).ProgrammedBlocks()) blocks.insert(b);
        for (const auto& e : before[i]) blocks.insert(e.first);
        for (const auto& h : holds) blocks.insert(h.first);
        for (u32 phys : blocks) {
            const std::vector<u8> now = Device(i).ReadBlockRaw(phys);
            const auto h = holds.find(phys);
            if (h == holds.end()) {
                const auto was = before[i].find(phys);
                EXPECT_TRUE(was != before[i].end() ? now == was->second : Device(i).IsBlockErased(phys))
                    << "socket " << i << ": block " << phys << " changed";
                continue;
            }
            for (u32 p = 0; p < kPagesPerBlock; ++p)
                EXPECT_TRUE(Slice(now, PageOffset(0, p), kPageBytes) ==
                            testsupport::StandardDevicePage(image, sockets[i], h->second, p))
                    << "socket " << i << ": image block " << h->second << " page " << p << " at block " << phys;
        }
    }

    void ExpectJob(const sim::JobResult& r) {
        EXPECT_EQ(r.failed, 0x8);
        EXPECT_EQ(Reports(r), std::vector<Report>{Report(AlgorithmTypes::READ, 0x8, 0, 1)});
        for (u32 i = 0; i < 4; ++i) {
            // The scan found each device's factory bad blocks, and nothing else.
            EXPECT_TRUE(Logged(r, BadBlockListing(i, sockets[i].bad))) << BadBlockListing(i, sockets[i].bad);
            ExpectDevice(i);
        }
        EXPECT_TRUE(Logged(r, "Not enough blocks on SKT 1 \n"));
    }

    const std::vector<u8> image = StandardIm::Build();
    const std::array<StandardSocket, 4> sockets = testsupport::StandardSockets();
    Snapshot before;
};

class V310FreshJobTest : public V310Jobs, public ::testing::WithParamInterface<bool> {};

TEST_P(V310FreshJobTest, ProgramsFreshDevicesThePageCheckJudgedFresh) { ExpectJob(RunClean(Job(GetParam(), 1, nullptr))); }

INSTANTIATE_TEST_SUITE_P(Fpga, V310FreshJobTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(PathName(i.param)); });

using Repeat = std::tuple<bool, u32>;  // accelerated FPGA, "bad block detection" of the second job

class V310RepeatJobTest : public V310Jobs, public ::testing::WithParamInterface<Repeat> {};

TEST_P(V310RepeatJobTest, ReadsTheRemarkBlocksBackBesideAFreshDevice) {
    const bool accelerated = std::get<0>(GetParam());
    ExpectJob(RunClean(Job(accelerated, 0, nullptr)));
    // The same devices again: sockets 1-3 carry their re-mark blocks, socket 4 (index 3), which
    // the first job failed, is still fresh. The scan must tell each apart and find the same bad
    // blocks, among them those on blocks no job wrote, whose marks sit in the spare area alone.
    const Snapshot programmed = Take(runner.GetBoard());
    ExpectJob(RunClean(Job(accelerated, std::get<1>(GetParam()), &programmed)));
    EXPECT_TRUE(Take(runner.GetBoard()) == programmed) << "the second job wrote what the first one did";
}

INSTANTIATE_TEST_SUITE_P(Levels, V310RepeatJobTest, ::testing::Combine(::testing::Bool(), ::testing::Values(1u, 2u)),
                         [](const ::testing::TestParamInfo<Repeat>& i) {
                             return std::string(PathName(std::get<0>(i.param))) + "_Level" +
                                    std::to_string(std::get<1>(i.param));
                         });

}  // namespace
