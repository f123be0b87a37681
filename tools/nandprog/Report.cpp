/*
 * Turns a finished job into its summary on stdout, its report.json and its output files. Summarize
 * builds a JobSummary from the failure records and the event log, and MapBlocks then completes it
 * by comparing each device's programmed blocks with the image. PrintSummary, ReportText and
 * WriteOutputs take that summary as it stands, so Summarize has to run before them. PrepareOutputs
 * belongs before the job, because it clears the results of an earlier run. Sockets have two
 * numbers throughout: masks and device lookups use an index from 0 to 3, while people and file
 * names see the host socket, 4 minus the index.
 */
#include "tools/nandprog/Report.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#include "sim/nand/NandDevice.h"

namespace nandprog {

namespace {

// Matched as a prefix of an event-log entry. It is an array and not a pointer, so sizeof minus 1
// is its length without the terminating zero.
const char kSchemeLine[] = "Bad blocking scheme = ";
// Key into the job's features; the value stored there becomes the scheme's ID in the summary.
const char kFeatureScheme[] = "Bad block handling type";

// The listed blocks as the framework appends them, " %u," each; false for anything else.
// Appends them only when the whole text has that form.
bool ParseListedBlocks(const char* p, std::vector<u32>* blocks) {
    // Collected apart from the caller's vector, so text that goes wrong halfway leaves that vector
    // untouched. " 12, 40," appends 12 and 40; " 12, 40" fails on the missing last comma and
    // appends nothing. Empty text succeeds with no blocks.
    std::vector<u32> got;
    while (*p) {
        // The digit test comes before strtoul, which by itself would skip further blanks and
        // accept a sign.
        if (*p++ != ' ' || !std::isdigit(static_cast<unsigned char>(*p))) return false;
        char* end = nullptr;
        const unsigned long v = std::strtoul(p, &end, 10);
        if (*end != ',') return false;
        got.push_back(static_cast<u32>(v));
        // end stands on the comma, so one past it is at worst the terminating zero, which ends the
        // loop.
        p = end + 1;
    }
    blocks->insert(blocks->end(), got.begin(), got.end());
    return true;
}

// One parsed listing head. found is the count the line states and can exceed blocks.size() when
// the line lists fewer or when the list goes on in later entries.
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
    // sscanf does not count %n in its return value and stores it only once the text before it has
    // matched. Starting from -1 shows whether the literal part after the number matched too: "Skt2
    // bad" returns 1 but leaves used at -1.
    int used = -1;
    // Summarize uses the socket number minus 1 as a vector position, so anything outside 1 to 4
    // has to be rejected here.
    if (std::sscanf(msg.c_str(), "Skt%u bad blocks= %n", &n, &used) != 1 || used < 0 || n < 1 || n > 4) return false;
    *out = Listing{};
    out->hostSocket = n;
    const char* p = msg.c_str() + used;
    // 10 is the length of "<disabled>". Whatever follows it is not looked at, and found and blocks
    // stay empty.
    if (std::strncmp(p, "<disabled>", 10) == 0) {
        out->disabled = true;
        return true;
    }
    unsigned found = 0;
    used = -1;
    // %u skips leading blanks, so a padded count is read as well: "Skt2 bad blocks= < 2> 5, 9,"
    // gives socket 2, found 2 and the blocks 5 and 9.
    if (std::sscanf(p, "<%u>%n", &found, &used) != 1 || used < 0) return false;
    out->found = found;
    p += used;
    unsigned listed = 0;
    used = -1;
    // This part is optional. When it does not match, p stays where it is and the block list is
    // parsed from there.
    if (std::sscanf(p, " found(only %u listed)%n", &listed, &used) == 1 && used >= 0) p += used;
    return ParseListedBlocks(p, &out->blocks);
}

}  // namespace

// Trailing line breaks are dropped and inner ones are written as a backslash and a letter, so one
// entry stays one line. Used for events.log and for failure reasons; report.json gets the entries
// as logged, since JSON does its own escaping.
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
    // Reached for a value that has no case above, so callers get a printable string and never a
    // null pointer.
    return "unknown";
}

// The code is a plain int, and a value without a case reads "unknown". The summary and the report
// therefore give the number beside the name.
const char* ResultName(int code) {
    switch (code) {
    case RES_OK: return "RES_OK";
    case RES_ABORT: return "RES_ABORT";
    case RES_ADDR_TIMEOUT: return "RES_ADDR_TIMEOUT";
    case RES_BLANK_FAIL: return "RES_BLANK_FAIL";
    case RES_PROGRAM_FAIL: return "RES_PROGRAM_FAIL";
    case RES_ERASE_FAIL: return "RES_ERASE_FAIL";
    case RES_VERIFY_FAIL: return "RES_VERIFY_FAIL";
    case RES_READ_FAIL: return "RES_READ_FAIL";
    }
    return "unknown";
}

