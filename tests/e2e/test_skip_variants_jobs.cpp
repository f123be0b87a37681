// Whole jobs of the skip scheme variants on this device: erase, blank check, program and verify
// through the scheme that "Bad block handling type" names, with factory bad blocks that differ
// per socket. Afterwards every socket's device is read block by block and compared with what the
// scheme's layout puts where, worked out here from the layout itself: the skip, shift or remap
// of each image block, the table, header and map pages byte for byte, the pages a scheme leaves
// out still erased and never programmed, and nothing written anywhere else. The schemes that
// cannot start on this device show their refusal through a whole job, and run their whole job
// on a test-only 8-bit large-page device whose geometry they accept.
#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "algorithm/stdnand/StdNand.h"
#include "byteorder.h"
#include "e2e/test_device_records.h"
#include "e2e/test_program_support.h"
#include "sim/ose/Ose.h"
#include "support/FactoryBadBlocks.h"

namespace {

using namespace progtest;

// This device; the remap and table layouts are worked out for it alone.
constexpr u32 kDevBlocks = 8192;
constexpr u32 kBlkBadMax = 160;
// The test-only device (kTestLargePage8): 8-bit bus, 2048 + 64 bytes a page, 20 bad blocks allowed.
constexpr u32 kLargePageBadMax = kTestLargePage8.blkBadMax;
constexpr u32 kLargePageMain = kTestLargePage8.mainWords;

// What the scheme does with the image, which decides where each image block goes and what
// the devices hold besides it.
enum class Layout {
    Skip,           // image block b on the (b+1)-th good block
    Block0Only,     // as Skip, but only image block 0 is programmed
    Block0Table,    // shifted up by "device blocks offset" + 1; without an offset a table block
    EffsTable,      // as Skip; page 63 of block 0 holds the file system's bad-block table
    DravikonTable,  // as Skip; page 15 of block 0 holds the file system's bad-block table
    PagesLeftOut,   // as Skip; some pages get no program cycle
    FsRemap,        // one to one; bad blocks replaced from the reserve, the map in page 0 of block 0
};

// A block that carries a factory-style mark the scheme must not take as bad: marked in fewer
// words (or fewer bits) than its mark table asks for. It erases and programs like a good block.
struct Decoy {
    u32 block;
    u16 value;
    std::vector<u32> words;  // spare words that carry `value` in pages 0 and 1
};

struct SchemeJobCase {
    std::string name;
    u32 scheme = 0;
    std::string displayName;
    Layout layout = Layout::Skip;
    std::map<std::string, u32> features;
    std::map<u32, int> hostFlags;
    bool testDevice = false;  // the 8-bit large-page device instead of this one
    // Factory bad blocks of each socket index, marked 0x0000 as the factory marks them; they do
    // not erase, and program only with badProgrammable.
    std::array<std::vector<u32>, 4> bad;
    bool badProgrammable = false;
    // The algorithm writes the large-page mark pattern into every page of each bad block of the
    // sockets left in the job at the first program call ("Skip_Trumekon").
    bool badBlocksPatterned = false;
    std::array<std::vector<Decoy>, 4> decoys;
    u32 imageBlocks = 4;
    // Image blocks of the device record; 0: this device's own (8192, the whole device).
    u32 recordImageBlocks = 0;
    // Image blocks the scheme programs and reads (a cap of its own); 0: all of the image.
    u32 schemeBlocks = 0;
    std::optional<std::pair<u32, u32>> programBlocks;
    std::vector<u32> leftOutPages;                // pages of image block 0 left out
    std::vector<std::pair<u32, u32>> blankPages;  // image (block, page) made all 0xFF
    bool blankPagesLeftOut = false;
    std::optional<u32> jobOperation;
    u8 failed = 0;  // sockets failed at power-up
    std::vector<Report> reports;
    std::vector<std::string> logged;
};
void PrintTo(const SchemeJobCase& c, std::ostream* os) { *os << c.name; }

// ---- The layouts, worked out from their definitions ---------------------------------------------

bool Listed(const std::vector<u32>& blocks, u32 b) {
    return std::find(blocks.begin(), blocks.end(), b) != blocks.end();
}

// Where skipping puts logical block x: the (x+1)-th block of the device that is not bad.
u32 SkipPlace(const std::vector<u32>& bad, u32 x) {
    for (u32 b = 0, good = 0;; ++b) {
        if (Listed(bad, b)) continue;
        if (good++ == x) return b;
    }
}

std::vector<u32> Sorted(std::vector<u32> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A page of 0xFF that starts with `head` and lists the bad blocks from byte `at` on, each
// little-endian in `width` bytes (2 or 4).
std::vector<u8> ListPage(const std::vector<u8>& head, size_t at, const std::vector<u32>& bad, u32 width) {
    std::vector<u8> p(kPageBytes, 0xFF);
    std::copy(head.begin(), head.end(), p.begin());
    for (u32 b : bad) {
        if (width == 2)
            Le16Store(&p[at], static_cast<u16>(b));
        else
            Le32Store(&p[at], b);
        at += width;
    }
    return p;
}

// The block-0 table of the Ambrelsin modes: text, 00, FF FF, the count (bad blocks + 1) in one
// byte (Mode4) or two (Mode5), zeros up to the list (byte 19 or 20), each bad block low byte
// first, 0xFF to the end of the page, spare area included.
std::vector<u8> AmbrelsinTablePage(u32 scheme, const std::vector<u32>& bad) {
    const bool mode5 = scheme == 0x48;
    const std::string text = mode5 ? "NAND002GMODE5" : "NAND128MMODE4";
    std::vector<u8> head(text.begin(), text.end());
    head.insert(head.end(), {0x00, 0xFF, 0xFF});
    const u32 count = static_cast<u32>(bad.size()) + 1;
    head.push_back(static_cast<u8>(count));
    head.push_back(mode5 ? static_cast<u8>(count >> 8) : 0x00);
    head.resize(mode5 ? 20 : 19, 0x00);
    return ListPage(head, head.size(), bad, 2);
}

// The HCC EFFS table page: signatures, the table CRC over bytes 8-2047 (register from 1, bits
// least significant first, polynomial 0x84088000), the count and list in 16 bits, the
// bit-position code of the main area after the signature in the spare area.
std::vector<u8> EffsTablePage(const std::vector<u32>& bad) {
    std::vector<u8> p = ListPage({0x42, 0x23, 0x1A, 0xBB}, 10, bad, 2);
    Le16Store(&p[8], static_cast<u16>(bad.size()));
    u32 crc = 1;
    for (u32 k = 8; k < kMainBytes; ++k)
        for (u32 bit = 0; bit < 8; ++bit) crc = ((crc ^ (p[k] >> bit)) & 1u) ? (crc >> 1) ^ 0x84088000u : crc >> 1;
    Le32Store(&p[4], crc);
    u32 code = 0;
    for (u32 k = 0; k < 8 * kMainBytes; ++k)
        if ((p[k / 8] >> (k % 8)) & 1u) code ^= 65535u * (k + 1);
    Le32Store(&p[2052], code);
    const u8 sig2[] = {0x53, 0x74, 0x98, 0x78};
    std::copy_n(sig2, 4, p.begin() + 2056);
    return p;
}

// CRC-32/BZIP2: polynomial 0x04C11DB7 most significant bit first, register from all ones, the
// result complemented.
u32 Bzip2Crc(const u8* data, size_t n) {
    u32 reg = ~0u;
    for (size_t k = 0; k < n; ++k)
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = ((reg >> 31) ^ (data[k] >> bit)) & 1u;
            reg = top ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
        }
    return ~reg;
}

// The Dravikon table page of an 8-bit large page: the first magic word, the count and each bad
// block in 32 bits little-endian, the second magic word, 0xFF up to the end of the main area;
// the check value of the main area (CRC-32/BZIP2 of all but its last four bytes, XOR those four
// read big-endian) little-endian in spare bytes 1-4, the rest of the spare area 0xFF.
std::vector<u8> DravikonTablePage(const std::vector<u32>& bad) {
    std::vector<u8> p = ListPage({0xCE, 0xFA, 0xAD, 0xBA}, 8, bad, 4);
    Le32Store(&p[4], static_cast<u32>(bad.size()));
    const u8 end[] = {0xAF, 0xDE, 0xFE, 0xCA};
    std::copy_n(end, 4, p.begin() + 8 + 4 * static_cast<std::ptrdiff_t>(bad.size()));
    const size_t last = kLargePageMain - 4;
    Le32Store(&p[kLargePageMain + 1], Bzip2Crc(p.data(), last) ^ Be32Load(&p[last]));
    return p;
}

// A bad block after the large-page mark pattern went into every page: 0x00 in byte 5 of each
// 16-byte quarter of the spare area, on top of the factory marks of pages 0 and 1 (8-bit bus).
std::vector<u8> PatternedBadBlock(const sim::NandDescription& dev, u32 b) {
    std::vector<u8> block = testsupport::FactoryBlock(dev, Bad(b));
    for (u32 p = 0; p < kPagesPerBlock; ++p)
        for (u32 off : {5u, 21u, 37u, 53u}) block[p * kPageBytes + kLargePageMain + off] = 0x00;
    return block;
}

// The file-system remap: the bad blocks, ascending, take the good blocks of the reserve at the
// device end (as many blocks as may be bad) in ascending order.
std::vector<std::pair<u32, u32>> FsReplacements(const std::vector<u32>& bad) {
    std::vector<std::pair<u32, u32>> out;
    u32 next = kDevBlocks - kBlkBadMax;
    for (u32 b : Sorted(bad)) {
        while (Listed(bad, next)) ++next;
        out.emplace_back(b, next++);
    }
    return out;
}

// Page 0 of block 0 under the remap: the image's first eight bytes, then each (bad,
// replacement) pair in 16 bits, low byte first unless the host keeps 16-bit words the other way
// round (host flag 8 = 0), then 0xFF to the end of the page.
std::vector<u8> FsMapPage(const std::vector<u8>& imagePage, const std::vector<u32>& bad, bool highFirst) {
    std::vector<u8> p(kPageBytes, 0xFF);
    std::copy_n(imagePage.begin(), 8, p.begin());
    size_t at = 8;
    for (const auto& e : FsReplacements(bad))
        for (u32 v : {e.first, e.second}) {
            if (highFirst)
                Be16Store(&p[at], static_cast<u16>(v));
            else
                Le16Store(&p[at], static_cast<u16>(v));
            at += 2;
        }
    return p;
}

void PagePut(std::vector<u8>& block, u32 page, const std::vector<u8>& bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(page) * kPageBytes);
}

