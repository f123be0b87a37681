// Whole jobs of the GBBM family on this device: erase, blank check, program, verify and read
// through the scheme, with factory bad blocks that differ per socket. Afterwards every socket's
// device is read block by block: each image block where the scheme's layout puts it, each
// control block's pages byte for byte as the target's format lays them out (worked out here from
// the format itself), the factory bad blocks untouched, and nothing written anywhere else. The
// same job on the other FPGA kind must leave the same devices.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/codes/SharedEcc.h"
#include "bbm/codes/XsrEcc.h"
#include "bbm/schemes/reserved/GBBMControlPage.h"
#include "byteorder.h"
#include "e2e/test_program_support.h"

namespace {

using namespace progtest;
using Bytes = std::vector<u8>;
using PerSocket = std::array<std::vector<u32>, 4>;
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kSector = 512;
constexpr u32 kGroup = 16;

Bytes Swap(Bytes b) {
    for (size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
    return b;
}

// ---- The target's control sectors, as the format describes them ----------------------------

Bytes Sector() { return Bytes(kSector, 0xFF); }

Bytes HeaderSector(const char* signature, u32 block) {
    Bytes s = Sector();
    std::copy(signature, signature + 8, s.begin());
    s[8] = 0x01;
    s[9] = 0x00;
    Le16Store(&s[10], static_cast<u16>(block));
    std::fill_n(s.begin() + 12, 8, 0x00);
    return s;
}

// A map sector: its head and the entries (bad block, replacement) given, replacements counted
// from the RBA start.
Bytes MapSector(const std::vector<std::pair<u32, u32>>& entries, u32 rba) {
    Bytes s = Sector();
    s[0] = 0xFE;
    s[1] = 0xFC;
    s[2] = 0x01;
    s[3] = 0x00;
    for (size_t j = 0; j < entries.size(); ++j) {
        Le16Store(&s[4 + 4 * j], static_cast<u16>(entries[j].first));
        Le16Store(&s[6 + 4 * j], static_cast<u16>(entries[j].second - rba));
    }
    return s;
}

Bytes MapHeadOnly() {
    Bytes s = Sector();
    s[0] = 0xFE;
    s[1] = 0xFC;
    s[2] = 0x01;
    s[3] = 0x00;
    return s;
}

struct Partition {
    u32 id, attribute, start, length;
};
Bytes PartitionSector(u32 version, const std::vector<Partition>& parts) {
    Bytes s = Sector();
    const char sig[] = "XSRPARTI";
    std::copy(sig, sig + 8, s.begin());
    Le32Store(&s[8], version);
    Le32Store(&s[12], static_cast<u32>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        Le32Store(&s[16 + 16 * i], parts[i].id);
        Le32Store(&s[20 + 16 * i], parts[i].attribute);
        Le32Store(&s[24 + 16 * i], parts[i].start);
        Le32Store(&s[28 + 16 * i], parts[i].length);
    }
    return s;
}

// The code a form keeps in the spare group behind a control sector.
enum class Code { None, Xsr, Pia, EccOfStored };

// One half of a large page as it reaches the device: a sector and the spare group behind it,
// byte-swapped in pairs when the host keeps image words unswapped (flag 0).
struct Half {
    Bytes sector;  // 512 bytes
    Bytes group;   // 16 bytes
};
Half ControlHalf(const Bytes& sector, Code code, bool swap) {
    Bytes group(kGroup, 0xFF);
    group[5] = 0xFE;
    if (code == Code::Xsr) XsrEcc::GetECC(sector.data(), &group[8], 2);
    if (code == Code::Pia) {
        EccGen3(sector.data(), true);
        std::copy(ecc_gen, ecc_gen + 3, &group[8]);
        u32 ones = 0;
        for (u8 v : sector) ones += static_cast<u32>(__builtin_popcount(v));
        group[11] = (ones & 1) ? 0xA0 : 0xF0;
    }
    Half h{swap ? Swap(sector) : sector, swap ? Swap(group) : group};
    // The v2.2 engine codes the sector as it is stored, and stores the code as it comes.
    if (code == Code::EccOfStored) {
        EccGen3(h.sector.data(), true);
        std::copy(ecc_gen, ecc_gen + 3, &h.group[8]);
    }
    return h;
}
Half ErasedHalf() { return Half{Sector(), Bytes(kGroup, 0xFF)}; }

// A 2048 + 64-byte page: half a in sectors 0 and 1, half b in 2 and 3, over `base` (erased when
// empty) where a half is missing.
Bytes LargePage(const Half* a, const Half* b, const Bytes& base = {}) {
    Bytes page = base.empty() ? Bytes(kPageBytes, 0xFF) : base;
    for (u32 h = 0; h < 2; ++h) {
        const Half* src = h == 0 ? a : b;
        if (!src) continue;
        for (u32 c = 2 * h; c < 2 * h + 2; ++c) {
            std::copy(src->sector.begin(), src->sector.end(), page.begin() + c * kSector);
            std::copy(src->group.begin(), src->group.end(), page.begin() + kMainBytes + c * kGroup);
        }
    }
    return page;
}

// ---- Cases --------------------------------------------------------------------------------

// Per socket: physical block -> page -> bytes; pages not given are erased.
using ControlPages = std::map<u32, std::map<u32, Bytes>>;

struct GbbmJobCase {
    std::string name;
    u32 scheme;
    std::string displayName;
    std::map<std::string, u32> features;
    int byteOrder = 1;  // host flag 8
    u32 imageBlocks = 0;
    PerSocket bad;
    u8 failed = 0;
    std::vector<std::string> logged;  // lines the event log must hold
    // Physical block of logical block b on socket s (kNone: none).
    std::function<u32(u32 s, u32 b)> translate;
    // Whether logical block b carries image block b.
    std::function<bool(u32 b)> imageBlock;
    std::function<ControlPages(u32 s, const Bytes& image)> control;
    u32 readBlocks = 0;  // logical blocks a read covers
};
void PrintTo(const GbbmJobCase& c, std::ostream* os) { *os << c.name; }

// A socket's bad blocks that lie in [lo, hi), in order.
std::vector<u32> In(const std::vector<u32>& bad, u32 lo, u32 hi) {
    std::vector<u32> out;
    for (u32 b : bad)
        if (b >= lo && b < hi) out.push_back(b);
    return out;
}

// The GBBM engines' allocation, worked out from the format's rules: control blocks from both
// ends of the RBA, locked bad blocks from the top down, unlocked ones from the bottom up.
struct Allocation {
    std::vector<u32> bottom;  // control blocks taken upward from R
    std::vector<u32> top;     // control blocks taken downward from D - 1
    std::map<u32, u32> replacement;
};
Allocation Allocate(const std::vector<u32>& bad, u32 r, u32 s, u32 nBottom, u32 nTop, u32 lowest) {
    auto isBad = [&](u32 b) { return std::count(bad.begin(), bad.end(), b) != 0; };
    Allocation a;
    u32 down = 8191, up = r;
    auto takeDown = [&] {
        while (isBad(down)) --down;
        return down--;
    };
    auto takeUp = [&] {
        while (isBad(up)) ++up;
        return up++;
    };
    for (u32 t = 0; t < nTop; ++t) a.top.push_back(takeDown());
    for (u32 t = 0; t < nBottom; ++t) a.bottom.push_back(takeUp());
    for (u32 b : bad) {
        if (b < lowest || b >= r) continue;
        a.replacement[b] = b < s ? takeDown() : takeUp();
    }
    return a;
}
std::vector<std::pair<u32, u32>> Entries(const Allocation& a, const std::vector<u32>& blocks) {
    std::vector<std::pair<u32, u32>> out;
    for (u32 b : blocks) out.emplace_back(b, a.replacement.at(b));
    return out;
}

Bytes BlockOf(const std::map<u32, Bytes>& pages) {
    Bytes block(kBlockBytes, 0xFF);
    for (const auto& p : pages) std::copy(p.second.begin(), p.second.end(), block.begin() + PageOffset(0, p.first));
    return block;
}

std::vector<u32> Run(u32 first, u32 count) {
    std::vector<u32> out;
    for (u32 b = first; b < first + count; ++b) out.push_back(b);
    return out;
}

// ---- The GBBM2-style layout: U = 8100, R = 8176, A = 16, S = 8130, so N = 76 ----------------

constexpr u32 kU = 8100, kR = 8176, kA = 16, kS = 8130, kN = 76;

std::map<std::string, u32> GbbmLayout() {
    return {{"UBA area: Start block", kU},
            {"RBA area: Start block", kR},
            {"RBA area: Number of blocks", kA},
            {"Unlocked area: Start block", kS}};
}

// Socket 0 none; socket 1 scattered (two locked, one unlocked, one in the RBA, the top block);
// socket 2 at the limit of A - k; socket 3 one past it, which fails it.
PerSocket GbbmBad(u32 limit) {
    return {{{}, {8105, 8110, 8140, kR + 1, 8191}, Run(8131, limit), Run(8131, limit + 1)}};
}

std::string OverLimitLine(u32 limit) {
    return "To many bad blocks on Skt1, need:" + std::to_string(limit + 2) + " blocks";
}

// Logical block b of a UBA layout with nBottom + nTop control blocks from N on: at U + b or its
// replacement, or the control block.
std::function<u32(u32, u32)> UbaTranslate(const PerSocket& bad, u32 nBottom, u32 nTop) {
    return [=](u32 s, u32 b) {
        const Allocation a = Allocate(bad[s], kR, kS, nBottom, nTop, 0);
        if (b >= kN) return b - kN < nBottom ? a.bottom[b - kN] : a.top[b - kN - nBottom];
        const auto it = a.replacement.find(kU + b);
        return it == a.replacement.end() ? kU + b : it->second;
    };
}

GbbmJobCase GbbmCase(const char* name, u32 scheme, const char* displayName, u32 controlBlocks) {
    GbbmJobCase c;
    c.name = name;
    c.scheme = scheme;
    c.displayName = displayName;
    c.features = GbbmLayout();
    c.imageBlocks = kN + controlBlocks;
    c.bad = GbbmBad(kA - controlBlocks);
    c.failed = 0x8;
    c.logged = {OverLimitLine(kA - controlBlocks), "m_usRBAStartNo=8176, m_usRBABlkAmount=16", "m_usUBAStartNo=8100",
                "m_UnlockedAreaStartBlk=8130"};
    c.translate = UbaTranslate(c.bad, controlBlocks == 3 ? 2 : 4, controlBlocks == 3 ? 1 : 2);
    c.imageBlock = [](u32 b) { return b < kN; };
    c.readBlocks = kN;
    return c;
}

GbbmJobCase Gbbm2() {
    GbbmJobCase c = GbbmCase("GBBM2", 0x21, "Samsung GBBM2", 3);
    c.features["OS: Start block"] = 0;
    c.features["OS: Number of blocks"] = 0;
    c.byteOrder = 0;
    const PerSocket bad = c.bad;
    c.control = [bad](u32 s, const Bytes& image) {
        const Allocation a = Allocate(bad[s], kR, kS, 2, 1, 0);
        const Half upcb = ControlHalf(HeaderSector("ULOCKPCH", a.bottom[1]), Code::None, true);
        const Half unlocked = ControlHalf(MapSector(Entries(a, In(bad[s], kS, kR)), kR), Code::None, true);
        const Half head = ControlHalf(MapHeadOnly(), Code::None, true);
        const Half lpcb = ControlHalf(HeaderSector("LOCKPCHD", a.top[0]), Code::None, true);
        const Half locked = ControlHalf(MapSector(Entries(a, In(bad[s], 0, kS)), kR), Code::None, true);
        const Half erased = ErasedHalf();
        ControlPages pages;
        pages[a.bottom[0]] = {{0, LargePage(&upcb, &erased)}, {1, LargePage(&unlocked, &head)}};
        pages[a.bottom[1]] = {};
        // Under the LPCB header, sectors 2 and 3 of the image's own page for that block.
        pages[a.top[0]] = {{0, LargePage(&lpcb, nullptr, ImagePage(image, kN + 2, 0))}, {1, LargePage(&locked, &head)}};
        return pages;
    };
    return c;
}

GbbmJobCase Gbbm2Upcb() {
    GbbmJobCase c = GbbmCase("GBBM2_UPCB", 0x1C, "Samsung GBBM2_UPCB", 3);
    c.features["OS: Start block"] = 0;
    c.features["OS: Number of blocks"] = 0;
    c.features["LPCB location in image file"] = 0;
    c.logged.push_back("m_LPCB_Location=0, Next block after UPCB#2");
    c.readBlocks = kN + 3;
    const PerSocket bad = c.bad;
    c.control = [bad](u32 s, const Bytes& image) {
        const Allocation a = Allocate(bad[s], kR, kS, 2, 1, 0);
        // Each header over the image's page 0 of its own block; UPCB#2 names UPCB#1.
        const Half upcb1 = ControlHalf(HeaderSector("ULOCKPCH", a.bottom[1]), Code::None, false);
        const Half upcb2 = ControlHalf(HeaderSector("ULOCKPCH", a.bottom[0]), Code::None, false);
        const Half unlocked = ControlHalf(MapSector(Entries(a, In(bad[s], kS, kR)), kR), Code::None, false);
        const Half head = ControlHalf(MapHeadOnly(), Code::None, false);
        const Half lpcb = ControlHalf(HeaderSector("LOCKPCHD", a.top[0]), Code::None, false);
        const Half locked = ControlHalf(MapSector(Entries(a, In(bad[s], 0, kS)), kR), Code::None, false);
        ControlPages pages;
        pages[a.bottom[0]] = {{0, LargePage(&upcb1, nullptr, ImagePage(image, kN, 0))},
                              {1, LargePage(&unlocked, &head)}};
        pages[a.bottom[1]] = {{0, LargePage(&upcb2, nullptr, ImagePage(image, kN + 1, 0))},
                              {1, LargePage(&unlocked, &head)}};
        pages[a.top[0]] = {{0, LargePage(&lpcb, nullptr, ImagePage(image, kN + 2, 0))}, {1, LargePage(&locked, &head)}};
        return pages;
    };
    return c;
}

void V22Keys(GbbmJobCase& c) {
    c.features["NumOfPartEntry"] = 2;
    for (u32 p = 1; p <= 2; ++p) {
        c.features["Partition " + std::to_string(p) + " ID"] = p;
        c.features["Partition " + std::to_string(p) + " Attribute"] = 0x10 + p;
        c.features["Partition " + std::to_string(p) + " Start"] = 40 * p;
        c.features["Partition " + std::to_string(p) + " Length"] = 40;
    }
    c.features["EPIAID"] = 7;
    c.features["EPIASize"] = 512;
}

// The v2.2 pages of this device: every control sector with the code of the sector as stored.
std::function<ControlPages(u32, const Bytes&)> V22Pages(const PerSocket& bad, bool swap) {
    return [=](u32 s, const Bytes&) {
        const Allocation a = Allocate(bad[s], kR, kS, 4, 2, 0);
        const Bytes unlockedMap = MapSector(Entries(a, In(bad[s], kS, kR)), kR);
        const Bytes lockedMap = MapSector(Entries(a, In(bad[s], 0, kS)), kR);
        const Half upcb = ControlHalf(HeaderSector("ULOCKPCH", a.bottom[3]), Code::EccOfStored, swap);
        const Half unlocked = ControlHalf(unlockedMap, Code::EccOfStored, swap);
        // Sector 1 of a map page: its head alone.
        const Half second = ControlHalf(MapHeadOnly(), Code::EccOfStored, swap);
        const Half lpcb = ControlHalf(HeaderSector("LOCKPCHD", a.top[1]), Code::EccOfStored, swap);
        const Half partition =
            ControlHalf(PartitionSector(gbbm::kV22PartitionVersion, {{1, 0x11, 40, 40}, {2, 0x12, 80, 40}}),
                        Code::EccOfStored, swap);
        const Half locked = ControlHalf(lockedMap, Code::EccOfStored, swap);
        const Half erased = ErasedHalf();
        ControlPages pages;
        for (u32 k : {0u, 1u, 3u}) pages[a.bottom[k]] = {};
        pages[a.top[1]] = {};
        pages[a.bottom[2]] = {{0, LargePage(&upcb, &erased)}, {1, LargePage(&unlocked, &second)}};
        pages[a.top[0]] = {{0, LargePage(&lpcb, &partition)}, {1, LargePage(&locked, &second)}};
        return pages;
    };
}

GbbmJobCase Klr() {
    GbbmJobCase c = GbbmCase("GBBM22_KLR", 0x5F, "GBBM v2.2 for KLR Image Format", 6);
    V22Keys(c);
    c.control = V22Pages(c.bad, false);
    return c;
}

// The KVOR form rebuilds its pages at the start of every pass; the device holds the same.
GbbmJobCase Kvor() {
    GbbmJobCase c = GbbmCase("GBBM22_KVOR", 0x70, "KVOR GBBM v2.2", 6);
    V22Keys(c);
    c.byteOrder = 0;
    c.control = V22Pages(c.bad, true);
    return c;
}

GbbmJobCase Pia() {
    GbbmJobCase c = GbbmCase("GBBM2_PIA", 0x4D, "Samsung GBBM2.2 For PIA File", 6);
    // Partitions 1 and 2 (2 in bytes: 0x40000 is 2 blocks), the third key of partition 3 missing.
    c.features["Partition Table Format start size"] = 1;
    c.features["Partition 1 ID"] = 1;
    c.features["Partition 1 Attribute"] = 0x21;
    c.features["Partition 1 Start"] = 0;
    c.features["Partition 1 Length"] = 0x40000;
    c.features["Partition 2 ID"] = 2;
    c.features["Partition 2 Attribute"] = 0x22;
    c.features["Partition 2 Start"] = 0x40000;
    c.features["Partition 2 Length"] = 0x100000;
    c.features["Partition 3 ID"] = 3;
    c.logged.push_back("Partition info number is 2 \n");
    c.readBlocks = kN + 6;
    const PerSocket bad = c.bad;
    c.control = [bad](u32 s, const Bytes&) {
        const Allocation a = Allocate(bad[s], kR, kS, 4, 2, 0);
        auto headOf = [](Half h) {
            std::fill(h.sector.begin() + 4, h.sector.end(), 0xFF);
            return h;
        };
        const Half upcb = ControlHalf(HeaderSector("ULOCKPCH", a.bottom[3]), Code::Pia, false);
        const Half unlocked = ControlHalf(MapSector(Entries(a, In(bad[s], kS, kR)), kR), Code::Pia, false);
        const Half lpcb = ControlHalf(HeaderSector("LOCKPCHD", a.top[0]), Code::Pia, false);
        const Half partition = ControlHalf(
            PartitionSector(gbbm::kV22PartitionVersion, {{1, 0x21, 0, 2}, {2, 0x22, 2, 8}}), Code::Pia, false);
        const Half locked = ControlHalf(MapSector(Entries(a, In(bad[s], 0, kS)), kR), Code::Pia, false);
        const Half erased = ErasedHalf();
        const Half unlockedHead = headOf(unlocked), lockedHead = headOf(locked);
        ControlPages pages;
        for (u32 k : {0u, 1u, 3u}) pages[a.bottom[k]] = {};
        pages[a.top[1]] = {};
        pages[a.bottom[2]] = {{0, LargePage(&upcb, &erased)}, {1, LargePage(&unlocked, &unlockedHead)}};
        pages[a.top[0]] = {{0, LargePage(&lpcb, &partition)}, {1, LargePage(&locked, &lockedHead)}};
        return pages;
    };
    return c;
}

// XSR: boot code in 4 of blocks 0-7, user area 8-79 (locked below 40), RBA from 80 to the end.
constexpr u32 kXsrR = 80, kXsrA = 8192 - kXsrR, kXsrS = 40, kXsrB = 4;

GbbmJobCase Xsr() {
    GbbmJobCase c;
    c.name = "XSR";
    c.scheme = 0xAC;
    c.displayName = "XSR with UVO solution";
    c.features = {{"RBA area: Start block", kXsrR},
                  {"RBA area: Number of blocks", kXsrA},
                  {"Unlocked area: Start block", kXsrS},
                  {"BootCode SizeBlock", kXsrB},
                  {"Partition Table Format start size", 0}};
    for (u32 p = 1; p <= 3; ++p) {
        c.features["Partition " + std::to_string(p) + " ID"] = p;
        c.features["Partition " + std::to_string(p) + " Attribute"] = p;
        c.features["Partition " + std::to_string(p) + " Start"] = 10 * p;
        c.features["Partition " + std::to_string(p) + " Length"] = 10;
    }
    c.byteOrder = 0;
    c.imageBlocks = kXsrR + 6;
    // Socket 1: a boot block, a locked, an unlocked and an RBA block and the top block; socket 2:
    // the four bad boot blocks the boot code leaves room for; socket 3 one more.
    c.bad = {{{}, {2, 20, 50, kXsrR + 1, 8191}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}}};
    c.failed = 0x8;
    c.logged = {"There are too many bad blocks in BootLoader Area on the device need:5 blocks of padding on DUT1 \n",
                "m_usRBAStartNo=80, m_usRBABlkAmount=8112 m_dwBootLoaderBlks = 4", "Partition info number is 3 \n"};
    const PerSocket bad = c.bad;
    c.translate = [bad](u32 s, u32 b) {
        const Allocation a = Allocate(bad[s], kXsrR, kXsrS, 4, 2, 8);
        if (b >= kXsrR) return b - kXsrR < 4 ? a.bottom[b - kXsrR] : a.top[b - kXsrR - 4];
        if (b >= 8) {
            const auto it = a.replacement.find(b);
            return it == a.replacement.end() ? b : it->second;
        }
        // The boot code skips bad blocks; one pushed out of the boot area has no block.
        u32 phys = 0;
        for (u32 n = 0;; ++phys)
            if (!std::count(bad[s].begin(), bad[s].end(), phys) && n++ == b) break;
        return phys < 8 ? phys : kNone;
    };
    c.imageBlock = [](u32 b) { return b < kXsrB || (b >= 8 && b < kXsrR); };
    c.control = [bad](u32 s, const Bytes&) {
        const Allocation a = Allocate(bad[s], kXsrR, kXsrS, 4, 2, 8);
        const Half upcb = ControlHalf(HeaderSector("ULOCKPCH", a.bottom[3]), Code::Xsr, true);
        const Half unlocked = ControlHalf(MapSector(Entries(a, In(bad[s], kXsrS, kXsrR)), kXsrR), Code::Xsr, true);
        const Half empty = ControlHalf(MapHeadOnly(), Code::Xsr, true);
        const Half lpcb = ControlHalf(HeaderSector("LOCKPCHD", a.top[1]), Code::Xsr, true);
        const Half partition =
            ControlHalf(PartitionSector(gbbm::kXsrPartitionVersion, {{1, 1, 10, 10}, {2, 2, 20, 10}, {3, 3, 30, 10}}),
                        Code::Xsr, true);
        const Half locked = ControlHalf(MapSector(Entries(a, In(bad[s], 8, kXsrS)), kXsrR), Code::Xsr, true);
        const Half erased = ErasedHalf();
        ControlPages pages;
        for (u32 k : {0u, 1u, 3u}) pages[a.bottom[k]] = {};
        pages[a.top[1]] = {};
        pages[a.bottom[2]] = {{0, LargePage(&upcb, &erased)}, {1, LargePage(&unlocked, &empty)}};
        pages[a.top[0]] = {{0, LargePage(&lpcb, &partition)}, {1, LargePage(&locked, &empty)}};
        return pages;
    };
    c.readBlocks = kXsrR + 6;
    return c;
}

std::vector<GbbmJobCase> Cases() { return {Gbbm2(), Gbbm2Upcb(), Klr(), Kvor(), Pia(), Xsr()}; }
// ---- The jobs -----------------------------------------------------------------------------

constexpr u32 kReadSocket = 1;

class GbbmJobTest : public ProgramJobTest, public ::testing::WithParamInterface<std::tuple<GbbmJobCase, bool>> {
protected:
    // What socket s must hold, block by block: image blocks, then control blocks.
    std::map<u32, Bytes> Expected(const GbbmJobCase& c, const Bytes& image, u32 s) {
        std::map<u32, Bytes> out;
        if (c.failed & (1u << s)) return out;
        for (u32 b = 0; b < c.imageBlocks; ++b) {
            if (!c.imageBlock(b)) continue;
            const u32 phys = c.translate(s, b);
            if (phys == kNone) continue;
            EXPECT_TRUE(out.emplace(phys, ImageBlock(image, b)).second)
                << "socket " << s << ": block " << phys << " twice";
        }
        for (const auto& ctl : c.control(s, image))
            EXPECT_TRUE(out.emplace(ctl.first, BlockOf(ctl.second)).second)
                << "socket " << s << ": control block " << ctl.first << " on a block in use";
        return out;
    }
};

TEST_P(GbbmJobTest, EveryBlockHoldsWhatTheFormatPutsThere) {
    const GbbmJobCase& c = std::get<0>(GetParam());
    const bool accelerated = std::get<1>(GetParam());
    const Bytes image = PatternImage(c.imageBlocks, c.scheme);
    sim::JobDescription jobDesc = ProgramJob(image, accelerated, c.scheme);
    jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify,
                          sim::JobOp::Read};
    jobDesc.readSocket = kReadSocket;
    for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
    jobDesc.hostFlags[HOST_FLAG_BYTE_ORDER] = c.byteOrder;
    for (u32 s = 0; s < 4; ++s)
        for (u32 b : c.bad[s]) jobDesc.socketSetups[s].faults.badBlocks.push_back(Bad(b));
    // The factory bad blocks as the devices came: the job must leave them so.
    std::array<std::map<u32, Bytes>, 4> factory;
    jobDesc.prepareBoard = [&](sim::Board& board) {
        for (u32 s = 0; s < 4; ++s)
            for (u32 b : c.bad[s]) factory[s][b] = board.Device(s)->ReadBlockRaw(b);
    };
    const sim::JobResult r = RunClean(jobDesc);

