// Common ground of the on-device table schemes' whole jobs: a case names the scheme, its
// settings, the image blocks the host holds (often near the device's end, where the tables
// are), the factory bad blocks of each socket and, per socket, what its device holds afterwards
// block by block. The job erases, blank-checks, programs, verifies and reads, on this device or
// on a test-only device of the scheme's geometry; every socket's device is then compared block
// by block (the factory bad blocks unchanged, nothing else written). A second job on the same
// devices starts them from a snapshot of the first job's.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/test_device_records.h"
#include "e2e/test_program_support.h"
#include "support/TablePages.h"

namespace tablejob {

using namespace progtest;
using tablepages::Bytes;

constexpr TestGeometry kThis = {16, 1024, 32, 64, 8192, 160};

using Blocks = std::map<u32, Bytes>;       // physical block -> its bytes
using Snapshot = std::array<Blocks, 4>;    // every programmed block of each socket's device

struct TableJob {
    std::string name;
    u32 scheme = 0;
    std::string displayName;
    TestGeometry geometry = kThis;
    bool testDevice = false;
    std::map<std::string, u32> features;
    u32 imageFirst = 0, imageBlocks = 0;
    // Writes the scheme's tables into the image (block 0 of it being imageFirst).
    std::function<void(const TableJob&, Bytes&)> imagePrepare;
    std::array<std::vector<u32>, 4> bad;
    u8 sockets = 0xF;  // in the job; the others' devices are left as they are
    // Marks the whole of each factory bad block, not only its spare area.
    bool badWholeBlock = false;
    u8 failed = 0;
    // The failure reports; empty: one READ report with address 0 and data 1 per failed socket.
    std::vector<Report> reports;
    std::vector<std::string> lines;
    // Left out where the scheme selects most of the device, whose blank check would take long.
    bool blankCheck = true;
    bool read = true;
    u32 windowBlocks = 4;  // image blocks per window
    // The scheme's pre-programmed block (an image block): programmed and verified before the
    // pass, out of the host's selection from then on (until the next power-up), each of its
    // pages programmed once.
    std::optional<u32> preProgBlock;
    // What a socket that passes holds: physical block -> bytes.
    std::function<Blocks(const TableJob&, const Bytes& image, u32 socket)> expected;
    // Where Read finds image block b on a socket (kNone: it reads erased data).
    std::function<u32(const TableJob&, u32 socket, u32 b)> readPlace;
};
inline void PrintTo(const TableJob& c, std::ostream* os) { *os << c.name; }

inline TableJob Job(const char* name, u32 scheme, const char* displayName, const TestGeometry* testDevice, u32 first,
                    u32 blocks) {
    TableJob c;
    c.name = name;
    c.scheme = scheme;
    c.displayName = displayName;
    if (testDevice) c.geometry = *testDevice;
    c.testDevice = testDevice != nullptr;
    c.imageFirst = first;
    c.imageBlocks = blocks;
    return c;
}

// Main bytes from a pattern, the spare area erased, so the image carries no mark of its own.
inline Bytes GeoImage(const TestGeometry& g, u32 blocks, u32 seed) {
    Bytes image(static_cast<size_t>(blocks) * g.BlockBytes(), 0xFF);
    for (size_t k = 0; k < image.size(); ++k)
        if (k % g.PageBytes() < g.MainBytes()) image[k] = static_cast<u8>(k * 13 + k / g.PageBytes() * 7 + seed * 101 + (k >> 9));
    return image;
}

inline Bytes PageOf(const TableJob& c, const Bytes& image, u32 b, u32 page) {
    const TestGeometry& g = c.geometry;
    const auto at = image.begin() + static_cast<std::ptrdiff_t>((b - c.imageFirst) * g.BlockBytes() + page * g.PageBytes());
    return Bytes(at, at + g.PageBytes());
}
inline Bytes BlockOf(const TableJob& c, const Bytes& image, u32 b) {
    const TestGeometry& g = c.geometry;
    const auto at = image.begin() + static_cast<std::ptrdiff_t>((b - c.imageFirst) * g.BlockBytes());
    return Bytes(at, at + g.BlockBytes());
}
inline void PagePut(const TableJob& c, Bytes& block, u32 page, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(page * c.geometry.PageBytes()));
}
inline u8* ImagePageAt(const TableJob& c, Bytes& image, u32 b, u32 page) {
    return &image[(b - c.imageFirst) * c.geometry.BlockBytes() + page * c.geometry.PageBytes()];
}
// The image's blocks from..to as the skip puts them, unchanged.
inline void SkipBlocks(const TableJob& c, const Bytes& image, u32 s, u32 from, u32 to, Blocks& out) {
    for (u32 b = from; b <= to; ++b) out[tablepages::SkipPlace(c.bad[s], b)] = BlockOf(c, image, b);
}