struct ExpectedBlock {
    std::vector<u8> bytes;
    std::string what;
    std::set<u32> unprogrammed;  // pages that never get a program cycle
};

u32 FeatureOr(const SchemeJobCase& c, const std::string& key, u32 otherwise) {
    const auto it = c.features.find(key);
    return it == c.features.end() ? otherwise : it->second;
}

// The image blocks the Ambrelsin modes lay out: the record's, less the reserve, which also
// holds the offset and the block the image is shifted by.
u32 AmbrelsinImageBlocks(const SchemeJobCase& c) {
    const u32 d = FeatureOr(c, "device blocks offset", 0);
    const u32 recordBlocks = c.recordImageBlocks ? c.recordImageBlocks : kDevBlocks;
    return std::min(recordBlocks, kDevBlocks - d - 1 - kBlkBadMax);
}

// What socket `s` holds afterwards, by physical block, when it passed the power-up.
std::map<u32, ExpectedBlock> ExpectedBlocks(const SchemeJobCase& c, const std::vector<u8>& image, u32 s) {
    const std::vector<u32> bad = Sorted(c.bad[s]);
    auto selected = [&](u32 b) {
        return !c.programBlocks || (b >= c.programBlocks->first && b <= c.programBlocks->second);
    };
    auto imageBlock = [&](u32 b) {
        return ExpectedBlock{ImageBlock(image, b), "image block " + std::to_string(b), {}};
    };
    std::map<u32, ExpectedBlock> out;

    if (c.layout == Layout::Block0Table) {
        const u32 d = FeatureOr(c, "device blocks offset", 0);
        const u32 laid = AmbrelsinImageBlocks(c);
        for (u32 b = 0; b < laid && b < c.imageBlocks; ++b)
            if (selected(b)) out[SkipPlace(bad, b + d + 1)] = imageBlock(b);
        // Without an offset the block after the image is the table, on the first good block;
        // Mode5 selects it itself, Mode4 leaves it to the host.
        if (d == 0 && laid < c.imageBlocks && (selected(laid) || c.scheme == 0x48)) {
            ExpectedBlock table{std::vector<u8>(kBlockBytes), "the table block", {}};
            for (u32 p = 0; p < kPagesPerBlock; ++p) PagePut(table.bytes, p, AmbrelsinTablePage(c.scheme, bad));
            out[SkipPlace(bad, 0)] = table;
        }
        return out;
    }
    if (c.layout == Layout::FsRemap) {
        const auto replaced = FsReplacements(bad);
        for (u32 b = 0; b < c.imageBlocks; ++b) {
            u32 phys = b;
            for (const auto& e : replaced)
                if (e.first == b) phys = e.second;
            ExpectedBlock e = imageBlock(b);
            if (b == 0) {
                const auto flag = c.hostFlags.find(HOST_FLAG_BYTE_ORDER);
                const bool highFirst = flag != c.hostFlags.end() && flag->second == 0;
                PagePut(e.bytes, 0, FsMapPage(ImagePage(image, 0, 0), bad, highFirst));
                e.what += " with the map";
            }
            out[phys] = e;
        }
        return out;
    }
    const u32 blocks = c.schemeBlocks ? std::min(c.schemeBlocks, c.imageBlocks) : c.imageBlocks;
    for (u32 b = 0; b < blocks; ++b) {
        if (!selected(b) || (c.layout == Layout::Block0Only && b != 0)) continue;
        ExpectedBlock e = imageBlock(b);
        if (c.layout == Layout::EffsTable && b == 0) {
            PagePut(e.bytes, kPagesPerBlock - 1, EffsTablePage(bad));
            e.what += " with the EFFS table";
        }
        if (c.layout == Layout::DravikonTable && b == 0) {
            PagePut(e.bytes, 15, DravikonTablePage(bad));
            e.what += " with the Dravikon table";
        }
        if (b == 0)
            for (u32 p : c.leftOutPages)
                if (p < kPagesPerBlock) {
                    PagePut(e.bytes, p, std::vector<u8>(kPageBytes, 0xFF));
                    e.unprogrammed.insert(p);
                }
        if (c.blankPagesLeftOut)
            for (const auto& bp : c.blankPages)
                if (bp.first == b) e.unprogrammed.insert(bp.second);
        out[SkipPlace(bad, b)] = e;
    }
    return out;
}

