// Common ground of the whole-job tests of the vendor image-format schemes: devices of this page
// geometry with another block count (for the layouts this device's block count or bad-block
// allowance does not suit), device records with a smaller image, the job with per-socket
// factory bad blocks, and the check of every socket's device block by block against what the
// scheme's layout puts where. Factory bad blocks must be left as they were before the job.
#pragma once
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "algorithm/stdnand/StdNand.h"
#include "e2e/test_program_support.h"

namespace vendorjob {

using namespace progtest;

// This device's page geometry on a device of `blocks` blocks of which `badMax` may be bad, with
// an image record of `imageBlocks` blocks.
struct TestDevice {
    u32 blocks;
    u32 badMax;
    u32 imageBlocks;
};

inline sim::NandDescription Description(u32 blocks) {
    sim::NandDescription d = sim::NandDescription::ThisDevice();
    d.blocks = blocks;
    d.dies[0].lastBlk = blocks - 1;
    return d;
}

// The device records of a test device, and the algorithm built from them.
struct TestDeviceRecords {
    explicit TestDeviceRecords(const TestDevice& d) {
        params.devBlocks = d.blocks;
        params.imageBlocks = d.imageBlocks;
        params.blkBadMax = d.badMax;
    }
    KSAlgorithm* Create() { return StdNand::CreateObj(&parms, _pins, _sects, &params, 0, 0, 0, 0, 0, false); }

    DEVPARMS parms = _parms;
    StdNandParamsPins params = alg_params;
};

// What each socket's factory bad blocks held once the devices sat in their sockets.
using BadBlockState = std::array<std::map<u32, std::vector<u8>>, 4>;
using BadBlocks = std::array<std::vector<u32>, 4>;

// A block of the expected device: its bytes, and what it is, for the messages.
struct Held {
    std::vector<u8> bytes;
    std::string what;
};
using DeviceLayout = std::map<u32, Held>;  // physical block -> content

// A block made of `pages` pages of kPageBytes each.
inline std::vector<u8> BlockOf(const std::vector<std::vector<u8>>& pages) {
    std::vector<u8> b;
    for (const auto& p : pages) b.insert(b.end(), p.begin(), p.end());
    return b;
}

inline void PagePut(std::vector<u8>& block, u32 page, const std::vector<u8>& bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(page) * kPageBytes);
}

class VendorJobTest : public ProgramJobTest {
protected:
    // A program job of `image` through `scheme` with each socket's factory bad blocks (marked
    // as the stand-in marks them); the state of the bad blocks is taken before the module loads.
    sim::JobDescription Job(std::vector<u8> image, bool accelerated, u32 scheme,
                            const std::array<std::vector<u32>, 4>& bad) {
        sim::JobDescription jobDesc = ProgramJob(std::move(image), accelerated, scheme);
        jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
        for (u32 s = 0; s < 4; ++s)
            for (u32 b : bad[s]) jobDesc.socketSetups[s].faults.badBlocks.push_back(Bad(b));
        *m_badBefore = BadBlockState{};
        auto state = m_badBefore;
        jobDesc.prepareBoard = [state, bad](sim::Board& board) {
            for (u32 s = 0; s < 4; ++s)
                for (u32 b : bad[s]) (*state)[s][b] = board.Device(s)->ReadBlockRaw(b);
        };
        return jobDesc;
    }
    // The job ran to its end and every operation passed (for the sockets left in it).
    sim::JobResult RunAll(const sim::JobDescription& jobDesc) {
        const sim::JobResult r = RunClean(jobDesc);
        for (const sim::OperationResult& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;
        return r;
    }
    void OnTestDevice(sim::JobDescription& jobDesc, const TestDevice& d) {
        m_records = std::make_unique<TestDeviceRecords>(d);
        jobDesc.device = Description(d.blocks);
        TestDeviceRecords* records = m_records.get();
        jobDesc.algorithm = [records] { return records->Create(); };
    }

    // Socket s holds exactly `layout`, its factory bad blocks as they were, and nothing else.
    void ExpectSocket(u32 s, const DeviceLayout& layout) {
        sim::NandDevice& dev = Device(s);
        std::set<u32> holding;
        for (const auto& b : (*m_badBefore)[s]) {
            holding.insert(b.first);
            EXPECT_TRUE(dev.ReadBlockRaw(b.first) == b.second) << "socket " << s << ": bad block " << b.first << " changed";
            EXPECT_EQ(layout.count(b.first), 0u) << "socket " << s << ": the layout uses bad block " << b.first;
        }
        for (const auto& h : layout) {
            const std::vector<u8> got = dev.ReadBlockRaw(h.first);
            EXPECT_TRUE(got == h.second.bytes) << "socket " << s << ", " << h.second.what << " at block " << h.first
                                               << ": " << FirstDifference(got, h.second.bytes);
            // An all-0xFF block reads as erased: it is not among the blocks holding data.
            if (std::any_of(h.second.bytes.begin(), h.second.bytes.end(), [](u8 v) { return v != 0xFF; }))
                holding.insert(h.first);
        }
        const std::vector<u32> programmed = dev.ProgrammedBlocks();
        EXPECT_EQ(std::set<u32>(programmed.begin(), programmed.end()), holding) << "socket " << s;
    }

    std::shared_ptr<BadBlockState> m_badBefore = std::make_shared<BadBlockState>();
    std::unique_ptr<TestDeviceRecords> m_records;
};

}  // namespace vendorjob
