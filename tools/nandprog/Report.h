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
    // The scan's listing was posted for this socket (not for one failed before the listing).
    bool badBlocksKnown = false;
    u32 badBlocksFound = 0;
    std::vector<u32> badBlocks;  // the listed ones; a scheme may list fewer than it found
    std::vector<sim::FailureRecord> failures;
};

struct JobSummary {
    u32 schemeId = 0;
    bool schemeIdKnown = false;
    std::string schemeName;
    std::vector<SocketSummary> sockets;  // host socket 1 first
};

const char* DevOpName(AlgorithmTypes::DEV_OP_E op);

// An event-log entry as one line of events.log: without its closing line break, inner breaks
// written as \n.
std::string EventLogFileLine(const std::string& entry);

// Reads the scheme and the per-socket bad-block listings out of the event log.
JobSummary Summarize(const sim::JobDescription& jobDesc, const sim::JobResult& result);

void PrintSummary(const JobSummary& s, const sim::JobResult& result, std::ostream& out);

// Writes report.json, events.log, read.bin and the device dumps into dir. Throws
// std::exception (filesystem_error, runtime_error) naming the file that cannot be written.
void WriteOutputs(const std::string& dir, const JobSummary& s, const sim::JobResult& result, sim::Board& board,
                  bool fullDump);

}  // namespace nandprog