namespace {

// The event-log entry that reported a failure: one posted at the same bus cycle as the report,
// right before it (a scheme names the socket, then fails it) or, failing that, right after it
// (the algorithm fails the sockets, then lists them). An entry a bus cycle apart belongs to
// something else.
std::string ReasonOf(const sim::FailureRecord& r, const sim::JobResult& result) {
    const auto& log = result.eventLog;
    const auto& ticks = result.eventTicks;
    // Entries and ticks are matched by position. With differing lengths no entry can be tied to a
    // bus cycle, so no reason is given.
    if (ticks.size() != log.size()) return "";
    // Counts as the position just after the report: entry i - 1 came before it and entry i after
    // it. With eventIndex 5 and tick 900, entry 4 is taken if its tick is 900, else entry 5 if its
    // tick is 900, else the reason stays empty. The test for i > 0 keeps i - 1 from wrapping
    // around.
    const size_t i = r.eventIndex;
    std::string line;
    if (i > 0 && i - 1 < log.size() && ticks[i - 1] == r.tick)
        line = EventLogFileLine(log[i - 1]);
    else if (i < log.size() && ticks[i] == r.tick)
        line = EventLogFileLine(log[i]);
    while (!line.empty() && (line.back() == ' ' || line.back() == ',')) line.pop_back();
    return line;
}

// ---- Where the image went ---------------------------------------------------------------------

u64 MainAreaHash(const u8* block, const sim::NandDescription& dev) {
    // Hashes the main bytes page by page and steps over the spare bytes by advancing a full
    // PageBytes each time. The hash only narrows the search: MapBlocks confirms each hit with
    // MainAreasEqual, so two blocks sharing a hash cannot be taken for one another. It must cover
    // the same bytes as that comparison, or equal blocks would be missed.
    const u32 mainBytes = dev.mainWords * dev.BytesPerWord();
    u64 h = 1469598103934665603ull;
    for (u32 p = 0; p < dev.pagesPerBlock; ++p) {
        const u8* m = block + static_cast<size_t>(p) * dev.PageBytes();
        for (u32 i = 0; i < mainBytes; ++i) h = (h ^ m[i]) * 1099511628211ull;
    }
    return h;
}

// Compares main bytes only, so blocks that differ just in their spare bytes count as equal. Both
// pointers must span a whole block.
bool MainAreasEqual(const u8* a, const u8* b, const sim::NandDescription& dev) {
    const u32 mainBytes = dev.mainWords * dev.BytesPerWord();
    for (u32 p = 0; p < dev.pagesPerBlock; ++p)
        if (std::memcmp(a + static_cast<size_t>(p) * dev.PageBytes(), b + static_cast<size_t>(p) * dev.PageBytes(), mainBytes))
            return false;
    return true;
}

// Looks at main bytes only: a block with nothing but spare bytes written still counts as erased,
// and MapBlocks leaves such an image block out of its data blocks.
bool MainAreaErased(const u8* block, const sim::NandDescription& dev) {
    const u32 mainBytes = dev.mainWords * dev.BytesPerWord();
    for (u32 p = 0; p < dev.pagesPerBlock; ++p) {
        const u8* m = block + static_cast<size_t>(p) * dev.PageBytes();
        if (std::any_of(m, m + mainBytes, [](u8 b) { return b != 0xFF; })) return false;
    }
    return true;
}

// Finds out which image block, if any, each programmed device block holds. Reads active, passed
// and badBlocks of each socket, so Summarize must have filled these in first.
void MapBlocks(JobSummary& s, const sim::JobDescription& jobDesc, const sim::Board& board) {
    const sim::NandDescription& dev = jobDesc.device;
    const size_t blockBytes = dev.BlockBytes();
    // Counts whole blocks only. Block numbers inside this method start at 0 at the image's
    // beginning; imageFirstBlock is added when they are stored in the summary.
    s.imageBlocks = static_cast<u32>(jobDesc.image.size() / blockBytes);
    s.imageFirstBlock = jobDesc.imageFirstBlock;
    // Image block numbers by hash of their main areas. They are pushed in ascending order, which
    // the choice of the lowest free block below depends on.
    std::unordered_map<u64, std::vector<u32>> byHash;
    std::vector<bool> hasData(s.imageBlocks);
    for (u32 b = 0; b < s.imageBlocks; ++b) {
        const u8* block = jobDesc.image.data() + b * blockBytes;
        // Erased blocks are not entered in the map, so they are neither looked for on a device nor
        // reported as missing from it.
        if (MainAreaErased(block, dev)) continue;
        hasData[b] = true;
        ++s.imageDataBlocks;
        byHash[MainAreaHash(block, dev)].push_back(b);
    }
    std::vector<bool> onAPassingSocket(s.imageBlocks);
    for (SocketSummary& k : s.sockets) {
        const sim::NandDevice* d = board.Device(k.index);
        if (!k.active || !d) continue;
        k.mapped = true;
        // Image blocks already found on this socket. It starts afresh for each socket, since every
        // device may hold its own copy of the image.
        std::vector<bool> taken(s.imageBlocks);
        for (u32 phys : d->ProgrammedBlocks()) {
            const std::vector<u8> bytes = d->ReadBlockRaw(phys);
            BlockUse use;
            use.block = phys;
            // A bad block holds its marks, whatever they look like: one the device came with, or
            // one the scan found and listed (marks of an earlier run's devices).
            const bool listed = std::find(k.badBlocks.begin(), k.badBlocks.end(), phys) != k.badBlocks.end();
            // The kind is settled before the image is searched. A bad block stays a mark even if
            // its bytes equal an image block, so it cannot count as a copy of the image.
            use.kind = d->IsFactoryBad(phys) || listed ? BlockUse::kMark : BlockUse::kGenerated;
            const auto c = byHash.find(MainAreaHash(bytes.data(), dev));
            if (use.kind != BlockUse::kMark && c != byHash.end()) {
                // Equal image blocks are told apart by order: the lowest not yet found here.
                std::vector<u32> equal;
                // Keeps those blocks of the hash bucket whose main bytes really match.
                for (u32 b : c->second)
                    if (MainAreasEqual(bytes.data(), jobDesc.image.data() + b * blockBytes, dev)) equal.push_back(b);
                if (!equal.empty()) {
                    const auto free = std::find_if(equal.begin(), equal.end(), [&](u32 b) { return !taken[b]; });
                    // If image blocks 2 and 5 are equal and three device blocks hold their data,
                    // the three are matched to 2, 5 and then 2 again: with no free one left, the
                    // first equal block is named once more.
                    const u32 held = free != equal.end() ? *free : equal.front();
                    use.kind = BlockUse::kImage;
                    use.imageBlock = s.imageFirstBlock + held;
                    // An image block counts once per socket however many copies are found, so the
                    // count cannot exceed imageDataBlocks.
                    if (!taken[held]) ++k.imageBlocksOnDevice;
                    taken[held] = true;
                }
            }
            k.blocks.push_back(use);
        }
        // Only passing sockets count towards the warning about missing blocks; a copy on a failed
        // socket does not make up for one missing elsewhere.
        if (k.passed)
            for (u32 b = 0; b < s.imageBlocks; ++b) onAPassingSocket[b] = onAPassingSocket[b] || taken[b];
    }
    // Missing image blocks are worth a warning only if the job programs and some socket passed.
    // Otherwise their absence is expected, and the list stays empty.
    const bool programs = std::find(jobDesc.operations.begin(), jobDesc.operations.end(), sim::JobOp::Program) !=
                          jobDesc.operations.end();
    const bool anyPassed = std::any_of(s.sockets.begin(), s.sockets.end(), [](const SocketSummary& k) { return k.passed; });
    if (programs && anyPassed)
        for (u32 b = 0; b < s.imageBlocks; ++b)
            if (hasData[b] && !onAPassingSocket[b]) s.imageBlocksNowhere.push_back(s.imageFirstBlock + b);
}

// "4-7, 12"
std::string Ranges(const std::vector<u32>& v) {
    // Joins runs of consecutive numbers, so the input has to be ascending. MapBlocks fills
    // imageBlocksNowhere in that order.
    std::string out;
    for (size_t i = 0; i < v.size();) {
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(v[i]) + (j > i ? "-" + std::to_string(v[j]) : "");
        // Continues after the run: for 4, 5, 6, 7, 12 the first pass ends with j at 3, and the
        // next starts at position 4, the 12.
        i = j + 1;
    }
    return out;
}

// ---- Failures in words ------------------------------------------------------------------------

const char* FaultName(sim::DeviceFault::Kind k) {
    // These names go into report.json, where readers may match on them; DeviceText has the wording
    // meant for people.
    switch (k) {
    case sim::DeviceFault::kNone: return "none";
    case sim::DeviceFault::kAbsent: return "no_device";
    case sim::DeviceFault::kProgramFail: return "program_fail";
    case sim::DeviceFault::kEraseFail: return "erase_fail";
    case sim::DeviceFault::kStuckBusy: return "stuck_busy";
    case sim::DeviceFault::kFlippedBits: return "flipped_bits";
    case sim::DeviceFault::kWrongId: return "wrong_id";
    }
    return "none";
}

// What the device itself did, in the device's addresses: "block 1 page 17 program status FAIL".
std::string DeviceText(const sim::DeviceFault& f) {
    // Block and page are optional. Each known one adds its words and a trailing blank, so an
    // unknown one simply drops out of the sentence. An empty result means the device recorded no
    // fault, and FailureText then leaves the device part out.
    std::string where;
    if (f.block) where += "block " + std::to_string(*f.block) + " ";
    if (f.page) where += "page " + std::to_string(*f.page) + " ";
    switch (f.kind) {
    case sim::DeviceFault::kNone: return "";
    case sim::DeviceFault::kAbsent: return "no device in the socket";
    case sim::DeviceFault::kProgramFail: return where + "program status FAIL";
    case sim::DeviceFault::kEraseFail: return where + "erase status FAIL";
    case sim::DeviceFault::kStuckBusy: return where + "stuck busy after the " + f.during;
    case sim::DeviceFault::kFlippedBits: return where + std::to_string(f.bits) + (f.bits == 1 ? " bit" : " bits") + " read flipped";
    case sim::DeviceFault::kWrongId: return "answered another device ID";
    }
    return "";
}

std::string FailureText(const sim::FailureRecord& r, u32 index, const std::string& reason) {
    // The address carries the page in its low 12 bits and the block above them: 0x5011 is block 5,
    // page 17. FailureEntry splits it the same way, so the two must change together.
    std::string t = std::string(DevOpName(r.op)) + " block " + std::to_string(r.address >> 12) + " page " +
                    std::to_string(r.address & 0xFFF);
    const std::string device = DeviceText(r.device[index]);
    if (!device.empty()) t += "  device: " + device;
    if (!reason.empty()) t += "  module: \"" + reason + "\"";
    return t;
}

}  // namespace

