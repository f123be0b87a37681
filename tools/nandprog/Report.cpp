#include "tools/nandprog/Report.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sim/nand/NandDevice.h"

namespace nandprog {

namespace {

constexpr size_t kEvtLogLine = 85;  // the module splits longer messages into 85-character pieces
const char kSchemeLine[] = "Bad blocking scheme = ";
const char kFeatureScheme[] = "Bad block handling type";

// The event log holds each message in pieces; a piece of full length is continued by the next.
std::vector<std::string> JoinPieces(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    bool continued = false;
    for (const auto& line : log) {
        if (continued)
            out.back() += line;
        else
            out.push_back(line);
        continued = line.size() == kEvtLogLine;
    }
    return out;
}

// "Skt<n> bad blocks= < k> b1, b2," (or "<disabled> ") as the scheme framework posts it.
bool ParseBadBlockListing(const std::string& msg, u32* hostSocket, std::vector<u32>* blocks) {
    unsigned n = 0;
    if (std::sscanf(msg.c_str(), "Skt%u bad blocks=", &n) != 1 || n < 1 || n > 4) return false;
    *hostSocket = n;
    blocks->clear();
    const size_t close = msg.find('>');
    if (close == std::string::npos || msg.find("<disabled>") != std::string::npos) return true;
    size_t pos = msg.find(" listed)", close);
    pos = pos == std::string::npos ? close + 1 : pos + 8;
    while (pos < msg.size()) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(msg.c_str() + pos, &end, 10);
        if (end == msg.c_str() + pos) {
            ++pos;
            continue;
        }
        blocks->push_back(static_cast<u32>(v));
        pos = static_cast<size_t>(end - msg.c_str());
    }
    return true;
}

}  // namespace

const char* DevOpName(AlgorithmTypes::DEV_OP_E op) {
    switch (op) {
    case AlgorithmTypes::ID_CHECK: return "id_check";
    case AlgorithmTypes::BLANK_CHECK: return "blank_check";
    case AlgorithmTypes::ERASE: return "erase";
    case AlgorithmTypes::PROGRAM: return "program";
    case AlgorithmTypes::VERIFY: return "verify";
    case AlgorithmTypes::READ: return "read";
    case AlgorithmTypes::BAD_BLOCK_CHECK: return "bad_block_check";
    }
    return "unknown";
}

JobSummary Summarize(const sim::JobSpec& spec, const sim::JobResult& result) {
    JobSummary s;
    const auto f = spec.features.find(kFeatureScheme);
    if (f != spec.features.end()) {
        s.schemeId = f->second;
        s.schemeIdKnown = true;
    }
    for (u32 n = 1; n <= 4; ++n) {
        SocketSummary k;
        k.hostSocket = n;
        k.index = 4 - n;
        k.active = (result.inJob >> k.index) & 1;
        k.passed = result.SocketPassed(k.index) && !result.error;
        for (const auto& r : result.failures)
            if ((r.mask >> k.index) & 1) k.failures.push_back(r);
        s.sockets.push_back(k);
    }
    for (const auto& msg : JoinPieces(result.eventLog)) {
        if (msg.compare(0, sizeof kSchemeLine - 1, kSchemeLine) == 0) s.schemeName = msg.substr(sizeof kSchemeLine - 1);
        u32 n = 0;
        std::vector<u32> blocks;
        if (ParseBadBlockListing(msg, &n, &blocks)) {
            SocketSummary& k = s.sockets[n - 1];
            k.badBlocks = blocks;  // the last listing of the job counts
            k.badBlocksKnown = true;
        }
    }
    return s;
}

void PrintSummary(const JobSummary& s, const sim::JobResult& result, std::ostream& out) {
    char id[16] = "?";
    if (s.schemeIdKnown) std::snprintf(id, sizeof id, "0x%02X", static_cast<unsigned>(s.schemeId));
    out << "scheme: " << id << " " << (s.schemeName.empty() ? "(not built)" : s.schemeName) << "\n";
    for (const auto& op : result.operations) out << "operation " << op.name << ": result " << op.code << "\n";
    for (const auto& k : s.sockets) {
        out << "socket " << k.hostSocket << ": ";
        if (!k.active) {
            out << "not in the job\n";
            continue;
        }
        out << (k.passed ? "PASS" : "FAIL");
        out << "  bad blocks: ";
        if (!k.badBlocksKnown) {
            out << "-";
        } else {
            out << k.badBlocks.size();
            for (size_t i = 0; i < k.badBlocks.size(); ++i) out << (i ? ", " : " (") << k.badBlocks[i];
            if (!k.badBlocks.empty()) out << ")";
        }
        if (!k.failures.empty()) {
            const auto& r = k.failures.front();
            out << "  failed: " << DevOpName(r.op) << " block " << (r.address >> 12) << " page " << (r.address & 0xFFF);
        }
        out << "\n";
    }
}

void WriteOutputs(const std::string& dir, const JobSummary& s, const sim::JobResult& result, sim::Board& board,
                  bool fullDump) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    using nlohmann::json;
    json report;
    report["scheme"] = {{"id", s.schemeIdKnown ? json(s.schemeId) : json(nullptr)}, {"name", s.schemeName}};
    report["operations"] = json::array();
    for (const auto& op : result.operations) report["operations"].push_back({{"name", op.name}, {"result", op.code}});
    if (result.error)
        report["error"] = {{"code", result.error->code}, {"line", result.error->line}, {"file", result.error->file},
                           {"text", result.error->hasText ? json(result.error->text) : json(nullptr)}};
    else
        report["error"] = nullptr;
    report["sockets"] = json::array();
    for (const auto& k : s.sockets) {
        json failures = json::array();
        for (const auto& r : k.failures)
            failures.push_back({{"op", DevOpName(r.op)}, {"address", r.address}, {"data", r.data}});
        report["sockets"].push_back({{"socket", k.hostSocket},
                                     {"index", k.index},
                                     {"active", k.active},
                                     {"passed", k.passed},
                                     {"bad_blocks", k.badBlocks},
                                     {"failures", failures}});
    }
    report["event_log"] = result.eventLog;
    std::ofstream(fs::path(dir) / "report.json") << report.dump(2) << "\n";

    std::ofstream events(fs::path(dir) / "events.log");
    for (const auto& line : result.eventLog) events << line << "\n";

    if (!result.readData.empty()) {
        std::ofstream rd(fs::path(dir) / "read.bin", std::ios::binary);
        rd.write(reinterpret_cast<const char*>(result.readData.data()), static_cast<std::streamsize>(result.readData.size()));
    }

    for (const auto& k : s.sockets) {
        const sim::NandDevice* dev = board.Device(k.index);
        if (!k.active || !dev) continue;
        const fs::path sockDir = fs::path(dir) / ("socket" + std::to_string(k.hostSocket));
        fs::create_directories(sockDir);
        for (u32 b : dev->ProgrammedBlocks()) {
            if (dev->IsBlockErased(b)) continue;
            char name[32];
            std::snprintf(name, sizeof name, "block-%04u.bin", static_cast<unsigned>(b));
            const std::vector<u8> bytes = dev->ReadBlockRaw(b);
            std::ofstream(sockDir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        if (fullDump) {
            std::ofstream whole(fs::path(dir) / ("socket" + std::to_string(k.hostSocket) + ".bin"), std::ios::binary);
            for (u32 b = 0; b < dev->Description().blocks; ++b) {
                const std::vector<u8> bytes = dev->ReadBlockRaw(b);
                whole.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
        }
    }
}

}  // namespace nandprog