// The physical block Read takes image block b from on socket s; none: the block lies past what
// the scheme reads back (the Ambrelsin table block) and Read leaves it as it was.
std::optional<u32> ReadPlace(const SchemeJobCase& c, u32 s, u32 b) {
    const std::vector<u32> bad = Sorted(c.bad[s]);
    switch (c.layout) {
    case Layout::Block0Table:
        if (b >= AmbrelsinImageBlocks(c)) return std::nullopt;
        return SkipPlace(bad, b + FeatureOr(c, "device blocks offset", 0) + 1);
    case Layout::FsRemap:
        for (const auto& e : FsReplacements(bad))
            if (e.first == b) return e.second;
        return b;
    default:
        if (c.schemeBlocks && b >= c.schemeBlocks) return std::nullopt;
        return SkipPlace(bad, b);
    }
}

// Writes `value` into the given spare words of pages 0 and 1.
void MarkWords(sim::NandDevice& dev, u32 block, const std::vector<u32>& words, u16 value) {
    for (u32 page : {0u, 1u})
        for (u32 w : words) dev.WriteWordRaw(block, page, dev.Description().mainWords + w, value);
}

// The socket Read reads: the first one that passes with bad blocks, so that Read has to follow
// the scheme's translation.
u32 ReadSocket(const SchemeJobCase& c) {
    for (u32 s = 0; s < 4; ++s)
        if (!(c.failed & (1u << s)) && !c.bad[s].empty()) return s;
    for (u32 s = 0; s < 4; ++s)
        if (!(c.failed & (1u << s))) return s;
    return 0;
}

