// Common ground of the whole-job program and read tests: pattern images, the job runner with
// the checks every job must pass, and readers of what the devices hold afterwards.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/test_powerup_fixture.h"
#include "frame/DeviceTables.h"
#include "sim/job/JobRunner.h"
#include "sim/nand/NandDevice.h"

namespace progtest {

constexpr u32 kPagesPerBlock = 64;
constexpr u32 kPageBytes = 2112;  // 1056 bus words, high byte first
constexpr u32 kMainBytes = 2048;
constexpr u32 kBlockBytes = kPagesPerBlock * kPageBytes;
constexpr u32 kSchemeSkip = 0x01;
constexpr u16 kStatusExpected = 0xC0;  // what a program status compares against: ready, not protected

inline size_t PageOffset(u32 block, u32 page) {
    return static_cast<size_t>(block) * kBlockBytes + static_cast<size_t>(page) * kPageBytes;
}

// A pattern image in which no page is all 0xFF and the bad-block mark word (spare word 0) of
// every page is 0xFFFF, so that the image carries no mark of its own. seed tells images apart.
inline std::vector<u8> PatternImage(u32 blocks, u32 seed = 0) {
    std::vector<u8> image(static_cast<size_t>(blocks) * kBlockBytes);
    for (size_t k = 0; k < image.size(); ++k) {
        const size_t inPage = k % kPageBytes;
        image[k] = (inPage == kMainBytes || inPage == kMainBytes + 1)
                       ? 0xFF
                       : static_cast<u8>((k * 13 + (k / kPageBytes) * 7 + seed * 101 + (k >> 9)) & 0xFF);
    }
    return image;
}

inline void FillPage(std::vector<u8>& image, u32 block, u32 page, u8 value) {
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(PageOffset(block, page)), kPageBytes, value);
}

inline std::vector<u8> Slice(const std::vector<u8>& image, size_t offset, size_t bytes) {
    const auto first = image.begin() + static_cast<std::ptrdiff_t>(offset);
    return std::vector<u8>(first, first + static_cast<std::ptrdiff_t>(bytes));
}
inline std::vector<u8> ImagePage(const std::vector<u8>& image, u32 block, u32 page) {
    return Slice(image, PageOffset(block, page), kPageBytes);
}
inline std::vector<u8> ImageBlock(const std::vector<u8>& image, u32 block) {
    return Slice(image, PageOffset(block, 0), kBlockBytes);
}

inline sim::FactoryBadBlock Bad(u32 block) {
    sim::FactoryBadBlock b;
    b.block = block;
    return b;
}

inline sim::ProgramFailure ProgFail(u32 block, u32 page) {
    sim::ProgramFailure f;
    f.block = block;
    f.page = page;
    return f;
}

// A failure report as the host received it, comparable as a whole.
using Report = std::tuple<int, u8, u32, u16>;  // operation, socket mask, address, data
inline Report ProgReport(u8 mask, u32 block, u32 page) {
    return Report{AlgorithmTypes::PROGRAM, mask, block << 12 | page, kStatusExpected};
}
inline std::vector<Report> Reports(const sim::JobResult& r) {
    std::vector<Report> out;
    for (const sim::FailureRecord& f : r.failures) out.emplace_back(f.op, f.mask, f.address, f.data);
    return out;
}

// count blocks from first on.
inline std::vector<u32> Range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k) v.push_back(first + k);
    return v;
}

inline bool Logged(const sim::JobResult& r, const std::string& line) {
    return std::find(r.eventLog.begin(), r.eventLog.end(), line) != r.eventLog.end();
}

// A job of this device that programs `image` through the given scheme.
inline sim::JobDescription ProgramJob(std::vector<u8> image, bool accelerated = false, u32 scheme = kSchemeSkip) {
    sim::JobDescription jobDesc;
    jobDesc.image = std::move(image);
    jobDesc.operations = {sim::JobOp::Program};
    jobDesc.accelerated = accelerated;
    jobDesc.windowBlocks = 2;
    jobDesc.features["Bad block handling type"] = scheme;
    return jobDesc;
}