// Works in a fixed order: first the four sockets with their verdicts, then the event log, which
// adds the bad-block lists, and last the block map, which needs both.
JobSummary Summarize(const sim::JobDescription& jobDesc, const sim::JobResult& result, const sim::Board& board) {
    JobSummary s;
    const auto f = jobDesc.features.find(kFeatureScheme);
    // When the job does not set this feature the ID stays unknown, which is shown as "?" on stdout
    // and as null in the report.
    if (f != jobDesc.features.end()) {
        s.schemeId = f->second;
        s.schemeIdKnown = true;
    }
    // Counting host sockets upwards puts socket n at position n - 1 of s.sockets, which the
    // listing code below relies on.
    for (u32 n = 1; n <= 4; ++n) {
        SocketSummary k;
        k.hostSocket = n;
        // Host socket 1 is index 3 and host socket 4 is index 0. The masks use the index, so inJob
        // 0x8 means that host socket 1 alone is active.
        k.index = 4 - n;
        k.active = (result.inJob >> k.index) & 1;
        // A module error ends the whole job, so no socket passes then, whatever its own record
        // says.
        k.passed = result.SocketPassed(k.index) && !result.error;
        for (const auto& r : result.failures)
            if ((r.mask >> k.index) & 1) {
                // failures and reasons grow together, one reason for each failure even if it is
                // empty. The printing and report code reads both with the same position.
                k.failures.push_back(r);
                k.reasons.push_back(ReasonOf(r, result));
            }
        // Tells a socket that was merely cut short by a module error from one that had a failure
        // of its own, which stays a FAIL.
        k.stopped = k.active && result.error && k.failures.empty();
        s.sockets.push_back(k);
    }
    // Points into s.sockets, which does not grow after the loop above, so the pointer stays valid.
    SocketSummary* listing = nullptr;  // the socket whose listing may go on in the next line
    for (const auto& msg : result.eventLog) {
        // The job's scheme logs its name first; a scheme it builds inside itself logs after it.
        if (s.schemeName.empty() && msg.compare(0, sizeof kSchemeLine - 1, kSchemeLine) == 0)
            s.schemeName = msg.substr(sizeof kSchemeLine - 1);
        Listing head;
        // "Skt1 bad blocks= <4> 3, 7," followed by the entry " 9, 12," gives socket 1 the blocks
        // 3, 7, 9 and 12. Any other entry, an empty one included, ends the listing, so a later
        // line of bare numbers is not added to it.
        if (ParseListingHead(msg, &head)) {
            // The last listing of the job counts: a later power-up or the marking pass lists again.
            SocketSummary& k = s.sockets[head.hostSocket - 1];
            k.badBlocksKnown = !head.disabled;
            k.badBlocksFound = head.found;
            k.badBlocks = head.blocks;
            // A disabled listing has no blocks, so nothing may be appended to it either.
            listing = head.disabled ? nullptr : &k;
        } else if (!(listing && !msg.empty() && ParseListedBlocks(msg.c_str(), &listing->badBlocks))) {
            listing = nullptr;
        }
    }
    // Comes last because it tells bad-block marks from other data by the lists just parsed.
    MapBlocks(s, jobDesc, board);
    return s;
}

