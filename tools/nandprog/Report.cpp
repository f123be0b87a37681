#include "tools/nandprog/Report.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "sim/nand/NandDevice.h"

namespace nandprog {

namespace {

const char kSchemeLine[] = "Bad blocking scheme = ";
const char kFeatureScheme[] = "Bad block handling type";

// The listed blocks as the framework appends them, " %u," each; false for anything else.
// Appends them only when the whole text has that form.
bool ParseListedBlocks(const char* p, std::vector<u32>* blocks) {
    std::vector<u32> got;
    while (*p) {
        if (*p++ != ' ' || !std::isdigit(static_cast<unsigned char>(*p))) return false;
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, 10);
        if (*end != ',') return false;
        got.push_back(static_cast<u32>(v));
        p = end + 1;
    }
    blocks->insert(blocks->end(), got.begin(), got.end());
    return true;
}

struct Listing {
    u32 hostSocket = 0;
    bool disabled = false;
    u32 found = 0;
    std::vector<u32> blocks;
};

// The first line of a socket's listing: "Skt<n> bad blocks= " then "<disabled> " or "<%2u>",
// " found(only %2u listed)" when the list is shorter than what was found, then the listed
// blocks. A long listing goes on in further event-log lines of blocks alone, cut after a comma.
bool ParseListingHead(const std::string& msg, Listing* out) {
    unsigned n = 0;
    int used = -1;
    if (std::sscanf(msg.c_str(), "Skt%u bad blocks= %n", &n, &used) != 1 || used < 0 || n < 1 || n > 4) return false;
    *out = Listing{};
    out->hostSocket = n;
    const char* p = msg.c_str() + used;
    if (std::strncmp(p, "<disabled>", 10) == 0) {
        out->disabled = true;
        return true;
    }
    unsigned found = 0;
    used = -1;
    if (std::sscanf(p, "<%u>%n", &found, &used) != 1 || used < 0) return false;
    out->found = found;
    p += used;
    unsigned listed = 0;
    used = -1;
    if (std::sscanf(p, " found(only %u listed)%n", &listed, &used) == 1 && used >= 0) p += used;
    return ParseListedBlocks(p, &out->blocks);
}

}  // namespace

std::string EventLogFileLine(const std::string& entry) {
    std::string line = entry;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A break inside an entry would make two lines of one entry.
    std::string out;
    for (char c : line) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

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

JobSummary Summarize(const sim::JobDescription& jobDesc, const sim::JobResult& result) {
    JobSummary s;
    const auto f = jobDesc.features.find(kFeatureScheme);
    if (f != jobDesc.features.end()) {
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
    SocketSummary* listing = nullptr;  // the socket whose listing may go on in the next line
    for (const auto& msg : result.eventLog) {
        if (msg.compare(0, sizeof kSchemeLine - 1, kSchemeLine) == 0) s.schemeName = msg.substr(sizeof kSchemeLine - 1);
        Listing head;
        if (ParseListingHead(msg, &head)) {
            // The last listing of the job counts: a later power-up or the marking pass lists again.
            SocketSummary& k = s.sockets[head.hostSocket - 1];
            k.badBlocksKnown = !head.disabled;
            k.badBlocksFound = head.found;
            k.badBlocks = head.blocks;
            listing = head.disabled ? nullptr : &k;
        } else if (!(listing && !msg.empty() && ParseListedBlocks(msg.c_str(), &listing->badBlocks))) {
            listing = nullptr;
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
            out << k.badBlocksFound;
            if (k.badBlocksFound != k.badBlocks.size()) out << " found, " << k.badBlocks.size() << " listed";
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

namespace {

// A file of the output directory. Every write is checked, so an unwritable directory or a full
// disk ends the run with a message instead of leaving a partial result unnoticed.
class OutFile {
public:
    explicit OutFile(const std::filesystem::path& p) : m_path(p), m_out(p, std::ios::binary | std::ios::trunc) { Check(); }
    void Write(const void* data, size_t n) {
        m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
        Check();
    }
    void Write(const std::string& s) { Write(s.data(), s.size()); }
    void Write(const std::vector<u8>& b) { Write(b.data(), b.size()); }
    void Close() {
        m_out.close();
        Check();
    }

private:
    void Check() const {
        if (!m_out) throw std::runtime_error("cannot write " + m_path.string());
    }
    std::filesystem::path m_path;
    std::ofstream m_out;
};

}  // namespace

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
                                     {"bad_blocks", k.badBlocksKnown ? json(k.badBlocks) : json(nullptr)},
                                     {"failures", failures}});
    }
    report["event_log"] = result.eventLog;
    OutFile rep(fs::path(dir) / "report.json");
    rep.Write(report.dump(2) + "\n");
    rep.Close();

    OutFile events(fs::path(dir) / "events.log");
    for (const auto& line : result.eventLog) events.Write(EventLogFileLine(line) + "\n");
    events.Close();

    if (!result.readData.empty()) {
        OutFile rd(fs::path(dir) / "read.bin");
        rd.Write(result.readData);
        rd.Close();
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
            OutFile f(sockDir / name);
            f.Write(dev->ReadBlockRaw(b));
            f.Close();
        }
        if (fullDump) {
            OutFile whole(fs::path(dir) / ("socket" + std::to_string(k.hostSocket) + ".bin"));
            for (u32 b = 0; b < dev->Description().blocks; ++b) whole.Write(dev->ReadBlockRaw(b));
            whole.Close();
        }
    }
}

}  // namespace nandprog
