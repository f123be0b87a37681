// Common ground of the partition schemes' whole jobs: a case says where each programmed image
// block lands on each socket and which pages differ from the image; the job runs erase, blank
// check, program, verify and a read, and every socket's device is then checked block by block
// over the whole device.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e/test_program_support.h"

namespace partitionjob {

using namespace progtest;

constexpr u32 kUnused = 0xFFFFFFFFu;  // a Start that marks a partition as not used

struct Part {
    u32 start, end, length;
};

// "<prefix> Partition <n> Start/End/Length" for n = first .. first + count - 1: the parts given,
// then unused partitions.
inline std::map<std::string, u32> PartitionKeys(const std::string& prefix, u32 first, u32 count,
                                                const std::vector<Part>& parts) {
    std::map<std::string, u32> keys;
    for (u32 j = 0; j < count; ++j) {
        const std::string n = prefix + " Partition " + std::to_string(first + j);
        const Part p = j < parts.size() ? parts[j] : Part{kUnused, 0, 0};
        keys[n + " Start"] = p.start;
        keys[n + " End"] = p.end;
        keys[n + " Length"] = p.length;
    }
    return keys;
}

inline std::map<std::string, u32> Qmp(const std::vector<Part>& parts) { return PartitionKeys("QMP", 1, 16, parts); }

// SMP keys over whole blocks: pages first x 64 .. last x 64 + 63, data x 64 pages.
inline std::map<std::string, u32> SmpBlocks(const std::vector<Part>& parts) {
    std::vector<Part> pages;
    for (const Part& p : parts) pages.push_back({p.start * 64, p.end * 64 + 63, p.length * 64});
    std::map<std::string, u32> k = PartitionKeys("SMP", 1, static_cast<u32>(parts.size()), pages);
    k["SMP Partition Number"] = static_cast<u32>(parts.size());
    return k;
}

using PageKey = std::pair<u32, u32>;  // image block, page

struct JobCase {
    std::string name;
    u32 scheme = 0;
    std::map<std::string, u32> features;
    u32 imageBlocks = 0;
    std::vector<u32> images;  // the image blocks the job programs, ascending
    // Per socket: where each of `images` lands; empty on a socket failed at power-up.
    std::array<std::vector<u32>, 4> phys;
    std::array<std::vector<u32>, 4> bad;  // factory bad blocks, marked in pages 0 and 1
    // Spare words that carry 0x0000 in pages 0 and 1 of each bad block: the words the scheme's
    // mark table compares, besides the device's own mark word.
    std::vector<u32> markWords{0};
    std::vector<u32> markMainWords;  // main-area words of pages 0 and 1 that carry 0x0000 too
    u8 badProgrammable = 0;               // sockets whose bad blocks take programs
    bool zeroFill = false;                // the scheme has pages 0 and 1 of bad blocks zeroed
    // Per socket, pages that differ from the image: their bytes, or none (left erased).
    std::array<std::map<PageKey, std::vector<u8>>, 4> pages;
    std::vector<PageKey> blankPages;  // image pages made all 0xFF before the job
    std::vector<u32> erasedMainWords;  // main-area words of pages 0 and 1 made 0xFFFF in every image block
    std::optional<std::pair<u32, u32>> programBlocks;
    std::optional<u32> jobOperation;
    bool read = true;  // end with a read of the first passing socket
    u8 failed = 0;     // sockets failed at power-up, with READ reports
    u16 failData = 1;  // the data word of those reports
    std::vector<std::string> lines;
};
inline void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

inline JobCase Case(const std::string& name, u32 scheme, const std::map<std::string, u32>& features, u32 imageBlocks,
                    const std::vector<u32>& images) {
    JobCase c;
    c.name = name;
    c.scheme = scheme;
    c.features = features;
    c.imageBlocks = imageBlocks;
    c.images = images;
    return c;
}

inline std::string CaseAndPath(const ::testing::TestParamInfo<std::tuple<JobCase, bool>>& info) {
    return std::get<0>(info.param).name + "_" + PathName(std::get<1>(info.param));
}

class PartitionJobTest : public ProgramJobTest {
protected:
    // What socket s's block for image block `image` holds after the job.
    static std::vector<u8> Expected(const JobCase& c, const std::vector<u8>& image, u32 s, u32 imageBlk) {
        std::vector<u8> block = ImageBlock(image, imageBlk);
        for (const auto& pg : c.pages[s]) {
            if (pg.first.first != imageBlk) continue;
            const std::vector<u8> bytes = pg.second.empty() ? std::vector<u8>(kPageBytes, 0xFF) : pg.second;
            std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(PageOffset(0, pg.first.second)));
        }
        return block;
    }