sim::JobDescription SchemeJobDescription(const SchemeJobCase& c, std::vector<u8> image, bool accelerated) {
    sim::JobDescription jobDesc = ProgramJob(std::move(image), accelerated, c.scheme);
    jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify,
                       sim::JobOp::Read};
    jobDesc.readSocket = ReadSocket(c);
    for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
    jobDesc.hostFlags = c.hostFlags;
    jobDesc.programBlocks = c.programBlocks;
    jobDesc.jobOperation = c.jobOperation;
    for (u32 s = 0; s < 4; ++s) {
        for (u32 b : c.bad[s]) {
            jobDesc.socketSetups[s].faults.badBlocks.push_back(Bad(b));
            jobDesc.socketSetups[s].faults.badBlocks.back().programmable = c.badProgrammable;
        }
        for (const Decoy& d : c.decoys[s]) {
            sim::FactoryBadBlock f = Bad(d.block);
            f.mark = d.value;
            f.extent = sim::MarkExtent::Word;  // the other words are the decoy's own
            f.erasable = true;
            f.programmable = true;
            jobDesc.socketSetups[s].faults.badBlocks.push_back(f);
        }
    }
    jobDesc.prepareBoard = [c](sim::Board& board) {
        for (u32 s = 0; s < 4; ++s) {
            for (const Decoy& d : c.decoys[s]) MarkWords(*board.Device(s), d.block, d.words, d.value);
        }
    };
    return jobDesc;
}

// ---- Cases --------------------------------------------------------------------------------------

// A deque keeps the cases already added where they are while the next ones are built.
SchemeJobCase& Add(std::deque<SchemeJobCase>& v, const char* name, u32 scheme, const char* displayName,
                   Layout layout) {
    v.emplace_back();
    SchemeJobCase& c = v.back();
    c.name = name;
    c.scheme = scheme;
    c.displayName = displayName;
    c.layout = layout;
    return c;
}

Report ReadFailure(u8 mask, u16 data) { return Report{AlgorithmTypes::READ, mask, 0, data}; }