// ---- The summary on stdout ----------------------------------------------------------------------

namespace {

void PrintOperations(const sim::JobResult& result, std::ostream& out) {
    for (const auto& op : result.operations)
        out << "operation " << op.name << ": result " << op.code << " " << ResultName(op.code) << "\n";
}

// The modelled time on the programmer, per stage and for the whole job.
void PrintTiming(const sim::JobResult& result, std::ostream& out) {
    // The total is taken from the result and not added up from the stages here.
    out << "modelled time (" << result.timing << " busy times): power-up " << ModelledTime(result.powerUpNs);
    for (const auto& op : result.operations) out << ", " << op.name << " " << ModelledTime(op.ns);
    out << ", power-down " << ModelledTime(result.powerDownNs) << "; job " << ModelledTime(result.jobNs) << "\n";
}

// What the devices recorded: violations (the verdicts cannot be trusted), then warnings.
void PrintDeviceRecords(const sim::JobResult& result, std::ostream& out) {
    if (!result.violations.empty())
        out << "violations of the device protocol: " << result.violations.size()
            << " (the module broke the protocol; the verdicts cannot be trusted)\n";
    // The records name sockets by index; HostSocketRecord turns that into the number used in the
    // rest of the summary.
    for (const auto& v : result.violations) out << "  " << HostSocketRecord(v) << "\n";
    if (!result.warnings.empty()) out << "warnings: " << result.warnings.size() << "\n";
    for (const auto& w : result.warnings) out << "  " << HostSocketRecord(w) << "\n";
}

void PrintSocketLine(const SocketSummary& k, const sim::JobResult& result, std::ostream& out) {
    out << "socket " << k.hostSocket << ": ";
    if (!k.active) {
        out << "not in the job\n";
        return;
    }
    // The order of the tests matters little for passed and stopped, which exclude each other:
    // passed needs a job without an error, stopped needs one with it.
    out << (k.passed ? "PASS" : k.stopped ? "ERROR" : "FAIL");
    out << "  bad blocks: ";
    // "-" means no usable listing was seen, or that the check was disabled. It differs from 0,
    // which means the check ran and found none.
    if (!k.badBlocksKnown) {
        out << "-";
    } else {
        out << k.badBlocksFound;
        // With 3 found and the blocks 5 and 9 listed this prints "3 found, 2 listed (5, 9)"; with
        // 2 found it prints "2 (5, 9)".
        if (k.badBlocksFound != k.badBlocks.size()) out << " found, " << k.badBlocks.size() << " listed";
        for (size_t i = 0; i < k.badBlocks.size(); ++i) out << (i ? ", " : " (") << k.badBlocks[i];
        if (!k.badBlocks.empty()) out << ")";
    }
    // Shows the first failure only, to keep one line per socket; report.json has them all.
    if (!k.failures.empty()) out << "  failed: " << FailureText(k.failures.front(), k.index, k.reasons.front());
    // stopped is set only when the result holds an error, so reading it here is valid.
    if (k.stopped) out << "  stopped by module error " << result.error->code;
    out << "\n";
}

// The total counts image blocks that hold data, so erased blocks of the image do not make a
// complete copy look partial.
void PrintBlockMap(const JobSummary& s, std::ostream& out) {
    for (const auto& k : s.sockets)
        if (k.mapped)
            out << "image blocks on device (socket " << k.hostSocket << "): " << k.imageBlocksOnDevice << " of "
                << s.imageDataBlocks << "\n";
    if (!s.imageBlocksNowhere.empty())
        out << "warning: image blocks holding data are on no socket that passed: " << Ranges(s.imageBlocksNowhere) << "\n";
}

}  // namespace

