// What a job leaves for the engineer: the per-socket summary, report.json, events.log and the
// device dumps. Each part of the summary and each section of the report has its own function.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "sim/job/JobRunner.h"

namespace nandprog {

// What a non-erased device block holds, worked out from the device's contents and the image
// alone, so that it holds whatever the scheme did.
struct BlockUse {
    enum Kind { kImage, kGenerated, kMark };
    u32 block = 0;       // physical
    Kind kind = kGenerated;
    u32 imageBlock = 0;  // kImage: the image block whose main area it holds (a device block number)
};

struct SocketSummary {
    u32 hostSocket = 0;  // 1-4
    u32 index = 0;       // socket index, 4 - host socket
    bool active = false;
    bool passed = false;
    // Active, with no failure of its own, when the module raised an error: the job stopped
    // under it, so it neither passed nor failed on its device.
    bool stopped = false;
    // The scan's listing was posted for this socket (not for one failed before the listing).
    bool badBlocksKnown = false;
    u32 badBlocksFound = 0;
    std::vector<u32> badBlocks;  // the listed ones; a scheme may list fewer than it found
    std::vector<sim::FailureRecord> failures;
    std::vector<std::string> reasons;  // per failure: the event-log entry that reported it, or ""
    bool mapped = false;               // a device whose blocks were looked at
    std::vector<BlockUse> blocks;
    u32 imageBlocksOnDevice = 0;
};

struct JobSummary {
    u32 schemeId = 0;
    bool schemeIdKnown = false;
    std::string schemeName;
    std::vector<SocketSummary> sockets;  // host socket 1 first
    u32 imageBlocks = 0;
    u32 imageFirstBlock = 0;            // the device block the image's first block stands for
    u32 imageDataBlocks = 0;            // image blocks whose main area is not all 0xFF
    std::vector<u32> imageBlocksNowhere;  // holding data, on no socket that passed a program job
};

// What the report says about the run itself.
struct RunInfo {
    std::string version;
    std::string jobFile;
    std::string startTime;  // UTC, ISO 8601
    std::string imageSource;
    bool imageGenerated = false;
    u64 imageBytes = 0;  // as the file or pattern gave it, before any padding
    std::string imageSha256;
    u32 paddedPages = 0;
};

const char* DevOpName(AlgorithmTypes::DEV_OP_E op);
const char* ResultName(int code);

// A modelled duration as a person reads it: "16.4 s", "3.20 ms", "850 us".
std::string ModelledTime(u64 ns);
// A board record ("socket <index>: ...") with the socket as the host numbers it.
std::string HostSocketRecord(const std::string& line);

// An event-log entry as one line of events.log: without its closing line break, inner breaks
// written as \n.
std::string EventLogFileLine(const std::string& entry);

// Reads the scheme, the per-socket bad-block listings and the failures' reasons out of the
// event log, and what every device block holds out of the devices.
JobSummary Summarize(const sim::JobDescription& jobDesc, const sim::JobResult& result, const sim::Board& board);

void PrintSummary(const JobSummary& s, const sim::JobResult& result, std::ostream& out);

// Before the job: the output directory exists and holds no result of an earlier run that this
// one might leave standing (report.json above all). Throws std::exception naming the file.
void PrepareOutputs(const std::string& dir);

// Writes events.log, read.bin, image.bin (a generated image), the device dumps and, last,
// report.json. Throws std::exception naming the file that cannot be written; report.json is
// then absent.
void WriteOutputs(const std::string& dir, const RunInfo& run, const JobSummary& s, const sim::JobResult& result,
                  const sim::JobDescription& jobDesc, sim::Board& board, bool fullDump);

}  // namespace nandprog