std::deque<SchemeJobCase> Cases() {
    std::deque<SchemeJobCase> v;
    // -- Mark descriptors --
    {
        // Spare words 0, 5 and the offset's must all carry the mark; socket 1's block 2,
        // marked in word 0 alone, is a good block that takes image block 2.
        SchemeJobCase& c = Add(v, "SpecialMarkAllThreeWords", 0x3C, "Skip with Specail Bad Block Mark", Layout::Skip);
        c.features = {{"Bad Block Marker Offset", 3}};
        c.bad = {{{1}, {}, {2, 3}, {5}}};
        c.decoys[1] = {{2, 0x0000, {0}}};
        // Masks 1 compares the low bytes: socket 3's block 1, whose mark words are 0x00FF, is good.
        SchemeJobCase& m = Add(v, "SpecialMarkLowBytes", 0x3C, "Skip with Specail Bad Block Mark", Layout::Skip);
        m.features = {{"Bad Block Marker Offset", 8}, {"Bad Block Mark Masks", 1}};
        m.bad = {{{3}, {1, 2}, {}, {}}};
        m.decoys[3] = {{1, 0x00FF, {0, 5, 8}}};
    }
    for (const auto& plain :
         {std::make_pair(0x17u, "Ostrin Navigation Skip"), std::make_pair(0xC0u, "Skip With Monahans ECC")}) {
        SchemeJobCase& c =
            Add(v, plain.first == 0x17 ? "OstrinSkips" : "MonahansSkips", plain.first, plain.second, Layout::Skip);
        c.bad = {{{2, 4}, {}, {1}, {3}}};
    }
    {
        // Exactly the allowed number of bad blocks is taken; one more fails the socket, listing
        // the count reported + 1.
        SchemeJobCase& c = Add(v, "OstrinAtAndOverTheLimit", 0x17, "Ostrin Navigation Skip", Layout::Skip);
        c.bad = {{Range(1, kBlkBadMax), Range(1, kBlkBadMax + 1), {}, {7}}};
        c.failed = 0x2;
        c.reports = {ReadFailure(0x2, 1)};
        c.logged = {"To many bad blocks on Skt3, need:162 blocks"};
    }
    {
        // Words 0, 1 and 5 carry the mark (low bytes); socket 1's block 2 lacks it in word 5.
        SchemeJobCase& c = Add(v, "OktMarksInThreeWords", 0x92, "OKT File System for SDKQ4C", Layout::Skip);
        c.bad = {{{3}, {}, {2, 5}, {}}};
        c.decoys[1] = {{2, 0x0000, {0, 1}}};
        // Its file system's blocks 0 and 1 must be good: each failing socket is reported once.
        SchemeJobCase& f = Add(v, "OktFileSystemBlocksBad", 0x92, "OKT File System for SDKQ4C", Layout::Skip);
        f.bad = {{{4}, {1, 6}, {}, {0}}};
        f.failed = 0xA;
        f.reports = {ReadFailure(0x8, 1), ReadFailure(0x2, 0)};
        f.logged = {"Block 0 is bad on Skt1", "\tIFBS block of DUT2\tis bad\n"};
    }
    // -- Required good blocks and limits --
    {
        SchemeJobCase& c = Add(v, "Block0OnlyProgramsBlock0", 0xD1, "Block 0 Only", Layout::Block0Only);
        c.recordImageBlocks = 4;
        c.bad = {{{2}, {1, 3}, {}, {5}}};
        // With the whole device as image there is no block to spare, yet only block 0 is
        // programmed: bad blocks elsewhere, even the allowed number, fail nothing; a bad block 0
        // fails its socket with the base's report.
        SchemeJobCase& w = Add(v, "Block0OnlyWholeDeviceImage", 0xD1, "Block 0 Only", Layout::Block0Only);
        w.bad = {{{3, 9}, {7}, Range(1, kBlkBadMax), {0}}};
        w.failed = 0x8;
        w.reports = {ReadFailure(0x8, 1)};
        w.logged = {"Block 0 is bad on Skt1"};
    }
    // -- Block-0 table schemes: a three-block image and the table block after it (socket 3 with
    // the allowed number of bad blocks: the longest table) --
    for (u32 scheme : {0x35u, 0x48u}) {
        const bool mode5 = scheme == 0x48;
        const char* name = mode5 ? "Ambrelsin Mode5 style" : "Ambrelsin Mode4 style";
        SchemeJobCase& c = Add(v, mode5 ? "Mode5Table" : "Mode4Table", scheme, name, Layout::Block0Table);
        c.recordImageBlocks = 3;
        c.bad = {{{2}, {0x0123, 0x0456}, {1, 3}, Range(2, kBlkBadMax)}};
        // The host selects the image alone: Mode5 still writes its table, Mode4 does not.
        SchemeJobCase& h = Add(v, mode5 ? "Mode5SelectsItsTableBlock" : "Mode4LeavesTheTableToTheHost", scheme, name,
                               Layout::Block0Table);
        h.recordImageBlocks = 3;
        h.programBlocks = std::make_pair(0u, 2u);
        h.bad = {{{1}, {}, {2}, {}}};
    }
    {
        SchemeJobCase& c = Add(v, "Mode5WithOffsetWritesNoTable", 0x48, "Ambrelsin Mode5 style", Layout::Block0Table);
        c.features = {{"device blocks offset", 2}};
        c.bad = {{{1}, {}, {3, 4}, {6}}};
    }
    // -- Block-0 file-system table --
    {
        SchemeJobCase& c = Add(v, "EffsTableInLastPageOfBlock0", 0xA6, "Skip HCC EFFS", Layout::EffsTable);
        c.bad = {{{0x0105, 0x0200}, Range(3, kBlkBadMax), {1, 2}, {3}}};
    }
    // -- MLC page skip (126 and 127 do not exist in a 64-page block) --
    const struct {
        u32 scheme;
        const char *name, *display;
        std::vector<u32> pages;
    } mlc[] = {
        {0x62, "MlcLeavesPages2To5", "Skip Bad Blocks for MLC", {2, 3, 4, 5, 126, 127}},
        {0x8A, "Mlc2LeavesPages4To9", "Skip bad blocks MLC2", {4, 5, 6, 7, 8, 9, 126, 127}},
        {0xB0, "Mlc4LeavesPages4To9", "Skip bad blocks MLC4", {4, 5, 6, 7, 8, 9, 126, 127}},
        {0xBA, "Mlc5LeavesPages4To9", "Skip bad blocks MLC5", {4, 5, 6, 7, 8, 9, 126, 127}},
    };
    for (const auto& m : mlc) {
        SchemeJobCase& c = Add(v, m.name, m.scheme, m.display, Layout::PagesLeftOut);
        c.leftOutPages = m.pages;
        c.bad = {{{1}, {}, {2}, {1, 2}}};
    }
    for (bool programOnly : {true, false}) {
        // All-0xFF pages are left out in a program job; a program-and-verify job programs them.
        SchemeJobCase& c = Add(v, programOnly ? "Mlc3LeavesBlankPagesOut" : "Mlc3ProgramsBlankPagesWhenVerifying", 0x8B,
                               "Skip bad blocks MLC3", Layout::PagesLeftOut);
        c.blankPages = {{0, 7}, {1, 3}, {1, 63}, {2, 0}};
        c.blankPagesLeftOut = programOnly;
        if (programOnly) c.jobOperation = JOB_OP_PROGRAM;
        c.bad = {{{}, {2}, {1, 3}, {0x0800}}};
    }
    // -- File-system remap --
    {
        // Socket 2's bad block 8033 lies in the reserve itself: it is listed and replaced too;
        // socket 3's allowed number of bad blocks takes the whole reserve.
        SchemeJobCase& c = Add(v, "FsRemapIntoTheReserve", 0x0B, "File System style", Layout::FsRemap);
        c.bad = {{{2}, {1, 3}, {8033}, Range(1, kBlkBadMax)}};
        SchemeJobCase& h = Add(v, "FsRemapHighByteFirst", 0x0B, "File System style", Layout::FsRemap);
        h.hostFlags = {{HOST_FLAG_BYTE_ORDER, 0}};
        h.bad = {{{1}, {}, {2, 8032}, {}}};
        // Block 0 holds the map; a socket whose block 0 is bad is failed once.
        SchemeJobCase& z = Add(v, "FsRemapBlock0Bad", 0x0B, "File System style", Layout::FsRemap);
        z.bad = {{{3}, {0, 2}, {}, {}}};
        z.failed = 0x2;
        z.reports = {ReadFailure(0x2, 1)};
        z.logged = {"Block 0 is bad on Skt3"};
    }
    // -- On the test-only large-page device: the schemes this device refuses --
    {
        // Two bad blocks among blocks 0-3 are allowed, and as many bad blocks as the device may have.
        SchemeJobCase& c = Add(v, "DravikonTableOnLargePages", 0x27, "Skip Dravikon", Layout::DravikonTable);
        c.testDevice = true;
        c.bad = {{{2, 3}, Range(4, kLargePageBadMax), {1, 700}, {5}}};
        // A third one fails the socket, named by its index, once; a bad block 0 by the base check.
        SchemeJobCase& e = Add(v, "DravikonThreeEarlyBadBlocks", 0x27, "Skip Dravikon", Layout::DravikonTable);
        e.testDevice = true;
        e.bad = {{{2}, {1, 2, 3}, {}, {0}}};
        e.failed = 0xA;
        e.reports = {ReadFailure(0x8, 1), ReadFailure(0x2, 1)};
        e.logged = {"Block 0 is bad on Skt1", "Too many early bad blocks on Skt1"};
    }
    {
        // Spare byte 5 alone decides: socket 1's block 2, marked in byte 0 only, is good.
        SchemeJobCase& c = Add(v, "HestravaMarkInByte5", 0x96, "Hestrava Navigation large blocks", Layout::Skip);
        c.testDevice = true;
        c.bad = {{{3}, {}, {1, 2}, {}}};
        c.decoys[1] = {{2, 0x00, {0}}};
    }
    {
        // Blocks 0-9 must be good; every page of the other bad blocks gets the mark pattern. Its
        // mark table is not consulted: the factory mark in byte 0 decides.
        SchemeJobCase& c = Add(v, "TrumekonPatternsItsBadBlocks", 0x58, "Skip_Trumekon", Layout::Skip);
        c.testDevice = true;
        c.badProgrammable = true;
        c.badBlocksPatterned = true;
        c.bad = {{{12}, {}, {10, 14}, {9, 15}}};
        c.failed = 0x8;
        c.reports = {Report{AlgorithmTypes::READ, 0x8, 9u << 12 | 2048, 0}};
    }
    {
        SchemeJobCase& c = Add(v, "RequiredGoodArea", 0x5E, "Skip with Required Good Blocks", Layout::Skip);
        c.testDevice = true;
        c.features = {{"Required good block area: Start block", 4}, {"Required good block area: Number of blocks", 3}};
        c.bad = {{{2}, {5}, {1, 7}, {}}};
        c.failed = 0x2;
        c.reports = {Report{AlgorithmTypes::READ, 0x2, 5u << 12 | 2048, 0}};
    }
    {
        // The image is capped at the private area: image block 3 is neither programmed nor read.
        SchemeJobCase& c = Add(v, "PrivateAreaCapsTheImage", 0x6B, "Skip Bad Blocks within PrivateArea", Layout::Skip);
        c.testDevice = true;
        c.features = {{"Blocks of Private Area", 3}};
        c.schemeBlocks = 3;
        c.bad = {{{1}, {}, {0x100}, {2}}};
    }
    return v;
}