class TableJobTest : public ProgramJobTest {
protected:
    // Runs the case on devices that hold `devices` (null: fresh ones) and checks what it must
    // leave; returns every socket's programmed blocks afterwards.
    Snapshot RunAndCheck(const TableJob& c, bool accelerated, const Snapshot* devices = nullptr) {
        const TestGeometry& g = c.geometry;
        Bytes image = GeoImage(g, c.imageBlocks, c.scheme);
        if (c.imagePrepare) c.imagePrepare(c, image);
        sim::JobDescription jobDesc = ProgramJob(image, accelerated, c.scheme);
        jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
        if (!c.blankCheck) jobDesc.operations.erase(jobDesc.operations.begin() + 1);
        if (c.read) jobDesc.operations.push_back(sim::JobOp::Read);
        jobDesc.imageFirstBlock = c.imageFirst;
        jobDesc.windowBlocks = c.windowBlocks;
        jobDesc.sockets = c.sockets;
        for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
        const u8 passing = static_cast<u8>(c.sockets & ~c.failed);
        // The first socket that passes with bad blocks, so that Read follows the placement.
        u32 readSocket = 4;
        for (u32 s = 4; s-- > 0;)
            if ((passing >> s) & 1 && (readSocket == 4 || !c.bad[s].empty())) readSocket = s;
        if (readSocket == 4) readSocket = 0;
        jobDesc.readSocket = readSocket;
        for (u32 s = 0; s < 4; ++s)
            for (u32 b : c.bad[s]) {
                sim::FactoryBadBlock f = Bad(b);
                if (c.badWholeBlock) f.extent = sim::MarkExtent::Block;
                jobDesc.socketSetups[s].faults.badBlocks.push_back(f);
            }
        TestDeviceRecords records(g);
        if (c.testDevice) {
            jobDesc.device = TestDevice(g);
            jobDesc.algorithm = [&records] { return records.Create(); };
        }
        std::array<Blocks, 4> before;
        jobDesc.prepareBoard = [&](sim::Board& board) {
            for (u32 s = 0; s < 4; ++s) {
                sim::NandDevice& d = *board.Device(s);
                if (devices)
                    for (const auto& blk : (*devices)[s])
                        for (u32 p = 0; p < g.pagesPerBlock; ++p)
                            d.WritePageRaw(blk.first, p, blk.second.data() + static_cast<size_t>(p) * g.PageBytes(), g.PageBytes());
                for (u32 b : c.bad[s]) before[s][b] = d.ReadBlockRaw(b);
            }
        };

        std::vector<bool> preProgSelected;
        if (c.preProgBlock)
            jobDesc.progress = [&](const std::string& stage) {
                if (stage == "verify")
                    preProgSelected.push_back(runner.Host().BlockSelected(BLK_FLAG_PROGRAM, *c.preProgBlock));
            };
        const sim::JobResult r = RunClean(jobDesc);
        if (c.preProgBlock) {
            EXPECT_FALSE(preProgSelected.empty());
            for (bool selected : preProgSelected) EXPECT_FALSE(selected) << "the pre-programmed block is in the pass";
        }
        EXPECT_TRUE(Logged(r, "Bad blocking scheme = " + c.displayName));
        EXPECT_EQ(cycletest::Codes(r), std::vector<int>(jobDesc.operations.size(), RES_OK));
        EXPECT_EQ(r.failed, c.failed & c.sockets);
        std::vector<Report> reports = c.reports;
        if (reports.empty())
            for (u32 s = 0; s < 4; ++s)
                if (c.failed & c.sockets & (1u << s)) reports.push_back(Report{AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1});
        EXPECT_EQ(Reports(r), reports);
        for (const std::string& line : c.lines) EXPECT_TRUE(Logged(r, line)) << line;

        Snapshot after;
        for (u32 s = 0; s < 4; ++s) {
            const bool passed = (passing >> s) & 1;
            EXPECT_EQ(r.SocketPassed(s), passed) << "socket " << s;
            // A socket that fails keeps what it held (its blocks of an earlier job, its marks).
            Blocks want = passed ? c.expected(c, image, s) : (devices ? (*devices)[s] : Blocks{});
            for (const auto& b : before[s]) {
                EXPECT_TRUE(!passed || want.count(b.first) == 0) << "socket " << s << ": data on bad block " << b.first;
                want[b.first] = b.second;  // unchanged by the job
            }
            std::set<u32> blocks;
            for (const auto& w : want) {
                blocks.insert(w.first);
                const Bytes got = Device(s).ReadBlockRaw(w.first);
                EXPECT_TRUE(got == w.second) << "socket " << s << ", block " << w.first << ": "
                                             << FirstDifference(got, w.second, g.PageBytes());
            }
            const std::vector<u32> programmed = Device(s).ProgrammedBlocks();
            EXPECT_EQ(std::set<u32>(programmed.begin(), programmed.end()), blocks) << "socket " << s;
            for (u32 b : programmed) after[s][b] = Device(s).ReadBlockRaw(b);
            if (passed && c.preProgBlock) {
                const u32 phys = *c.preProgBlock;  // where these cases have it
                for (u32 p = 0; p < g.pagesPerBlock; ++p) EXPECT_EQ(Device(s).ProgramCount(phys, p), 1u) << s << " page " << p;
            }
        }
        if (!c.read) return after;
        // Read gives back what the read socket holds where the scheme says each image block is.
        EXPECT_EQ(r.readData.size(), image.size());
        if (r.readData.size() != image.size()) return after;
        const Blocks held = c.expected(c, image, readSocket);
        for (u32 b = c.imageFirst; b < c.imageFirst + c.imageBlocks; ++b) {
            const u32 phys = c.readPlace(c, readSocket, b);
            const auto it = held.find(phys);
            const Bytes want = it != held.end() ? it->second : Bytes(g.BlockBytes(), 0xFF);
            const Bytes got = BlockOf(c, r.readData, b);
            EXPECT_TRUE(got == want) << "read of image block " << b << ": " << FirstDifference(got, want, g.PageBytes());
        }
        return after;
    }
};

}  // namespace tablejob