    EXPECT_TRUE(Logged(r, "Bad blocking scheme = " + c.displayName));
    for (const std::string& line : c.logged) EXPECT_TRUE(Logged(r, line)) << line;
    ASSERT_EQ(r.operations.size(), 5u);
    for (const sim::OperationResult& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;
    EXPECT_EQ(r.failed, c.failed);
    std::vector<Report> reports;
    for (u32 s = 0; s < 4; ++s)
        if (c.failed & (1u << s)) reports.push_back(Report{AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1});
    EXPECT_EQ(Reports(r), reports);

    for (u32 s = 0; s < 4; ++s) {
        sim::NandDevice& dev = Device(s);
        const std::map<u32, Bytes> want = Expected(c, image, s);
        for (const auto& w : want) {
            const Bytes got = dev.ReadBlockRaw(w.first);
            for (u32 p = 0; p < kPagesPerBlock; ++p)
                EXPECT_TRUE(ImagePage(got, 0, p) == ImagePage(w.second, 0, p))
                    << "socket " << s << ", block " << w.first << ", page " << p;
        }
        for (const auto& f : factory[s])
            EXPECT_TRUE(dev.ReadBlockRaw(f.first) == f.second) << "socket " << s << ", factory bad block " << f.first;
        // Nothing else holds data.
        std::set<u32> allowed;
        for (const auto& w : want) allowed.insert(w.first);
        for (const auto& f : factory[s]) allowed.insert(f.first);
        for (u32 b : dev.ProgrammedBlocks())
            EXPECT_TRUE(allowed.count(b)) << "socket " << s << ": block " << b << " written";
    }

    // The read takes each logical block of the scheme's read range from where the scheme put it.
    const std::map<u32, Bytes> held = Expected(c, image, kReadSocket);
    ASSERT_EQ(r.readData.size(), image.size());
    for (u32 b = 0; b < c.imageBlocks; ++b) {
        Bytes want(kBlockBytes, 0xFF);
        const u32 phys = b < c.readBlocks ? c.translate(kReadSocket, b) : kNone;
        const auto it = held.find(phys);
        if (it != held.end()) want = it->second;
        EXPECT_TRUE(ImageBlock(r.readData, b) == want) << "read of logical block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, GbbmJobTest, ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + PathName(std::get<1>(info.param));
                         });

}  // namespace