// ---- Jobs that run ------------------------------------------------------------------------------

class SkipVariantJobTest : public ProgramJobTest,
                           public ::testing::WithParamInterface<std::tuple<SchemeJobCase, bool>> {
protected:
    void ExpectSocket(const SchemeJobCase& c, const std::vector<u8>& image, u32 s, bool passed) {
        sim::NandDevice& dev = Device(s);
        std::set<u32> programmed(c.bad[s].begin(), c.bad[s].end());
        if (!passed) {
            for (const Decoy& d : c.decoys[s]) programmed.insert(d.block);
        } else {
            for (const auto& placed : ExpectedBlocks(c, image, s)) {
                const u32 phys = placed.first;
                const ExpectedBlock& e = placed.second;
                programmed.insert(phys);
                const std::vector<u8> got = dev.ReadBlockRaw(phys);
                EXPECT_TRUE(got == e.bytes) << "socket " << s << ", " << e.what << " at physical block " << phys << ": "
                                            << FirstDifference(got, e.bytes);
                EXPECT_EQ(dev.EraseCount(phys), 1u) << "socket " << s << " block " << phys;
                for (u32 p = 0; p < kPagesPerBlock; ++p)
                    EXPECT_EQ(dev.ProgramCount(phys, p), e.unprogrammed.count(p) ? 0u : 1u)
                        << "socket " << s << ", " << e.what << " at physical block " << phys << ", page " << p;
            }
        }
        // The factory bad blocks keep their marks: never erased, and never programmed but for
        // the mark pattern.
        const bool patterned = passed && c.badBlocksPatterned;
        for (u32 b : c.bad[s]) {
            EXPECT_EQ(dev.EraseCount(b), 0u) << "socket " << s << " bad block " << b;
            for (u32 p = 0; p < kPagesPerBlock; ++p)
                EXPECT_EQ(dev.ProgramCount(b, p), patterned ? 1u : 0u)
                    << "socket " << s << " bad block " << b << " page " << p;
            if (patterned) {
                const std::vector<u8> want = PatternedBadBlock(dev.Description(), b);
                const std::vector<u8> got = dev.ReadBlockRaw(b);
                EXPECT_TRUE(got == want) << "socket " << s << " bad block " << b << ": " << FirstDifference(got, want);
            }
        }
        // Nothing else holds data: every other block is erased.
        const std::vector<u32> holding = dev.ProgrammedBlocks();
        EXPECT_EQ(std::set<u32>(holding.begin(), holding.end()), programmed) << "socket " << s;
        if (!passed) {
            for (u32 b = 0; b < 8; ++b) EXPECT_EQ(dev.EraseCount(b), 0u) << "failed socket " << s << " block " << b;
        }
    }
};