void PrintSummary(const JobSummary& s, const sim::JobResult& result, std::ostream& out) {
    // The name is empty when no scheme line was found in the event log, and "(not built)" stands
    // in for it.
    char id[16] = "?";
    if (s.schemeIdKnown) std::snprintf(id, sizeof id, "0x%02X", static_cast<unsigned>(s.schemeId));
    out << "scheme: " << id << " " << (s.schemeName.empty() ? "(not built)" : s.schemeName) << "\n";
    PrintOperations(result, out);
    for (const auto& k : s.sockets) PrintSocketLine(k, result, out);
    PrintBlockMap(s, out);
    PrintTiming(result, out);
    PrintDeviceRecords(result, out);
}

// Three significant digits in the largest unit that fits: 1,234,567 ns gives "1.23 ms" and 850 ns
// gives "0.85 us". Below a millisecond the unit is always us, so 0 gives "0 us".
std::string ModelledTime(u64 ns) {
    char text[32];
    if (ns >= 1'000'000'000)
        std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ns) / 1e9);
    else if (ns >= 1'000'000)
        std::snprintf(text, sizeof text, "%.3g ms", static_cast<double>(ns) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.3g us", static_cast<double>(ns) / 1e3);
    return text;
}

// Rewrites a leading "socket 3: " as "socket 1: ". A line without that prefix, or with an index
// above 3, comes back unchanged. Apply it once per record: a second pass would turn the number
// back.
std::string HostSocketRecord(const std::string& line) {
    unsigned index = 0;
    int used = -1;
    if (std::sscanf(line.c_str(), "socket %u: %n", &index, &used) != 1 || used < 0 || index > 3) return line;
    return "socket " + std::to_string(4 - index) + ": " + line.substr(static_cast<size_t>(used));
}

