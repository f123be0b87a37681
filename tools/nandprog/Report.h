// What a job leaves for the engineer: the per-socket summary, report.json, events.log and the
// device dumps.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "sim/job/JobRunner.h"

namespace nandprog {

struct SocketSummary {
    u32 hostSocket = 0;  // 1-4
    u32 index = 0;       // socket index, 4 - host socket
    bool active = false;
    bool passed = false;
    bool badBlocksKnown = false;  // the scan's listing was posted for this socket
    std::vector<u32> badBlocks;
    std::vector<sim::FailureRecord> failures;
};

struct JobSummary {
    u32 schemeId = 0;
    bool schemeIdKnown = false;
    std::string schemeName;
    std::vector<SocketSummary> sockets;  // host socket 1 first
};

const char* DevOpName(AlgorithmTypes::DEV_OP_E op);

// Reads the scheme and the per-socket bad-block listings out of the event log.
JobSummary Summarize(const sim::JobSpec& spec, const sim::JobResult& result);

void PrintSummary(const JobSummary& s, const sim::JobResult& result, std::ostream& out);

// Writes report.json, events.log, read.bin and the device dumps into dir.
void WriteOutputs(const std::string& dir, const JobSummary& s, const sim::JobResult& result, sim::Board& board,
                  bool fullDump);

}  // namespace nandprog
