// Common ground of the device-cycle tests (power-up, erase, marking): whole jobs through the
// job runner with the real device geometry, the test-only scheme registered for the test's life,
// and small readers for what a job leaves behind.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/DeviceTables.h"
#include "sim/job/JobRunner.h"
#include "sim/nand/NandDevice.h"
#include "sim/ose/Ose.h"
#include "support/TestSchemeScan.h"

namespace cycletest {

constexpr u32 kNone = 0x00;
constexpr u32 kSkip = 0x01;
constexpr u32 kBlocks = 8192;
constexpr u32 kPageBytes = 2112;
constexpr u32 kMainBytes = 2048;

inline sim::FactoryBadBlock Bad(u32 block, u16 mark = 0x0000, std::vector<u32> pages = {0, 1}) {
    sim::FactoryBadBlock b;
    b.block = block;
    b.mark = mark;
    b.markPages = std::move(pages);
    return b;
}

// A job with the given scheme and no operations (power-up and power-down only); the tests add
// what they look at.
inline sim::JobDescription PowerUpJob(u32 scheme) {
    sim::JobDescription jobDesc;
    jobDesc.operations.clear();
    jobDesc.features["Bad block handling type"] = scheme;
    return jobDesc;
}

inline std::string Failure(AlgorithmTypes::DEV_OP_E op, u8 mask, u32 addr, u16 data) {
    char text[64];
    std::snprintf(text, sizeof text, "op=%d mask=0x%X addr=0x%X data=0x%X", static_cast<int>(op), mask, addr, data);
    return text;
}

inline std::vector<std::string> Failures(const sim::JobResult& r) {
    std::vector<std::string> out;
    for (const auto& f : r.failures) out.push_back(Failure(f.op, f.mask, f.address, f.data));
    return out;
}

inline std::vector<std::string> LogLines(const sim::JobResult& r, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : r.eventLog)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

// The result codes of the job's operations, in order.
inline std::vector<int> Codes(const sim::JobResult& r) {
    std::vector<int> out;
    for (const auto& o : r.operations) out.push_back(o.code);
    return out;
}

inline bool Logged(const sim::JobResult& r, const std::string& line) {
    return std::find(r.eventLog.begin(), r.eventLog.end(), line) != r.eventLog.end();
}

inline size_t CountOf(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<size_t>(std::count(v.begin(), v.end(), s));
}

// The scheme's device-set calls of the record, without the scan-state resets.
inline std::vector<std::string> SchemeCalls() {
    std::vector<std::string> out;
    for (const auto& c : testsupport::ScanRecord().calls)
        if (c != "BB_InitialHandleBBMark") out.push_back(c);
    return out;
}

// The scheme's ReportBadBlock calls, in order.
inline std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const auto& c : testsupport::ScanRecord().calls)
        if (c.compare(0, 14, "ReportBadBlock") == 0) out.push_back(c);
    return out;
}

// Sets device-table bits for one test and puts the table back afterwards.
class DeviceTableScope {
public:
    DeviceTableScope() : m_saved(_parms) {}
    ~DeviceTableScope() { _parms = m_saved; }
    DeviceTableScope(const DeviceTableScope&) = delete;
    DeviceTableScope& operator=(const DeviceTableScope&) = delete;

private:
    DEVPARMS m_saved;
};

class CycleTest : public ::testing::Test {
protected:
    void SetUp() override { sim::DebugChannel::Clear(); }
    // A table's next case starts with no traces and nothing recorded; the scheme's configuration
    // is the case's to set.
    static void NextCase() {
        sim::DebugChannel::Clear();
        testsupport::ScanRecord() = {};
    }

    // Runs the job and checks what every job must leave: the module destroyed and its buffer
    // empty, no host memory problem, no protocol violation.
    sim::JobResult Run(const sim::JobDescription& jobDesc) {
        sim::JobResult r = runner.Run(jobDesc);
        EXPECT_TRUE(r.destroyed);
        EXPECT_TRUE(r.alignedBufferEmpty);
        EXPECT_TRUE(r.memoryProblems.empty()) << r.memoryProblems.front();
        EXPECT_TRUE(r.violations.empty()) << r.violations.front();
        return r;
    }

    sim::NandDevice& Device(u32 socket) { return *runner.GetBoard().Device(socket); }

    testsupport::ScanSchemeScope scheme;
    sim::JobRunner runner;
};

}  // namespace cycletest