TEST_P(SkipVariantJobTest, EachImageBlockSitsWhereTheSchemePutsIt) {
    const SchemeJobCase& c = std::get<0>(GetParam());
    const bool accelerated = std::get<1>(GetParam());
    ImageBlocksRecord record(c.recordImageBlocks);
    std::vector<u8> image = PatternImage(c.imageBlocks, c.scheme);
    for (const auto& bp : c.blankPages) FillPage(image, bp.first, bp.second, 0xFF);
    if (c.testDevice) {
        // Nor do the spare bytes that the large-page mark tables look at.
        for (size_t page = 0; page < image.size() / kPageBytes; ++page)
            for (u32 off : {0u, 5u, 21u, 37u, 53u}) image[page * kPageBytes + kLargePageMain + off] = 0xFF;
    }

    sim::JobDescription jobDesc = SchemeJobDescription(c, image, accelerated);
    TestDeviceRecords records;
    if (c.testDevice) {
        jobDesc.device = TestDevice(kTestLargePage8);
        jobDesc.algorithm = [&records] { return records.Create(); };
    }
    const sim::JobResult r = RunClean(jobDesc);
    EXPECT_TRUE(Logged(r, "Bad blocking scheme = " + c.displayName));
    ASSERT_EQ(r.operations.size(), 5u);
    for (const sim::OperationResult& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;
    EXPECT_EQ(Reports(r), c.reports);
    for (const std::string& line : c.logged) EXPECT_TRUE(Logged(r, line)) << line;
    EXPECT_EQ(r.failed, c.failed);
    for (u32 s = 0; s < 4; ++s) {
        const bool passed = !(c.failed & (1u << s));
        EXPECT_EQ(r.SocketPassed(s), passed) << "socket " << s;
        ExpectSocket(c, image, s, passed);
    }
    // Read gives back what the read socket holds where the scheme put each image block.
    const u32 rs = ReadSocket(c);
    const std::map<u32, ExpectedBlock> held = ExpectedBlocks(c, image, rs);
    ASSERT_EQ(r.readData.size(), image.size());
    for (u32 b = 0; b < c.imageBlocks; ++b) {
        const std::optional<u32> phys = ReadPlace(c, rs, b);
        const auto it = phys ? held.find(*phys) : held.end();
        const std::vector<u8> want = it != held.end() ? it->second.bytes : std::vector<u8>(kBlockBytes, 0xFF);
        const std::vector<u8> got = ImageBlock(r.readData, b);
        EXPECT_TRUE(got == want) << "read of image block " << b << " from socket " << rs << ": "
                                 << FirstDifference(got, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SkipVariantJobTest,
                         ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Bool()), [](const auto& info) {
                             return std::get<0>(info.param).name + PathName(std::get<1>(info.param));
                         });

// ---- The block-0 table schemes over a full-size image --------------------------------------------

struct FullImageCase {
    u32 scheme;
    bool accelerated;
    u32 lastSelected;  // the host selects image blocks 8030 up to this one (8032: the table block)
};

class FullImageTableJobTest : public ProgramJobTest, public ::testing::WithParamInterface<FullImageCase> {};

// The count reaches image block 8031, whose place is the 8033rd good block: a socket with the
// allowed number of bad blocks has one block too few for it. Only when the host selects that
// block does the socket fail, named with it; the other sockets take every image block. The
// host holds the image's last blocks only, the ones it selects.
TEST_P(FullImageTableJobTest, EverySelectedBlockIsPlacedOrItsSocketFails) {
    const FullImageCase& c = GetParam();
    constexpr u32 kFirst = 8030;
    constexpr u32 kTable = 8032;  // the table block: the count's last logical block
    const std::vector<u8> image = PatternImage(3, c.scheme);
    sim::JobDescription jobDesc = ProgramJob(image, c.accelerated, c.scheme);
    jobDesc.operations = {sim::JobOp::Program, sim::JobOp::Verify};
    jobDesc.imageFirstBlock = kFirst;
    jobDesc.programBlocks = std::make_pair(kFirst, c.lastSelected);
    // Sockets 0-3: none, one fewer than allowed, the allowed number, a few.
    const std::array<std::vector<u32>, 4> bad = {{{}, Range(5, kBlkBadMax - 1), Range(5, kBlkBadMax), {1, 4000, 8100}}};
    for (u32 s = 0; s < 4; ++s)
        for (u32 b : bad[s]) jobDesc.socketSetups[s].faults.badBlocks.push_back(Bad(b));
    const sim::JobResult r = RunClean(jobDesc);

    const bool lastImageBlock = c.lastSelected >= kFirst + 1;
    const u8 failed = lastImageBlock ? 0x4 : 0x0;
    EXPECT_EQ(r.failed, failed);
    EXPECT_EQ(Reports(r), lastImageBlock ? std::vector<Report>{ReadFailure(0x4, 1)} : std::vector<Report>{});
    EXPECT_EQ(Logged(r, "Bad blocks push image block 8031 past the device end on Skt2"), lastImageBlock);
    ASSERT_EQ(r.operations.size(), 2u);
    for (const sim::OperationResult& op : r.operations) EXPECT_EQ(op.code, RES_OK) << op.name;

    const bool table = c.lastSelected == kTable || c.scheme == 0x48;  // Mode5 selects its table itself
    for (u32 s = 0; s < 4; ++s) {
        std::map<u32, std::vector<u8>> want;
        if (!(failed & (1u << s))) {
            for (u32 b = kFirst; b <= std::min(c.lastSelected, kTable - 1); ++b)
                want[SkipPlace(bad[s], b + 1)] = ImageBlock(image, b - kFirst);
            if (table) {
                std::vector<u8> t(kBlockBytes);
                for (u32 p = 0; p < kPagesPerBlock; ++p) PagePut(t, p, AmbrelsinTablePage(c.scheme, bad[s]));
                want[SkipPlace(bad[s], 0)] = t;
            }
        }
        std::set<u32> holding(bad[s].begin(), bad[s].end());
        for (const auto& w : want) {
            holding.insert(w.first);
            const std::vector<u8> got = Device(s).ReadBlockRaw(w.first);
            EXPECT_TRUE(got == w.second) << "socket " << s << " block " << w.first << ": " << FirstDifference(got, w.second);
        }
        const std::vector<u32> programmed = Device(s).ProgrammedBlocks();
        EXPECT_EQ(std::set<u32>(programmed.begin(), programmed.end()), holding) << "socket " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FullImageTableJobTest,
                         ::testing::Values(FullImageCase{0x35, false, 8032}, FullImageCase{0x35, true, 8032},
                                           FullImageCase{0x48, false, 8032}, FullImageCase{0x48, true, 8032},
                                           FullImageCase{0x35, false, 8030}, FullImageCase{0x48, true, 8030}),
                         [](const auto& info) {
                             return std::string(info.param.scheme == 0x48 ? "Mode5" : "Mode4") +
                                    (info.param.lastSelected == 8032 ? "AllSelected" : "LastImageBlockNotSelected") +
                                    PathName(info.param.accelerated);
                         });

// ---- Schemes that cannot start on this device ---------------------------------------------------

struct RefusalCase {
    const char* name;
    u32 scheme;
    std::map<std::string, u32> features;
    const char* file;
    const char* text;
    const char* dtorTrace;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SchemeRefusalJobTest : public ProgramJobTest, public ::testing::WithParamInterface<RefusalCase> {};

// The job ends in Initialize with the scheme's error; the scheme and the module are taken down
// cleanly and no device is touched.
TEST_P(SchemeRefusalJobTest, TheJobEndsInInitializeAndLeavesNothingBehind) {
    const RefusalCase& c = GetParam();
    sim::DebugChannel::Clear();
    sim::JobDescription jobDesc = ProgramJob(PatternImage(2), false, c.scheme);
    jobDesc.operations = {sim::JobOp::Erase, sim::JobOp::BlankCheck, sim::JobOp::Program, sim::JobOp::Verify};
    for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
    jobDesc.socketSetups[1].faults.badBlocks = {Bad(3)};
    const sim::JobResult r = Run(jobDesc);

    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.errorStage, "Initialize");
    EXPECT_EQ(r.error->code, static_cast<u32>(ERR_ALGO_JOB));
    EXPECT_EQ(r.error->file, c.file);
    EXPECT_EQ(r.error->text, c.text);
    EXPECT_TRUE(r.operations.empty());
    EXPECT_TRUE(r.failures.empty());
    EXPECT_TRUE(sim::DebugChannel::Contains(c.dtorTrace));
    for (u32 s = 0; s < 4; ++s) {
        const std::vector<u32> holding = Device(s).ProgrammedBlocks();
        EXPECT_EQ(holding, s == 1 ? std::vector<u32>{3} : std::vector<u32>{}) << "socket " << s;
        EXPECT_EQ(Device(s).EraseCount(0), 0u);
    }
}

const char kLargePageText[] = "Only Large page devices supportted by this BBM now";
const RefusalCase kRefusals[] = {
    {"HestravaEightBitOnly", 0x96, {}, "..\\BBMgr_Hestrava_Nav_Skip", "device data width specified niether 16 nor 8!?",
     "BBMgr_Hestrava_Nav_Skip: dtor\n"},
    {"SpecialMarkWithoutItsOffset", 0x3C, {}, "..\\BBMgr_Skip_BBMark", "Missing parameter: Bad Block Marker Offset",
     "BBMgr_Skip_BBMark: dtor\n"},
    // Word 31 of the 32-word table holds its end marker.
    {"SpecialMarkOffsetPastTheSpareArea", 0x3C, {{"Bad Block Marker Offset", 31}}, "..\\BBMgr_Skip_BBMark",
     "Bad Block Marker Offset 31 is outside the spare area (words 0 to 30)", "BBMgr_Skip_BBMark: dtor\n"},
    {"TrumekonLargePageOnly", 0x58, {}, "..\\BBMgr_Skip_Trumekon", kLargePageText, "BBMgr_Skip_Trumekon: dtor\n"},
    {"RequiredGoodLargePageOnly", 0x5E,
     {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 10}},
     "..\\BBMgr_Skip_RGB", kLargePageText, "BBMgr_Skip_RGB: dtor\n"},
    {"PrivateAreaLargePageOnly", 0x6B, {{"Blocks of Private Area", 100}}, "..\\BBMgr_Skip_PRA", kLargePageText,
     "BBMgr_Skip_PRA: dtor\n"},
    {"DravikonEightBitOnly", 0x27, {}, "..\\BBMgr_Skip_Dravikon",
     "Skip Dravikon needs an 8-bit bus; this device has 16 bits", "BBMgr_Skip_Dravikon: dtor\n"},
};

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeRefusalJobTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