inline const char* PathName(bool accelerated) { return accelerated ? "Sequencer" : "Standard"; }

// Device-table bits for one test (the device-cycle tests' scope).
using cycletest::DeviceTableScope;

// The device record of a target whose image is `blocks` blocks, for one job (0 keeps this
// device's own, whose image is the whole device).
class ImageBlocksRecord {
public:
    explicit ImageBlocksRecord(u32 blocks) : m_saved(alg_params) {
        if (blocks) alg_params.imageBlocks = blocks;
    }
    ~ImageBlocksRecord() { alg_params = m_saved; }
    ImageBlocksRecord(const ImageBlocksRecord&) = delete;
    ImageBlocksRecord& operator=(const ImageBlocksRecord&) = delete;

private:
    StdNandParamsPins m_saved;
};

// Where two blocks (or pages) first differ, for a message; pages of pageBytes.
inline std::string FirstDifference(const std::vector<u8>& got, const std::vector<u8>& want, u32 pageBytes = kPageBytes) {
    if (got.size() != want.size()) return "size " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
    for (size_t k = 0; k < want.size(); ++k)
        if (got[k] != want[k]) {
            std::ostringstream os;
            os << "page " << k / pageBytes << " byte " << k % pageBytes << ": 0x" << std::hex << int{got[k]}
               << ", expected 0x" << int{want[k]};
            return os.str();
        }
    return "";
}

// The job ended in Initialize with this error, before any operation ran.
inline void ExpectInitializeError(const sim::JobResult& r, u32 code, const std::string& text) {
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.errorStage, "Initialize");
    EXPECT_EQ(r.error->code, code);
    EXPECT_EQ(r.error->text, text);
    EXPECT_TRUE(r.operations.empty());
    EXPECT_TRUE(r.failures.empty());
}

class ProgramJobTest : public ::testing::Test {
protected:
    // Runs the job and checks what every job leaves: the module destroyed and its buffer
    // empty, no host memory problem, no protocol violation on the board or a device.
    sim::JobResult Run(const sim::JobDescription& jobDesc) {
        sim::JobResult r = runner.Run(jobDesc);
        EXPECT_TRUE(r.destroyed);
        EXPECT_TRUE(r.alignedBufferEmpty);
        for (const std::string& p : r.memoryProblems) ADD_FAILURE() << p;
        for (const std::string& v : r.violations) ADD_FAILURE() << v;
        return r;
    }
    // The job ran to its end without an error from the module.
    sim::JobResult RunClean(const sim::JobDescription& jobDesc) {
        sim::JobResult r = Run(jobDesc);
        EXPECT_FALSE(r.error) << r.error->code << " \"" << r.error->text << "\" in " << r.errorStage;
        return r;
    }

    sim::NandDevice& Device(u32 socket) { return *runner.GetBoard().Device(socket); }

    // Every image block b of the sockets in `sockets` sits at physical block placement[s][b]
    // (default: b), byte for byte.
    void ExpectDevicesHold(const std::vector<u8>& image, u8 sockets = 0xF,
                           const std::map<u32, std::vector<u32>>& placement = {}) {
        const u32 blocks = static_cast<u32>(image.size() / kBlockBytes);
        for (u32 s = 0; s < 4; ++s) {
            if (!(sockets & (1u << s))) continue;
            const auto where = placement.find(s);
            for (u32 b = 0; b < blocks; ++b) {
                const u32 phys = where == placement.end() ? b : where->second.at(b);
                EXPECT_TRUE(Device(s).ReadBlockRaw(phys) == ImageBlock(image, b))
                    << "socket " << s << ", image block " << b << " at physical block " << phys;
            }
        }
    }

    sim::JobRunner runner;
};

}  // namespace progtest