// ---- report.json ------------------------------------------------------------------------------

namespace {

using nlohmann::json;

// The json library reads a braced list as an object when each element is a pair that starts with a
// string. The sections below depend on that form.
json RunSection(const RunInfo& run) { return {{"version", run.version}, {"job_file", run.jobFile}, {"start_time", run.startTime}}; }

json ImageSection(const RunInfo& run, const JobSummary& s) {
    return {{"source", run.imageSource},
            {"generated", run.imageGenerated},
            {"bytes", run.imageBytes},
            {"sha256", run.imageSha256},
            {"padded_pages", run.paddedPages},
            {"blocks", s.imageBlocks},
            {"first_block", s.imageFirstBlock},
            {"data_blocks", s.imageDataBlocks},
            {"on_no_socket", s.imageBlocksNowhere}};
}

json OperationsSection(const sim::JobResult& result) {
    // Made an array explicitly, so a job without operations gives [] and not null.
    json ops = json::array();
    for (const auto& op : result.operations)
        ops.push_back({{"name", op.name},
                       {"result", op.code},
                       {"result_name", ResultName(op.code)},
                       {"seconds", op.seconds},
                       {"modelled_ns", op.ns}});
    return ops;
}

json ErrorSection(const sim::JobResult& result) {
    // Gives a JSON null, so the "error" key is present in reports of jobs without an error too.
    if (!result.error) return nullptr;
    const auto& e = *result.error;
    return {{"code", e.code},
            {"line", e.line},
            {"file", e.file},
            {"text", e.hasText ? json(e.text) : json(nullptr)},
            {"stage", result.errorStage}};
}

// Lists the features that were read during the job. One the job file did not set has the value
// null and the source "default".
json FeaturesSection(const sim::JobResult& result) {
    json features = json::array();
    for (const auto& f : result.featuresRead) {
        json value = nullptr;
        if (f.found) value = f.asString ? json(f.text) : json(f.value);
        features.push_back({{"name", f.name}, {"value", value}, {"source", f.found ? "job file" : "default"}});
    }
    return features;
}

json FailureEntry(const sim::FailureRecord& r, u32 index, const std::string& reason) {
    const sim::DeviceFault& d = r.device[index];
    // Stays null unless this socket's device recorded a fault, so a failure seen by the module
    // alone can be told apart.
    json device = nullptr;
    if (d.kind != sim::DeviceFault::kNone) {
        device = {{"fault", FaultName(d.kind)},
                  {"block", d.block ? json(*d.block) : json(nullptr)},
                  {"page", d.page ? json(*d.page) : json(nullptr)},
                  {"text", DeviceText(d)}};
    }
    return {{"op", DevOpName(r.op)},
            {"address", r.address},
            {"block", r.address >> 12},
            {"page", r.address & 0xFFF},
            {"data", r.data},
            {"device", device},
            {"reason", reason.empty() ? json(nullptr) : json(reason)}};
}

json SocketEntry(const SocketSummary& k) {
    json failures = json::array();
    for (size_t i = 0; i < k.failures.size(); ++i) failures.push_back(FailureEntry(k.failures[i], k.index, k.reasons[i]));
    json blocks = json::array();
    for (const auto& b : k.blocks) {
        // Indexed by the block's kind, so the names must stay in the order of the BlockUse kinds,
        // with one for each.
        static const char* const kinds[] = {"image", "generated", "bad_block_mark"};
        json e = {{"block", b.block}, {"holds", kinds[b.kind]}};
        if (b.kind == BlockUse::kImage) e["image_block"] = b.imageBlock;
        blocks.push_back(e);
    }
    // null and empty mean different things here: bad_blocks is null when the list is not known and
    // [] when none are listed, and blocks is null when the device was not mapped and [] when it
    // holds nothing.
    return {{"socket", k.hostSocket},
            {"index", k.index},
            {"active", k.active},
            {"passed", k.active ? json(k.passed) : json(nullptr)},
            {"verdict", !k.active ? "inactive" : k.passed ? "pass" : k.stopped ? "stopped" : "fail"},
            {"bad_blocks", k.badBlocksKnown ? json(k.badBlocks) : json(nullptr)},
            {"failures", failures},
            {"blocks", k.mapped ? blocks : json(nullptr)},
            {"image_blocks_on_device", k.mapped ? json(k.imageBlocksOnDevice) : json(nullptr)}};
}

// Builds the whole report in memory and touches no file. The library sorts the keys of an object
// by name, so the order of these assignments does not show in the output.
std::string ReportText(const RunInfo& run, const JobSummary& s, const sim::JobResult& result) {
    json report;
    report["nandprog"] = RunSection(run);
    report["image"] = ImageSection(run, s);
    report["scheme"] = {{"id", s.schemeIdKnown ? json(s.schemeId) : json(nullptr)}, {"name", s.schemeName}};
    report["features"] = FeaturesSection(result);
    report["operations"] = OperationsSection(result);
    report["error"] = ErrorSection(result);
    report["timing"] = {{"preset", result.timing},
                        {"power_up_ns", result.powerUpNs},
                        {"power_down_ns", result.powerDownNs},
                        {"job_ns", result.jobNs}};
    report["sockets"] = json::array();
    for (const auto& k : s.sockets) report["sockets"].push_back(SocketEntry(k));
    json violations = json::array();
    for (const auto& v : result.violations) violations.push_back(HostSocketRecord(v));
    json warnings = json::array();
    for (const auto& w : result.warnings) warnings.push_back(HostSocketRecord(w));
    report["violations"] = violations;
    report["warnings"] = warnings;
    report["event_log"] = result.eventLog;
    return report.dump(2) + "\n";
}

// ---- Files --------------------------------------------------------------------------------------

namespace fs = std::filesystem;

// Takes the cause from errno, so it must be called right after the system call that failed, before
// anything else can change it.
[[noreturn]] void CannotWrite(const fs::path& p) {
    throw std::runtime_error("cannot write " + p.string() + ": " + std::strerror(errno));
}

// A new file of the output directory. Whatever stood under its name goes first, so a symbolic
// link left there is replaced and never written through; every write is checked, so an
// unwritable directory or a full disk ends the run with a message.
class OutFile {
public:
    explicit OutFile(const fs::path& p) : m_path(p) {
        // A missing file is the normal case; any other failure to clear the name ends the run.
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) CannotWrite(p);
        // O_EXCL makes open fail if something has appeared under the name since the unlink, so an
        // existing file is never reused.
        m_fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0) CannotWrite(p);
    }
    // Closes without a check, for the case where an exception is on its way. The normal path calls
    // Close, which reports a failure.
    ~OutFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would own the same descriptor and close it a second time.
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    void Write(const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        // write may accept fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is repeated, and a call that writes nothing counts as a failure. With n
        // at 0 nothing is written and the file stays empty.
        while (n) {
            const ssize_t w = ::write(m_fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) CannotWrite(m_path);
            p += w;
            n -= static_cast<size_t>(w);
        }
    }
    void Write(const std::string& s) { Write(s.data(), s.size()); }
    void Write(const std::vector<u8>& b) { Write(b.data(), b.size()); }
    void Close() {
        const int fd = m_fd;
        // Given up before the close, so the destructor does not close the same number again when
        // CannotWrite throws.
        m_fd = -1;
        if (::close(fd) != 0) CannotWrite(m_path);
    }

