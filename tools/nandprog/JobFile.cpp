#include "tools/nandprog/JobFile.h"

#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "byteorder.h"

namespace nandprog {

namespace {

[[noreturn]] void Reject(const std::string& file, const std::string& key, const std::string& why) {
    throw JobFileError(file + ": " + key + ": " + why);
}

// Every table is read through this: what it takes it removes, and what is left is unknown.
class Keys {
public:
    Keys(const toml::table& t, std::string file, std::string prefix)
        : m_t(t), m_file(std::move(file)), m_prefix(std::move(prefix)) {}

    std::string Name(const std::string& key) const { return m_prefix.empty() ? key : m_prefix + "." + key; }
    const toml::node* Take(const std::string& key) {
        m_taken.insert(key);
        return m_t.get(key);
    }
    void RejectUnknown() const {
        for (const auto& kv : m_t)
            if (!m_taken.count(std::string(kv.first.str()))) Reject(m_file, Name(std::string(kv.first.str())), "unknown key");
    }
    int64_t Int(const std::string& key, int64_t def, int64_t lo, int64_t hi) {
        const toml::node* n = Take(key);
        if (!n) return def;
        return IntOf(*n, Name(key), lo, hi);
    }
    int64_t IntOf(const toml::node& n, const std::string& name, int64_t lo, int64_t hi) const {
        const auto v = n.value<int64_t>();
        if (!n.is_integer() || !v) Reject(m_file, name, "must be an integer");
        if (*v < lo || *v > hi) Reject(m_file, name, "out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        return *v;
    }
    bool Bool(const std::string& key, bool def) {
        const toml::node* n = Take(key);
        if (!n) return def;
        if (!n->is_boolean()) Reject(m_file, Name(key), "must be true or false");
        return *n->value<bool>();
    }
    std::string Str(const std::string& key, const std::string& def, std::initializer_list<const char*> allowed) {
        const toml::node* n = Take(key);
        if (!n) return def;
        if (!n->is_string()) Reject(m_file, Name(key), "must be a string");
        const std::string v = *n->value<std::string>();
        if (allowed.size()) {
            bool ok = false;
            std::string list;
            for (const char* a : allowed) {
                ok = ok || v == a;
                list += std::string(list.empty() ? "" : ", ") + "\"" + a + "\"";
            }
            if (!ok) Reject(m_file, Name(key), "must be one of " + list);
        }
        return v;
    }
    const toml::array* Array(const std::string& key) {
        const toml::node* n = Take(key);
        if (!n) return nullptr;
        if (!n->is_array()) Reject(m_file, Name(key), "must be an array");
        return n->as_array();
    }
    const toml::table* Table(const std::string& key) {
        const toml::node* n = Take(key);
        if (!n) return nullptr;
        if (!n->is_table()) Reject(m_file, Name(key), "must be a table");
        return n->as_table();
    }
    const std::string& File() const { return m_file; }

private:
    const toml::table& m_t;
    std::string m_file;
    std::string m_prefix;
    std::set<std::string> m_taken;
};

std::vector<u8> ReadImageFile(const std::string& file, const std::filesystem::path& path, const sim::NandDescription& dev) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Reject(file, "image", "cannot read " + path.string());
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() % dev.PageBytes() != 0)
        Reject(file, "image", path.string() + " is not a whole number of " + std::to_string(dev.PageBytes()) + "-byte pages");
    return bytes;
}

void ReadSocket(Keys& k, sim::SocketSetup& s, const sim::NandDescription& dev) {
    const int64_t maxBlock = dev.blocks - 1;
    if (k.Bool("empty", false)) s.present = false;
    const u16 mark = static_cast<u16>(k.Int("bad_block_mark", 0x0000, 0, 0xFFFF));
    if (const toml::array* a = k.Array("bad_blocks"))
        for (const auto& e : *a) {
            sim::FactoryBadBlock b;
            b.block = static_cast<u32>(k.IntOf(e, k.Name("bad_blocks"), 0, maxBlock));
            b.mark = mark;
            s.faults.badBlocks.push_back(b);
        }
    const auto blockPages = [&](const char* key, auto add) {
        if (const toml::array* a = k.Array(key))
            for (const auto& e : *a) {
                if (!e.is_table()) Reject(k.File(), k.Name(key), "entries must be tables");
                Keys ek(*e.as_table(), k.File(), k.Name(key));
                add(ek);
                ek.RejectUnknown();
            }
    };
    blockPages("program_fail", [&](Keys& ek) {
        sim::ProgramFailure f;
        f.block = static_cast<u32>(ek.Int("block", -1, 0, maxBlock));
        f.page = static_cast<u32>(ek.Int("page", -1, 0, dev.pagesPerBlock - 1));
        s.faults.programFailures.push_back(f);
    });
    if (const toml::array* a = k.Array("erase_fail"))
        for (const auto& e : *a) {
            sim::EraseFailure f;
            f.block = static_cast<u32>(k.IntOf(e, k.Name("erase_fail"), 0, maxBlock));
            s.faults.eraseFailures.push_back(f);
        }
    blockPages("bit_flips", [&](Keys& ek) {
        const u32 block = static_cast<u32>(ek.Int("block", -1, 0, maxBlock));
        const u32 page = static_cast<u32>(ek.Int("page", -1, 0, dev.pagesPerBlock - 1));
        const u32 bits = static_cast<u32>(ek.Int("bits", 1, 1, 64));
        // Spread over the main area, one bit a word, so each flipped bit counts once. An erased
        // page reads clean: the flips belong to programmed cells.
        for (u32 n = 0; n < bits; ++n)
            s.faults.bitFlips.push_back({block, page, (n * 37u) % dev.mainWords, static_cast<u8>(n % 16), true});
    });
    const int64_t id = k.Int("device_id", -1, 0, 0xFF);
    if (id >= 0) s.faults.idBytes = std::vector<u8>{0xAD, static_cast<u8>(id)};
    const std::string stuck = k.Str("stuck_busy", "", {"read", "program", "erase", "reset"});
    if (stuck == "read") s.faults.stuckBusy = sim::kStuckOnRead;
    if (stuck == "program") s.faults.stuckBusy = sim::kStuckOnProgram;
    if (stuck == "erase") s.faults.stuckBusy = sim::kStuckOnErase;
    if (stuck == "reset") s.faults.stuckBusy = sim::kStuckOnReset;
}

}  // namespace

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
        }
    }
    return image;
}