    void RunAndCheck(const JobCase& c, bool accelerated) {
        std::vector<u8> image = PatternImage(c.imageBlocks);
        for (const PageKey& p : c.blankPages) FillPage(image, p.first, p.second, 0xFF);
        for (u32 b = 0; b < c.imageBlocks; ++b)
            for (u32 page : {0u, 1u})
                for (u32 w : c.erasedMainWords) std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(PageOffset(b, page) + 2 * w), 2, 0xFF);
        sim::JobDescription jobDesc = ProgramJob(image, accelerated, c.scheme);
        jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
        jobDesc.windowBlocks = 4;
        for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
        jobDesc.programBlocks = c.programBlocks;
        jobDesc.jobOperation = c.jobOperation;
        int readSocket = -1;
        for (u32 s = 0; s < 4 && readSocket < 0; ++s)
            if (!(c.failed & (1u << s))) readSocket = static_cast<int>(s);
        if (c.read && readSocket >= 0) {
            jobDesc.operations.push_back(sim::JobOp::Read);
            jobDesc.readSocket = static_cast<u32>(readSocket);
        }
        for (u32 s = 0; s < 4; ++s)
            for (u32 b : c.bad[s]) {
                sim::FactoryBadBlock f = Bad(b);
                f.programmable = (c.badProgrammable >> s) & 1;
                jobDesc.socketSetups[s].faults.badBlocks.push_back(f);
            }
        // The bad blocks as the devices hold them before the job: the job must leave them so.
        std::array<std::map<u32, std::vector<u8>>, 4> before;
        jobDesc.prepareBoard = [&](sim::Board& board) {
            for (u32 s = 0; s < 4; ++s)
                for (u32 b : c.bad[s]) {
                    sim::NandDevice& d = *board.Device(s);
                    for (u32 page : {0u, 1u}) {
                        for (u32 w : c.markWords) d.WriteWordRaw(b, page, d.Description().mainWords + w, 0x0000);
                        for (u32 w : c.markMainWords) d.WriteWordRaw(b, page, w, 0x0000);
                    }
                    before[s][b] = d.ReadBlockRaw(b);
                }
        };

        const sim::JobResult r = RunClean(jobDesc);
        EXPECT_EQ(cycletest::Codes(r), std::vector<int>(jobDesc.operations.size(), RES_OK));
        std::vector<Report> reports;
        for (u32 s = 0; s < 4; ++s)
            if (c.failed & (1u << s)) reports.push_back(Report{AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, c.failData});
        EXPECT_EQ(Reports(r), reports);
        for (const std::string& line : c.lines) EXPECT_TRUE(Logged(r, line)) << line;

        for (u32 s = 0; s < 4; ++s) {
            const bool passed = !(c.failed & (1u << s));
            EXPECT_EQ(r.SocketPassed(s), passed) << "socket " << s;
            ASSERT_EQ(c.phys[s].size(), passed ? c.images.size() : 0u) << "the case's socket " << s;
            std::set<u32> written;
            for (u32 b : c.bad[s]) {
                written.insert(b);
                std::vector<u8> want = before[s].at(b);
                // Only sockets left in the job at the first program call are filled.
                if (c.zeroFill && passed && ((c.badProgrammable >> s) & 1))
                    std::fill_n(want.begin(), 2 * kPageBytes, 0x00);
                EXPECT_TRUE(Device(s).ReadBlockRaw(b) == want) << "socket " << s << ", bad block " << b;
            }
            for (u32 k = 0; k < c.phys[s].size(); ++k) {
                const u32 p = c.phys[s][k];
                EXPECT_TRUE(written.insert(p).second) << "socket " << s << ": block " << p << " twice";
                EXPECT_TRUE(Device(s).ReadBlockRaw(p) == Expected(c, image, s, c.images[k]))
                    << "socket " << s << ", image block " << c.images[k] << " at physical block " << p;
                for (const auto& pg : c.pages[s]) {
                    if (pg.first.first != c.images[k] || !pg.second.empty()) continue;
                    EXPECT_EQ(Device(s).ProgramCount(p, pg.first.second), 0u)
                        << "socket " << s << ", image block " << c.images[k] << " page " << pg.first.second;
                }
            }
            const std::vector<u32> programmed = Device(s).ProgrammedBlocks();
            EXPECT_EQ(std::set<u32>(programmed.begin(), programmed.end()), written) << "socket " << s;
        }
        if (!c.read || readSocket < 0) return;
        ASSERT_EQ(r.readData.size(), image.size());
        for (u32 k = 0; k < c.images.size(); ++k)
            EXPECT_TRUE(ImageBlock(r.readData, c.images[k]) == Expected(c, image, static_cast<u32>(readSocket), c.images[k]))
                << "read image block " << c.images[k];
    }
};

}  // namespace partitionjob
