// Common ground of the whole jobs through the reserved-pool and header schemes: factory bad
// blocks per socket, what they held before the job, and the check that a device holds exactly
// the blocks the scheme placed there, its factory bad blocks unchanged, and nothing else.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/test_program_support.h"
#include "support/BlockLists.h"

namespace resjobs {

using Bytes = std::vector<u8>;
using PerSocket = std::array<std::vector<u32>, 4>;
constexpr u32 kLeftOut = 0xFFFFFFFFu;

using testsupport::Blocks;
using testsupport::Join;

inline void FactoryBad(sim::JobDescription& jobDesc, const PerSocket& bad) {
    for (u32 s = 0; s < 4; ++s)
        for (u32 b : bad[s]) jobDesc.socketSetups[s].faults.badBlocks.push_back(progtest::Bad(b));
}

inline progtest::Report ReadReport(u8 mask) { return progtest::Report{AlgorithmTypes::READ, mask, 0, 1}; }

// The job ran every operation to RES_OK, failed exactly the sockets of `failed` at power-up
// (each with the scheme's READ report) and posted each of `lines`.
inline void ExpectVerdicts(const sim::JobResult& r, size_t operations, u8 failed,
                           const std::vector<std::string>& lines) {
    EXPECT_EQ(cycletest::Codes(r), std::vector<int>(operations, RES_OK));
    std::vector<progtest::Report> reports;
    for (u32 s = 0; s < 4; ++s)
        if (failed & (1u << s)) reports.push_back(ReadReport(static_cast<u8>(1u << s)));
    std::string log;
    for (const std::string& l : r.eventLog) log += "\n  " + l;
    EXPECT_EQ(progtest::Reports(r), reports) << "event log:" << log;
    for (const std::string& line : lines) EXPECT_TRUE(progtest::Logged(r, line)) << line;
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(r.SocketPassed(s), !((failed >> s) & 1u)) << "socket " << s;
}

// What the factory bad blocks of each socket hold once the devices sit in their sockets,
// whatever the stand-in writes into them: a job leaves them as they were.
class BadBlocksBefore {
public:
    // Chains onto the job's own board preparation, if it has one.
    void Record(sim::JobDescription& jobDesc, const PerSocket& bad) {
        auto own = jobDesc.prepareBoard;
        auto state = m_blocks;
        jobDesc.prepareBoard = [own, state, bad](sim::Board& board) {
            if (own) own(board);
            for (u32 s = 0; s < 4; ++s) {
                (*state)[s].clear();
                if (!board.Device(s)) continue;
                for (u32 b : bad[s]) (*state)[s][b] = board.Device(s)->ReadBlockRaw(b);
            }
        };
    }
    const std::map<u32, Bytes>& Of(u32 s) const { return (*m_blocks)[s]; }

private:
    std::shared_ptr<std::array<std::map<u32, Bytes>, 4>> m_blocks =
        std::make_shared<std::array<std::map<u32, Bytes>, 4>>();
};

// Socket s holds `expected` (physical block to its 64 pages) and its factory bad blocks as they
// were; every other block is erased.
inline void ExpectDeviceHolds(sim::NandDevice& d, u32 s, const std::map<u32, Bytes>& expected,
                              const std::map<u32, Bytes>& badBefore) {
    std::set<u32> written;
    for (const auto& e : expected) {
        EXPECT_TRUE(written.insert(e.first).second);
        EXPECT_FALSE(badBefore.count(e.first)) << "socket " << s << ": block " << e.first << " is a factory bad block";
        const Bytes got = d.ReadBlockRaw(e.first);
        if (got == e.second) continue;
        size_t k = 0;
        while (k < got.size() && got[k] == e.second[k]) ++k;
        ADD_FAILURE() << "socket " << s << ", block " << e.first << ": first difference in page "
                      << k / progtest::kPageBytes << " at byte " << k % progtest::kPageBytes;
    }
    for (const auto& b : badBefore) {
        written.insert(b.first);
        EXPECT_TRUE(d.ReadBlockRaw(b.first) == b.second) << "socket " << s << ": bad block " << b.first << " changed";
    }
    const std::vector<u32> programmed = d.ProgrammedBlocks();
    for (u32 b : programmed)
        EXPECT_TRUE(written.count(b)) << "socket " << s << ": block " << b << " written though nothing belongs there";
}

// The whole cycle (erase, blank check, program, verify, read of socket index readSocket) of
// `image` through the scheme, four image blocks a window, on devices with these factory bad
// blocks; `before` records what they hold before the job.
inline sim::JobDescription CycleJob(std::vector<u8> image, bool accelerated, u32 scheme,
                                    const std::map<std::string, u32>& features, const PerSocket& bad, u32 readSocket,
                                    BadBlocksBefore& before) {
    sim::JobDescription jobDesc = progtest::ProgramJob(std::move(image), accelerated, scheme);
    jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify,
                          sim::JobOp::Read};
    jobDesc.readSocket = readSocket;
    jobDesc.windowBlocks = 4;
    for (const auto& f : features) jobDesc.features[f.first] = f.second;
    FactoryBad(jobDesc, bad);
    before.Record(jobDesc, bad);
    return jobDesc;
}

// Table cases run on both FPGA kinds: "<case>_<path>".
template <class Case>
std::string CaseAndPath(const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + progtest::PathName(std::get<1>(info.param));
}

}  // namespace resjobs