JobFile LoadJobFile(const std::string& path) {
    toml::table root;
    try {
        root = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        throw JobFileError(path + ": " + std::string(e.description()));
    }
    JobFile job;
    sim::JobDescription& jobDesc = job.jobDesc;
    const sim::NandDescription& dev = jobDesc.device;
    Keys k(root, path, "");

    // image
    const toml::node* img = k.Take("image");
    if (!img) Reject(path, "image", "missing");
    if (img->is_string()) {
        const std::filesystem::path p = std::filesystem::path(path).parent_path() / *img->value<std::string>();
        jobDesc.image = ReadImageFile(path, p, dev);
        job.imageDescription = p.string();
    } else if (img->is_table()) {
        Keys ik(*img->as_table(), path, "image");
        const u32 blocks = static_cast<u32>(ik.Int("blocks", -1, 1, dev.blocks));
        const std::string pattern = ik.Str("pattern", "random", {"random", "counter", "erased"});
        const u32 seed = static_cast<u32>(ik.Int("seed", 1, 0, 0xFFFFFFFFll));
        ik.RejectUnknown();
        jobDesc.image = GenerateImage(dev, blocks, pattern, seed);
        job.imageDescription = std::to_string(blocks) + " blocks, " + pattern + " pattern, seed " + std::to_string(seed);
    } else {
        Reject(path, "image", "must be a path or a table {blocks, pattern, seed}");
    }

    if (const toml::array* ops = k.Array("operations")) {
        jobDesc.operations.clear();
        static const std::pair<const char*, sim::JobOp> names[] = {
            {"id_check", sim::JobOp::IdCheck}, {"erase", sim::JobOp::Erase},   {"blank_check", sim::JobOp::BlankCheck},
            {"program", sim::JobOp::Program},  {"verify", sim::JobOp::Verify}, {"read", sim::JobOp::Read}};
        for (const auto& e : *ops) {
            const auto v = e.value<std::string>();
            bool found = false;
            for (const auto& n : names)
                if (v && *v == n.first) {
                    jobDesc.operations.push_back(n.second);
                    found = true;
                }
            if (!found) Reject(path, "operations", "entries must be \"id_check\", \"erase\", \"blank_check\", \"program\", \"verify\" or \"read\"");
        }
    }

    std::vector<u32> sockets{1, 2, 3, 4};
    if (const toml::array* a = k.Array("sockets")) {
        sockets.clear();
        for (const auto& e : *a) {
            const u32 n = static_cast<u32>(k.IntOf(e, "sockets", 1, 4));
            if (std::find(sockets.begin(), sockets.end(), n) == sockets.end()) sockets.push_back(n);
        }
        if (sockets.empty()) Reject(path, "sockets", "names no socket");
    }
    jobDesc.sockets = 0;
    for (u32 n : sockets) jobDesc.sockets |= static_cast<u8>(1u << (4 - n));
    const u32 readSocket = static_cast<u32>(k.Int("read_socket", sockets.front(), 1, 4));
    if (std::find(sockets.begin(), sockets.end(), readSocket) == sockets.end()) Reject(path, "read_socket", "is not an active socket");
    jobDesc.readSocket = 4 - readSocket;
    jobDesc.windowBlocks = static_cast<u32>(k.Int("window_blocks", 16, 1, dev.blocks));
    jobDesc.accelerated = k.Str("fpga", "standard", {"standard", "accelerated"}) == "accelerated";

    if (const toml::table* f = k.Table("features")) {
        for (const auto& kv : *f) {
            const std::string name(kv.first.str());
            if (kv.second.is_integer()) {
                const int64_t v = *kv.second.value<int64_t>();
                if (v < 0 || v > 0xFFFFFFFFll) Reject(path, "features." + name, "out of range (0 to 0xFFFFFFFF)");
                jobDesc.features[name] = static_cast<u32>(v);
            } else if (kv.second.is_string()) {
                jobDesc.stringFeatures[name] = *kv.second.value<std::string>();
            } else {
                Reject(path, "features." + name, "must be an integer or a string");
            }
        }
    }

    jobDesc.hostFlags[HOST_FLAG_BYTE_ORDER] = 0;
    if (const toml::table* h = k.Table("host")) {
        Keys hk(*h, path, "host");
        const std::string jobKind = hk.Str("job", "program_verify", {"program", "program_verify", "verify"});
        jobDesc.jobOperation = jobKind == "program" ? JOB_OP_PROGRAM : jobKind == "verify" ? JOB_OP_VERIFY_READ : JOB_OP_PROGRAM_VERIFY;
        jobDesc.hostFlags[HOST_FLAG_BYTE_ORDER] = static_cast<int>(hk.Int("byte_order", 0, 0, 1));
        if (const toml::array* b = hk.Array("blocks")) {
            if (b->size() != 2) Reject(path, "host.blocks", "must be [first, last]");
            const u32 first = static_cast<u32>(hk.IntOf(*b->get(0), "host.blocks", 0, dev.blocks - 1));
            const u32 last = static_cast<u32>(hk.IntOf(*b->get(1), "host.blocks", first, dev.blocks - 1));
            jobDesc.programBlocks = std::make_pair(first, last);
        }
        hk.RejectUnknown();
    }

    if (const toml::table* s = k.Table("socket")) {
        for (const auto& kv : *s) {
            const std::string n(kv.first.str());
            if (n.size() != 1 || n[0] < '1' || n[0] > '4') Reject(path, "socket." + n, "host socket numbers are 1 to 4");
            if (!kv.second.is_table()) Reject(path, "socket." + n, "must be a table");
            Keys sk(*kv.second.as_table(), path, "socket." + n);
            ReadSocket(sk, jobDesc.socketSetups[4 - static_cast<u32>(n[0] - '0')], dev);
            sk.RejectUnknown();
        }
    }
    k.RejectUnknown();
    return job;
}

}  // namespace nandprog