private:
    fs::path m_path;
    int m_fd = -1;
};

void RemoveIfThere(const fs::path& p) {
    std::error_code ec;
    // Looks at the name itself and does not follow a link, so a link whose target is gone still
    // counts as present and is removed.
    const fs::file_status st = fs::symlink_status(p, ec);
    if (ec || !fs::exists(st)) return;
    // A folder is refused and not deleted with its contents. A link to a folder is not caught
    // here; only the link is removed.
    if (fs::is_directory(st)) throw std::runtime_error(p.string() + " is a folder where nandprog writes a file");
    if (!fs::remove(p, ec)) throw std::runtime_error("cannot remove " + p.string() + ": " + ec.message());
}

// A socket's folder, real and holding no block file of an earlier run.
void FreshSocketFolder(const fs::path& p) {
    std::error_code ec;
    // A link goes first, so that block files land in a real folder of the output directory and not
    // wherever the link points.
    if (fs::is_symlink(fs::symlink_status(p, ec))) RemoveIfThere(p);
    if (!fs::is_directory(fs::symlink_status(p, ec))) {
        RemoveIfThere(p);
        fs::create_directory(p);
    }
    for (const auto& e : fs::directory_iterator(p)) {
        const std::string name = e.path().filename().string();
        // 10 is the length of "block-" and ".bin" together, so at least one character must stand
        // between them: "block-0007.bin" is removed, "block-.bin" is kept. Other files in the
        // folder stay as well.
        if (name.compare(0, 6, "block-") == 0 && name.size() > 10 && name.compare(name.size() - 4, 4, ".bin") == 0)
            RemoveIfThere(e.path());
    }
}

}  // namespace

