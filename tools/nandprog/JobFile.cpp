// toml++ is confined to this file and compiled with its checks on in every build: a check that
// fails throws instead of aborting, or of being taken as an assumption in a release build
// (malformed input reaches a few of them).
#undef NDEBUG
#include <stdexcept>
namespace nandprog::toml_check {
struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] inline void Fail(const char* expr) { throw Failed(expr); }
}  // namespace nandprog::toml_check
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::nandprog::toml_check::Fail(#expr))
#include <toml++/toml.h>

#include "tools/nandprog/JobFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "byteorder.h"
#include "tools/nandprog/Names.h"

namespace nandprog {

namespace fs = std::filesystem;

namespace {

// Larger than any job file a person writes; a bound so that a device or a huge file given as
// the job is refused instead of read.
constexpr u64 kMaxJobFileBytes = 1u << 20;

std::string Where(const std::string& file, const toml::source_region& at) {
    if (!at.begin) return file;
    return file + ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column);
}

// The job file's TOML parser mishandles some non-ASCII input (a bare key such as `é = 1`
// reaches undefined behaviour inside it), so only ASCII text reaches it.
void RequireAscii(const std::string& text, const std::string& file) {
    u32 line = 1, column = 1;
    for (unsigned char c : text) {
        if (c >= 0x80)
            throw JobFileError(file + ":" + std::to_string(line) + ":" + std::to_string(column) +
                               ": a non-ASCII character; job files are ASCII text");
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// A value under its full key name, with the checks every key shares.
class Value {
public:
    Value(const toml::node& n, std::string name, const std::string& file) : m_n(n), m_name(std::move(name)), m_file(file) {}

    const std::string& Name() const { return m_name; }
    const std::string& File() const { return m_file; }
    const toml::node& Node() const { return m_n; }
    [[noreturn]] void Reject(const std::string& why) const { throw JobFileError(Where(m_file, m_n.source()) + ": " + m_name + ": " + why); }

    int64_t Int(int64_t lo, int64_t hi) const {
        const auto v = m_n.value<int64_t>();
        if (!m_n.is_integer() || !v) Reject("must be an integer");
        if (*v < lo || *v > hi) Reject("out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        return *v;
    }
    u32 U32(int64_t lo, int64_t hi) const { return static_cast<u32>(Int(lo, hi)); }
    bool Bool() const {
        if (!m_n.is_boolean()) Reject("must be true or false");
        return *m_n.value<bool>();
    }
    std::string Str() const {
        if (!m_n.is_string()) Reject("must be a string");
        return *m_n.value<std::string>();
    }
    std::string OneOf(std::initializer_list<const char*> allowed) const {
        const std::string v = Str();
        std::string list;
        for (const char* a : allowed) {
            if (v == a) return v;
            list += std::string(list.empty() ? "" : ", ") + "\"" + a + "\"";
        }
        Reject("must be one of " + list);
    }
    // The entries of an array, each under this key's name.
    std::vector<Value> Entries() const {
        if (!m_n.is_array()) Reject("must be an array");
        std::vector<Value> out;
        for (const toml::node& e : *m_n.as_array()) out.emplace_back(e, m_name, m_file);
        return out;
    }
    const toml::table& Table() const {
        if (!m_n.is_table()) Reject("must be a table");
        return *m_n.as_table();
    }

private:
    const toml::node& m_n;
    std::string m_name;
    const std::string& m_file;
};

// One entry per key of a table: its name, whether it must be there, and what it sets.
template <class Target>
struct Key {
    const char* name;
    void (*read)(const Value&, Target&);
    bool required = false;
};

template <class Target>
std::vector<std::string> KeyNames(const std::vector<Key<Target>>& keys) {
    std::vector<std::string> names;
    for (const auto& k : keys) names.push_back(k.name);
    return names;
}

// Reads every key of the table through its entry; a key without one is unknown, and a required
// key that is absent is missing.
template <class Target>
void ReadTable(const Value& table, const std::vector<Key<Target>>& keys, Target& target) {
    const std::string prefix = table.Name().empty() ? "" : table.Name() + ".";
    for (const auto& kv : table.Table()) {
        const std::string key(kv.first.str());
        const Value v(kv.second, prefix + key, table.File());
        const auto k = std::find_if(keys.begin(), keys.end(), [&](const Key<Target>& e) { return key == e.name; });
        if (k == keys.end()) v.Reject("unknown key" + DidYouMean(key, KeyNames(keys)));
        k->read(v, target);
    }
    for (const auto& k : keys)
        if (k.required && !table.Table().contains(k.name))
            throw JobFileError(Where(table.File(), table.Node().source()) + ": " + prefix + k.name + ": missing");
}

// ---- Sockets ------------------------------------------------------------------------------

struct SocketDraft {
    const sim::NandDescription& dev;
    sim::SocketSetup& setup;
    std::string& contents;
    // What every listed factory bad block gets; the list is read once these are known.
    sim::FactoryBadBlock badBlockDefaults;
    std::optional<Value> badBlocks;
};

struct BlockPage {
    const sim::NandDescription& dev;
    u32 block = 0;
    u32 page = 0;
    u32 bits = 1;
};

const std::vector<Key<BlockPage>> kProgramFailKeys = {
    {"block", [](const Value& v, BlockPage& t) { t.block = v.U32(0, t.dev.blocks - 1); }, true},
    {"page", [](const Value& v, BlockPage& t) { t.page = v.U32(0, t.dev.pagesPerBlock - 1); }, true},
};
const std::vector<Key<BlockPage>> kBitFlipKeys = {
    kProgramFailKeys[0],
    kProgramFailKeys[1],
    {"bits", [](const Value& v, BlockPage& t) { t.bits = v.U32(1, 64); }},
};

// Entries of an array of { block, page, ... } tables.
template <class Add>
void ReadBlockPages(const Value& v, const sim::NandDescription& dev, const std::vector<Key<BlockPage>>& keys, Add add) {
    for (const Value& e : v.Entries()) {
        if (!e.Node().is_table()) e.Reject("entries must be tables { block = B, page = P }");
        BlockPage bp{dev};
        ReadTable(e, keys, bp);
        add(bp);
    }
}

// What a factory bad block is like: each setting read by one function, whether it is given for
// every bad block of the socket or for one of them.
struct BadBlockDraft {
    const sim::NandDescription& dev;
    sim::FactoryBadBlock& block;
};

void ReadMarkExtent(const Value& v, sim::FactoryBadBlock& b) {
    const std::string e = v.OneOf({"word", "spare", "block"});
    b.extent = e == "word" ? sim::MarkExtent::Word : e == "spare" ? sim::MarkExtent::Spare : sim::MarkExtent::Block;
}

void ReadMarkPages(const Value& v, const sim::NandDescription& dev, sim::FactoryBadBlock& b) {
    b.markPages.clear();
    for (const Value& e : v.Entries()) {
        const u32 p = e.U32(0, dev.pagesPerBlock - 1);
        if (std::find(b.markPages.begin(), b.markPages.end(), p) == b.markPages.end()) b.markPages.push_back(p);
    }
    if (b.markPages.empty()) v.Reject("names no page");
}

bool ReadSucceeds(const Value& v) { return v.OneOf({"fails", "succeeds"}) == "succeeds"; }

const std::vector<Key<BadBlockDraft>> kBadBlockKeys = {
    {"block", [](const Value& v, BadBlockDraft& d) { d.block.block = v.U32(0, d.dev.blocks - 1); }, true},
    {"extent", [](const Value& v, BadBlockDraft& d) { ReadMarkExtent(v, d.block); }},
    {"pages", [](const Value& v, BadBlockDraft& d) { ReadMarkPages(v, d.dev, d.block); }},
    {"erase", [](const Value& v, BadBlockDraft& d) { d.block.erasable = ReadSucceeds(v); }},
    {"program", [](const Value& v, BadBlockDraft& d) { d.block.programmable = ReadSucceeds(v); }},
};

const std::vector<Key<SocketDraft>> kSocketKeys = {
    {"empty", [](const Value& v, SocketDraft& s) { s.setup.present = !v.Bool(); }},
    {"bad_blocks", [](const Value& v, SocketDraft& s) { s.badBlocks.emplace(v); }},
    {"bad_block_mark", [](const Value& v, SocketDraft& s) { s.badBlockDefaults.mark = static_cast<u16>(v.Int(0, 0xFFFF)); }},
    {"bad_block_extent", [](const Value& v, SocketDraft& s) { ReadMarkExtent(v, s.badBlockDefaults); }},
    {"bad_block_pages", [](const Value& v, SocketDraft& s) { ReadMarkPages(v, s.dev, s.badBlockDefaults); }},
    {"bad_block_erase", [](const Value& v, SocketDraft& s) { s.badBlockDefaults.erasable = ReadSucceeds(v); }},
    {"bad_block_program", [](const Value& v, SocketDraft& s) { s.badBlockDefaults.programmable = ReadSucceeds(v); }},
    {"program_fail",
     [](const Value& v, SocketDraft& s) {
         ReadBlockPages(v, s.dev, kProgramFailKeys, [&](const BlockPage& bp) {
             sim::ProgramFailure f;
             f.block = bp.block;
             f.page = bp.page;
             s.setup.faults.programFailures.push_back(f);
         });
     }},
    {"erase_fail",
     [](const Value& v, SocketDraft& s) {
         for (const Value& e : v.Entries()) {
             sim::EraseFailure f;
             f.block = e.U32(0, s.dev.blocks - 1);
             s.setup.faults.eraseFailures.push_back(f);
         }
     }},
    {"bit_flips",
     [](const Value& v, SocketDraft& s) {
         ReadBlockPages(v, s.dev, kBitFlipKeys, [&](const BlockPage& bp) {
             // Spread over the main area, one bit a word, so each flipped bit counts once. An
             // erased page reads clean: the flips belong to programmed cells.
             for (u32 n = 0; n < bp.bits; ++n)
                 s.setup.faults.bitFlips.push_back(
                     {bp.block, bp.page, (n * 37u) % s.dev.mainWords, static_cast<u8>(n % 16), true});
         });
     }},
    {"device_id",
     [](const Value& v, SocketDraft& s) {
         s.setup.faults.idBytes = std::vector<u8>{s.dev.dies.front().idBytes.front(), static_cast<u8>(v.Int(0, 0xFF))};
     }},
    {"stuck_busy",
     [](const Value& v, SocketDraft& s) {
         const std::string when = v.OneOf({"read", "program", "erase", "reset"});
         s.setup.faults.stuckBusy = when == "read"      ? sim::kStuckOnRead
                                    : when == "program" ? sim::kStuckOnProgram
                                    : when == "erase"   ? sim::kStuckOnErase
                                                        : sim::kStuckOnReset;
     }},
    {"contents",
     [](const Value& v, SocketDraft& s) {
         s.contents = v.Str();
         if (s.contents.empty()) v.Reject("names no folder");
     }},
};

void FinishSocket(SocketDraft& s, const Value& table) {
    if (s.badBlocks)
        for (const Value& e : s.badBlocks->Entries()) {
            // A plain block number takes the socket's settings; a table may change them for its block.
            sim::FactoryBadBlock b = s.badBlockDefaults;
            if (e.Node().is_table()) {
                BadBlockDraft d{s.dev, b};
                ReadTable(e, kBadBlockKeys, d);
            } else if (e.Node().is_integer()) {
                b.block = e.U32(0, s.dev.blocks - 1);
            } else {
                e.Reject("entries must be block numbers or tables { block = B, extent, pages, erase, program }");
            }
            s.setup.faults.badBlocks.push_back(b);
        }
    if (!s.setup.present && !s.contents.empty()) table.Reject("an empty socket has no contents");
}

// ---- Host settings --------------------------------------------------------------------------

struct HostDraft {
    const sim::NandDescription& dev;
    sim::JobDescription& job;
};

const std::vector<Key<HostDraft>> kHostKeys = {
    {"job",
     [](const Value& v, HostDraft& h) {
         const std::string kind = v.OneOf({"program", "program_verify", "verify"});
         h.job.jobOperation = kind == "program" ? JOB_OP_PROGRAM : kind == "verify" ? JOB_OP_VERIFY_READ : JOB_OP_PROGRAM_VERIFY;
     }},
    {"byte_order", [](const Value& v, HostDraft& h) { h.job.hostFlags[HOST_FLAG_BYTE_ORDER] = static_cast<int>(v.Int(0, 1)); }},
    {"blocks",
     [](const Value& v, HostDraft& h) {
         const std::vector<Value> e = v.Entries();
         if (e.size() != 2) v.Reject("must be [first, last]");
         const u32 first = e[0].U32(0, h.dev.blocks - 1);
         const u32 last = e[1].U32(first, h.dev.blocks - 1);
         h.job.programBlocks = std::make_pair(first, last);
     }},
};

// ---- The job ----------------------------------------------------------------------------------

struct JobDraft {
    JobFile& job;
    std::vector<u32> sockets{1, 2, 3, 4};
    std::optional<Value> readSocket;
    std::optional<Value> image;
    std::optional<Value> socketTables;
};

const std::vector<Key<ImageSource>> kImageKeys = {
    {"blocks", [](const Value& v, ImageSource& i) { i.blocks = v.U32(1, sim::NandDescription::ThisDevice().blocks); }, true},
    {"pattern", [](const Value& v, ImageSource& i) { i.pattern = v.OneOf({"random", "counter", "erased"}); }},
    {"seed", [](const Value& v, ImageSource& i) { i.seed = v.U32(0, 0xFFFFFFFFll); }},
};

const std::vector<Key<JobDraft>> kJobKeys = {
    {"image", [](const Value& v, JobDraft& d) { d.image.emplace(v); }, true},
    {"operations",
     [](const Value& v, JobDraft& d) {
         static const std::pair<const char*, sim::JobOp> names[] = {
             {"id_check", sim::JobOp::IdCheck}, {"erase", sim::JobOp::Erase},   {"blank_check", sim::JobOp::BlankCheck},
             {"program", sim::JobOp::Program},  {"verify", sim::JobOp::Verify}, {"read", sim::JobOp::Read}};
         std::vector<sim::JobOp>& ops = d.job.jobDesc.operations;
         ops.clear();
         for (const Value& e : v.Entries()) {
             const auto s = e.Node().value<std::string>();
             const auto n = std::find_if(std::begin(names), std::end(names), [&](const auto& p) { return s && *s == p.first; });
             if (n == std::end(names))
                 e.Reject("entries must be \"id_check\", \"erase\", \"blank_check\", \"program\", \"verify\" or \"read\"");
             ops.push_back(n->second);
         }
     }},
    {"sockets",
     [](const Value& v, JobDraft& d) {
         d.sockets.clear();
         for (const Value& e : v.Entries()) {
             const u32 n = e.U32(1, 4);
             if (std::find(d.sockets.begin(), d.sockets.end(), n) == d.sockets.end()) d.sockets.push_back(n);
         }
         if (d.sockets.empty()) v.Reject("names no socket");
     }},
    {"read_socket", [](const Value& v, JobDraft& d) { d.readSocket.emplace(v); }},
    {"image_first_block",
     [](const Value& v, JobDraft& d) { d.job.jobDesc.imageFirstBlock = v.U32(0, d.job.jobDesc.device.blocks - 1); }},
    {"window_blocks",
     [](const Value& v, JobDraft& d) { d.job.jobDesc.windowBlocks = v.U32(1, d.job.jobDesc.device.blocks); }},
    {"fpga", [](const Value& v, JobDraft& d) { d.job.jobDesc.accelerated = v.OneOf({"standard", "accelerated"}) == "accelerated"; }},
    {"timing",
     [](const Value& v, JobDraft& d) {
         sim::NandDescription& dev = d.job.jobDesc.device;
         sim::NandTiming::Preset(v.OneOf({"fast", "typical", "max"}), dev.timing);
     }},
    {"features",
     [](const Value& v, JobDraft& d) {
         for (const auto& kv : v.Table()) {
             const std::string name(kv.first.str());
             const Value f(kv.second, "features." + name, v.File());
             if (kv.second.is_integer())
                 d.job.jobDesc.features[name] = f.U32(0, 0xFFFFFFFFll);
             else if (kv.second.is_string())
                 d.job.jobDesc.stringFeatures[name] = f.Str();
             else
                 f.Reject("must be an integer or a string");
         }
     }},
    {"host",
     [](const Value& v, JobDraft& d) {
         HostDraft h{d.job.jobDesc.device, d.job.jobDesc};
         ReadTable(v, kHostKeys, h);
     }},
    {"socket", [](const Value& v, JobDraft& d) { d.socketTables.emplace(v); }},
};

void ReadImageKey(const Value& v, JobFile& job) {
    if (v.Node().is_string()) {
        const std::string p = v.Str();
        if (p.empty()) v.Reject("names no file");
        job.image.path = (fs::path(job.path).parent_path() / p).string();
    } else if (v.Node().is_table()) {
        ReadTable(v, kImageKeys, job.image);
    } else {
        v.Reject("must be a path or a table { blocks = N, pattern = P, seed = S }");
    }
}

void ReadSocketTables(const Value& v, JobFile& job) {
    for (const auto& kv : v.Table()) {
        const std::string n(kv.first.str());
        const Value t(kv.second, "socket." + n, v.File());
        if (n.size() != 1 || n[0] < '1' || n[0] > '4') t.Reject("host socket numbers are 1 to 4");
        const u32 index = 4 - static_cast<u32>(n[0] - '0');
        SocketDraft s{job.jobDesc.device, job.jobDesc.socketSetups[index], job.contents[index], {}, {}};
        ReadTable(t, kSocketKeys, s);
        FinishSocket(s, t);
    }
}

// Block files of an earlier run, "block-NNNN.bin" each, by physical block.
void ReadContents(JobFile& job, u32 index) {
    const std::string& folder = job.contents[index];
    const sim::NandDescription& dev = job.jobDesc.device;
    const std::string key = job.path + ": socket." + std::to_string(4 - index) + ".contents: ";
    const fs::path dir = fs::path(job.path).parent_path() / folder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw JobFileError(key + dir.string() + " is not a folder");
    std::vector<std::pair<u32, fs::path>> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool digits = name.size() > 10 && name.compare(0, 6, "block-") == 0 &&
                            name.compare(name.size() - 4, 4, ".bin") == 0 &&
                            std::all_of(name.begin() + 6, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || name.size() > 16) throw JobFileError(key + it->path().string() + " is not a block file (block-NNNN.bin)");
        const unsigned long block = std::stoul(name.substr(6, name.size() - 10));
        if (block >= dev.blocks)
            throw JobFileError(key + it->path().string() + ": block " + std::to_string(block) + " is outside the device (0 to " +
                               std::to_string(dev.blocks - 1) + ")");
        files.emplace_back(static_cast<u32>(block), it->path());
    }
    if (ec) throw JobFileError(key + "cannot read " + dir.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::vector<u8> bytes = ReadRegularFile(f.second.string(), dev.BlockBytes(), key);
        if (bytes.size() != dev.BlockBytes())
            throw JobFileError(key + f.second.string() + " holds " + std::to_string(bytes.size()) + " bytes, not a block of " +
                               std::to_string(dev.BlockBytes()));
        job.jobDesc.socketSetups[index].contents.emplace_back(f.first, std::move(bytes));
    }
}

}  // namespace

const std::vector<std::string>& TopLevelKeys() {
    static const std::vector<std::string> names = KeyNames(kJobKeys);
    return names;
}

std::vector<u8> ReadRegularFile(const std::string& path, u64 maxBytes, const std::string& what) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw JobFileError(what + "cannot read " + path + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw JobFileError(what + "cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw JobFileError(what + path + " is not a regular file");
    if (static_cast<u64>(st.st_size) > maxBytes)
        throw JobFileError(what + path + " holds " + std::to_string(st.st_size) + " bytes, more than " + std::to_string(maxBytes));
    std::vector<u8> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw JobFileError(what + "cannot read " + path + ": " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::vector<u8> GenerateImage(const sim::NandDescription& dev, u32 blocks, const std::string& pattern, u32 seed) {
    const u32 pageBytes = dev.PageBytes();
    const u32 mainBytes = dev.mainWords * dev.BytesPerWord();
    std::vector<u8> image(static_cast<size_t>(blocks) * dev.BlockBytes(), 0xFF);
    if (pattern != "random" && pattern != "counter") return image;
    const bool random = pattern == "random";
    // Images of a thousand blocks and more are generated for every run: one draw gives four bytes.
    std::mt19937 rng(seed);
    u32 counter = seed;
    for (size_t page = 0; page < image.size() / pageBytes; ++page) {
        u8* p = image.data() + page * pageBytes;
        if (random) {
            u32 i = 0;
            for (; i + 4 <= mainBytes; i += 4) Le32Store(p + i, static_cast<u32>(rng()));
            if (i < mainBytes)
                for (u32 draw = static_cast<u32>(rng()); i < mainBytes; ++i, draw >>= 8) p[i] = static_cast<u8>(draw);
        } else {
            for (u32 i = 0; i < mainBytes; ++i) p[i] = static_cast<u8>(counter++);
            Be16Store(p, static_cast<u16>(page / dev.pagesPerBlock));
            Be16Store(p + 2, static_cast<u16>(page % dev.pagesPerBlock));
        }
    }
    return image;
}

JobFile ParseJobText(const std::string& text, const std::string& path) {
    RequireAscii(text, path);
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        throw JobFileError(Where(path, e.source()) + ": " + std::string(e.description()));
    } catch (const toml_check::Failed&) {
        throw JobFileError(path + ": not a TOML file the reader can take");
    }
    JobFile job;
    job.path = path;
    JobDraft d{job, {1, 2, 3, 4}, {}, {}, {}};
    ReadTable(Value(root, "", path), kJobKeys, d);

    sim::JobDescription& jobDesc = job.jobDesc;
    jobDesc.sockets = 0;
    for (u32 n : d.sockets) jobDesc.sockets |= static_cast<u8>(1u << (4 - n));
    const u32 readSocket = d.readSocket ? d.readSocket->U32(1, 4) : d.sockets.front();
    if (std::find(d.sockets.begin(), d.sockets.end(), readSocket) == d.sockets.end()) d.readSocket->Reject("is not an active socket");
    jobDesc.readSocket = 4 - readSocket;
    // The host holds image words high byte first unless the job says otherwise.
    jobDesc.hostFlags.emplace(HOST_FLAG_BYTE_ORDER, 0);
    ReadImageKey(*d.image, job);
    if (d.socketTables) ReadSocketTables(*d.socketTables, job);
    return job;
}

void LoadJobInputs(JobFile& job) {
    sim::JobDescription& jobDesc = job.jobDesc;
    const sim::NandDescription& dev = jobDesc.device;
    if (job.image.Generated()) {
        jobDesc.image = GenerateImage(dev, job.image.blocks, job.image.pattern, job.image.seed);
        job.imageDescription = std::to_string(job.image.blocks) + " blocks, " + job.image.pattern + " pattern, seed " +
                               std::to_string(job.image.seed);
    } else {
        const u64 deviceBytes = static_cast<u64>(dev.blocks) * dev.BlockBytes();
        jobDesc.image = ReadRegularFile(job.image.path, deviceBytes, job.path + ": image: ");
        if (jobDesc.image.empty() || jobDesc.image.size() % dev.PageBytes() != 0)
            throw JobFileError(job.path + ": image: " + job.image.path + " is not a whole number of " +
                               std::to_string(dev.PageBytes()) + "-byte pages");
        job.imageDescription = job.image.path;
    }
    job.imagePages = static_cast<u32>(jobDesc.image.size() / dev.PageBytes());
    // The host hands the module whole blocks; a last block the image leaves short is completed
    // with erased pages rather than dropped.
    const u32 shortBy = (dev.pagesPerBlock - job.imagePages % dev.pagesPerBlock) % dev.pagesPerBlock;
    if (shortBy) {
        jobDesc.image.resize(jobDesc.image.size() + static_cast<size_t>(shortBy) * dev.PageBytes(), 0xFF);
        job.paddedPages = shortBy;
    }
    const u32 imageBlocks = static_cast<u32>(jobDesc.image.size() / dev.BlockBytes());
    const u32 first = jobDesc.imageFirstBlock;
    if (static_cast<u64>(first) + imageBlocks > dev.blocks)
        throw JobFileError(job.path + ": image_first_block: " + std::to_string(first) + " and an image of " +
                           std::to_string(imageBlocks) + " blocks reach past the device (" + std::to_string(dev.blocks) +
                           " blocks)");
    if (jobDesc.programBlocks && (jobDesc.programBlocks->first < first || jobDesc.programBlocks->second >= first + imageBlocks))
        throw JobFileError(job.path + ": host.blocks: [" + std::to_string(jobDesc.programBlocks->first) + ", " +
                           std::to_string(jobDesc.programBlocks->second) + "] reaches past the image (" +
                           (first ? "blocks " + std::to_string(first) + " to " + std::to_string(first + imageBlocks - 1)
                                  : std::to_string(imageBlocks) + (imageBlocks == 1 ? " block" : " blocks")) +
                           ")");
    for (u32 i = 0; i < 4; ++i)
        if (!job.contents[i].empty()) ReadContents(job, i);
}

JobFile LoadJobFile(const std::string& path) {
    const std::vector<u8> bytes = ReadRegularFile(path, kMaxJobFileBytes, "");
    JobFile job = ParseJobText(std::string(bytes.begin(), bytes.end()), path);
    LoadJobInputs(job);
    return job;
}

}  // namespace nandprog