void PrepareOutputs(const std::string& dir) {
    fs::create_directories(dir);
    if (!fs::is_directory(dir)) throw std::runtime_error(dir + " is not a folder");
    // Adding and removing files in a folder needs both write and search permission. Checking now
    // stops the run here and not when the results are due.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) CannotWrite(dir);
    const fs::path d(dir);
    // report.json first: a run that ends early must not leave an earlier PASS standing.
    RemoveIfThere(d / "report.json");
    RemoveIfThere(d / "report.json.tmp");
    for (const char* name : {"events.log", "read.bin", "image.bin"}) RemoveIfThere(d / name);
    // These are the full dumps. The socket folders are cleared later, by FreshSocketFolder, when
    // their blocks are written.
    for (u32 n = 1; n <= 4; ++n) RemoveIfThere(d / ("socket" + std::to_string(n) + ".bin"));
}

// Needs the summary that Summarize made from the same result and board. A failure on the way
// throws, and since PrepareOutputs removed the old report.json, none is left behind.
void WriteOutputs(const std::string& dir, const RunInfo& run, const JobSummary& s, const sim::JobResult& result,
                  const sim::JobDescription& jobDesc, sim::Board& board, bool fullDump) {
    const fs::path d(dir);
    OutFile events(d / "events.log");
    for (const auto& line : result.eventLog) events.Write(EventLogFileLine(line) + "\n");
    events.Close();

    // The file exists only if the job read something back, so an absent read.bin means no data was
    // read.
    if (!result.readData.empty()) {
        OutFile rd(d / "read.bin");
        rd.Write(result.readData);
        rd.Close();
    }
    if (run.imageGenerated) {
        OutFile img(d / "image.bin");
        img.Write(jobDesc.image);
        img.Close();
    }

    for (const auto& k : s.sockets) {
        const sim::NandDevice* dev = board.Device(k.index);
        // The same test as in MapBlocks, so a socket gets a folder exactly when its blocks were
        // mapped. An empty device still gets one, with no block files in it.
        if (!k.active || !dev) continue;
        const fs::path sockDir = d / ("socket" + std::to_string(k.hostSocket));
        FreshSocketFolder(sockDir);
        for (const BlockUse& b : k.blocks) {
            char name[32];
            // Four digits at least, so names sort by block number up to 9999: block 7 is
            // block-0007.bin, and block 12345 takes five digits. The longest 32-bit number still
            // fits the buffer.
            std::snprintf(name, sizeof name, "block-%04u.bin", static_cast<unsigned>(b.block));
            OutFile f(sockDir / name);
            f.Write(dev->ReadBlockRaw(b.block));
            f.Close();
        }
        if (fullDump) {
            OutFile whole(d / ("socket" + std::to_string(k.hostSocket) + ".bin"));
            // Writes the blocks in ascending order, erased ones included, unlike the block files,
            // which cover programmed blocks only.
            for (u32 b = 0; b < dev->Description().blocks; ++b) whole.Write(dev->ReadBlockRaw(b));
            whole.Close();
        }
    }

    // Last, and under its name only once complete: a report exists only for a run whose
    // outputs were all written.
    OutFile rep(d / "report.json.tmp");
    rep.Write(ReportText(run, s, result));
    rep.Close();
    std::error_code ec;
    // Both names are in the same folder, so the rename puts the finished report in place in one
    // step, and a reader does not meet half a report.
    fs::rename(d / "report.json.tmp", d / "report.json", ec);
    if (ec) throw std::runtime_error("cannot write " + (d / "report.json").string() + ": " + ec.message());
}

}  // namespace nandprog
