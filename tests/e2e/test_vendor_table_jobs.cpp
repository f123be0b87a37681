// Whole jobs of the vendor table layouts on both FPGA kinds: "Tervolin NAND" (0xAE), the ZORFS
// map sectors (0xD6) and the two Lirabelko2 fixed layouts (0x33, 0x41); and the jobs every
// vendor scheme refuses. Erase, blank check,
// program and verify with factory bad blocks that differ per socket; afterwards every socket's
// device is compared block by block with what the layout puts where, worked out from the
// formats' definitions: tables, map sectors and management blocks byte for byte, the
// rewritten addresses with their codes, and nothing written anywhere else.
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "byteorder.h"
#include "e2e/vendor_job_support.h"
#include "support/VendorOracles.h"

namespace {

using namespace vendorjob;

Report ReadFailure(u8 mask) { return Report{AlgorithmTypes::READ, mask, 0, 1}; }

class VendorTableJobTest : public VendorJobTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Accelerated() const { return GetParam(); }
    Held ImageAt(const std::vector<u8>& image, u32 b) { return Held{ImageBlock(image, b), "image block " + std::to_string(b)}; }
};

// ---- Tervolin NAND ------------------------------------------------------------------------------

// An image record of 170 blocks: D = 10, so the five table blocks are logical 5 to 9 and the
// image of ten blocks reaches them; the table blocks still go to the device's top.
constexpr u32 kTervolinRecord = 170;
constexpr oracle::Geometry kTervolinGeometry{8192, 160, kTervolinRecord, 64, 2048, 64, true};

DeviceLayout TervolinLayout(const std::vector<u8>& image, const std::vector<u32>& bad) {
    DeviceLayout l;
    for (u32 b = 0; b < 5; ++b) l[b] = Held{ImageBlock(image, b), "image block " + std::to_string(b)};
    for (const auto& r : oracle::TervolinReplacements(kTervolinGeometry, bad)) {
        if (r.first >= 5) continue;
        l.erase(r.first);
        l[r.second] = Held{ImageBlock(image, r.first), "image block " + std::to_string(r.first) + " replaced"};
    }
    for (u32 t = 0; t < 5; ++t) {
        std::vector<std::vector<u8>> pages;
        for (u32 p = 0; p < kPagesPerBlock; ++p) pages.push_back(oracle::TervolinTablePage(kTervolinGeometry, bad, t, p));
        l[oracle::TervolinTableBlock(kTervolinGeometry, bad, t)] =
            Held{BlockOf(pages), std::string("table block ") + oracle::kTervolinMarkers[t]};
    }
    return l;
}

TEST_P(VendorTableJobTest, TervolinWritesItsTableBlocksAtEachSocketsTop) {
    ImageBlocksRecord record(kTervolinRecord);
    const std::vector<u8> image = PatternImage(10, 0xAE);
    // Socket 1: a top block and T-4 bad; socket 3: data blocks and the top block bad.
    const BadBlocks bad{{{2}, {8190, 8027}, {}, {1, 3, 8191}}};
    sim::JobDescription jobDesc = Job(image, Accelerated(), 0xAE, bad);
    // The image-mark check and the power-down scan stay on: the mark is compared in the high
    // byte of spare word 0, which the table pages leave 0xFF.
    jobDesc.features["Special BB Mark Valid"] = 1;
    jobDesc.features["Bad Block Mark Masks"] = 2;
    jobDesc.operations.push_back(sim::JobOp::Read);
    jobDesc.readSocket = 3;
    const sim::JobResult r = RunAll(jobDesc);
    EXPECT_TRUE(Logged(r, "Bad blocking scheme = Tervolin NAND"));
    EXPECT_EQ(r.failed, 0);
    EXPECT_TRUE(r.failures.empty());
    for (u32 s = 0; s < 4; ++s) ExpectSocket(s, TervolinLayout(image, bad[s]));
    // Read brings the table blocks back into the image's places 5 to 9.
    ASSERT_EQ(r.readData.size(), image.size());
    const DeviceLayout held = TervolinLayout(image, bad[3]);
    for (u32 t = 0; t < 5; ++t)
        EXPECT_TRUE(ImageBlock(r.readData, 5 + t) == held.at(oracle::TervolinTableBlock(kTervolinGeometry, bad[3], t)).bytes)
            << "table block " << t;
    EXPECT_TRUE(ImageBlock(r.readData, 1) == ImageBlock(image, 1));
}

TEST_P(VendorTableJobTest, TervolinWithTheImageMarkCheckOff) {
    ImageBlocksRecord record(kTervolinRecord);
    const std::vector<u8> image = PatternImage(10, 0xAF);
    const BadBlocks bad{{{4}, {}, {8191, 8190}, {}}};
    sim::JobDescription jobDesc = Job(image, Accelerated(), 0xAE, bad);
    jobDesc.features["Check BB Marker In DataFile"] = 0;
    RunAll(jobDesc);
    for (u32 s = 0; s < 4; ++s) ExpectSocket(s, TervolinLayout(image, bad[s]));
}

// This device's own record (the image is the whole device): the table blocks are the image's
// logical blocks 8027 to 8031, which the host holds as the end of a full-size image.
TEST_P(VendorTableJobTest, TervolinTablesAreTheLastBlocksOfAWholeDeviceImage) {
    const std::vector<u8> image = PatternImage(5, 0xB0);
    const BadBlocks bad{{{8189}, {3, 9}, {}, {8191, 8100}}};
    sim::JobDescription jobDesc = Job(image, Accelerated(), 0xAE, bad);
    jobDesc.imageFirstBlock = 8027;
    jobDesc.features["Check BB Marker In DataFile"] = 0;
    RunAll(jobDesc);
    const oracle::Geometry& g = oracle::kThisDevice;
    for (u32 s = 0; s < 4; ++s) {
        DeviceLayout l;
        for (u32 t = 0; t < 5; ++t) {
            std::vector<std::vector<u8>> pages;
            for (u32 p = 0; p < kPagesPerBlock; ++p) pages.push_back(oracle::TervolinTablePage(g, bad[s], t, p));
            l[oracle::TervolinTableBlock(g, bad[s], t)] = Held{BlockOf(pages), oracle::kTervolinMarkers[t]};
        }
        ExpectSocket(s, l);
    }
}

// With the check on and the mark compared in the byte the table pages set to 0x00, the job
// is refused before any device is touched.
TEST_P(VendorTableJobTest, TervolinRefusesAMarkCheckItsTablesWouldFail) {
    ImageBlocksRecord record(kTervolinRecord);
    const BadBlocks bad{{{}, {3}, {}, {}}};
    const sim::JobResult r = Run(Job(PatternImage(10), Accelerated(), 0xAE, bad));
    ExpectInitializeError(r, 553,
                          "Tervolin NAND table pages carry their own bytes where the bad-block mark is compared: set "
                          "\"Check BB Marker In DataFile\" to 0, or compare a byte they leave 0xFF (\"Special BB Mark "
                          "Valid\" with \"Bad Block Mark Masks\" = 2 on a 16-bit bus)");
    for (u32 s = 0; s < 4; ++s) ExpectSocket(s, {});
}

// ---- ZORFS map sectors --------------------------------------------------------------------------

// This page geometry on 1024 blocks, at most 20 bad (this device allows 160, more than the map
// describes); an image record of 30 blocks: the map blocks are logical 8 and 9.
constexpr TestDevice kZorfsDevice{1024, 20, 30};
constexpr oracle::Geometry kZorfsGeometry{1024, 20, 30, 64, 2048, 64, true};

TEST_P(VendorTableJobTest, ZorfsReplacesFromTheTopAndWritesBothMapSectors) {
    const std::vector<u8> image = PatternImage(10, 0xD6);
    // Socket 1: the top block and S bad; socket 3: two data blocks and a reserve block bad.
    const BadBlocks bad{{{3}, {1023, 1002}, {}, {5, 6, 1010}}};
    sim::JobDescription jobDesc = Job(image, Accelerated(), 0xD6, bad);
    OnTestDevice(jobDesc, kZorfsDevice);
    const sim::JobResult r = RunAll(jobDesc);
    EXPECT_TRUE(Logged(r, "The two sectors(#9, #8) of sector table are reserved as 'BBM map blocks' and there should "
                          "be empty in your data file\n"));
    EXPECT_EQ(r.failed, 0);
    for (u32 s = 0; s < 4; ++s) {
        const oracle::ZorfsLayout z = oracle::ZorfsPlace(kZorfsGeometry, bad[s]);
        DeviceLayout l;
        for (u32 b = 0; b < 8; ++b) l[b] = ImageAt(image, b);
        for (const auto& rep : z.replaced) {
            if (rep.first >= 8) continue;
            l.erase(rep.first);
            l[rep.second] = Held{ImageBlock(image, rep.first), "image block " + std::to_string(rep.first) + " replaced"};
        }
        Held primary{ImageBlock(image, 8), "the primary map block"};
        PagePut(primary.bytes, 0, oracle::ZorfsMapPage(kZorfsGeometry, bad[s], true));
        Held copy{ImageBlock(image, 9), "the copy map block"};
        PagePut(copy.bytes, 0, oracle::ZorfsMapPage(kZorfsGeometry, bad[s], false));
        l[z.mapBlock2] = primary;
        l[z.mapBlock1] = copy;
        ExpectSocket(s, l);
    }
}

struct RefusalCase {
    const char* name;
    u32 scheme;
    std::map<std::string, u32> features;
    u32 code;
    std::string text;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class VendorRefusalTest : public VendorJobTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(VendorRefusalTest, TheJobEndsInInitializeAndNoDeviceIsTouched) {
    const RefusalCase& c = GetParam();
    sim::JobDescription jobDesc = Job(PatternImage(2), false, c.scheme, {{{}, {3}, {}, {}}});
    for (const auto& f : c.features) jobDesc.features[f.first] = f.second;
    ExpectInitializeError(Run(jobDesc), c.code, c.text);
    for (u32 s = 0; s < 4; ++s) ExpectSocket(s, {});
}

std::map<std::string, u32> PocketMoryCheckOn() {
    std::map<std::string, u32> f = oracle::PocketMoryFeatures(oracle::kPocketMoryExample);
    f["Check BB Marker In DataFile"] = 1;
    return f;
}

const RefusalCase kRefusals[] = {
    {"ZorfsThisDevicesReserve", 0xD6, {}, 553, "Too many bad block allowed"},
    {"PocketMoryWithTheImageMarkCheck", 0x6F, PocketMoryCheckOn(), 553,
     "Samsung PocketMory Filesystem context pages carry 0x00 in spare byte 1, in the bad-block mark word of this "
     "16-bit bus: set \"Check BB Marker In DataFile\" to 0"},
    {"PocketMoryWithoutItsPartitions", 0x6F, {}, 553, "Missing parameter: PocketMory 1 Start"},
    {"IceraHeaderAllowanceTooLarge", 0x98, {{"ICERA: Max BB in Header Area", 3}}, 553,
     "Too many BB allowed in header area!"},
    {"LirabelkoLanguageCountMissing", 0x41, {}, 553, "Missing parameter: Lirabelko2 - language cnt"},
    {"LirabelkoLanguageCountThree", 0x41, {{"Lirabelko2 - language cnt", 3}}, 553,
     "Parameter out of range: Lirabelko2 - language cnt "},
};

INSTANTIATE_TEST_SUITE_P(Schemes, VendorRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Lirabelko2 ---------------------------------------------------------------------------------

// An image of `blocks` blocks: a pattern in the blocks the job programs (all when `programmed`
// is empty), erased elsewhere and in the blocks whose addresses are rewritten, but for the
// words given: (block, byte offset) -> the target's big-endian address.
std::vector<u8> AddressImage(u32 blocks, u32 seed, const std::vector<u32>& addressBlocks,
                             const std::map<std::pair<u32, u32>, u32>& words,
                             const std::vector<std::pair<u32, u32>>& programmed = {}) {
    std::vector<u8> image;
    if (programmed.empty()) {
        image = PatternImage(blocks, seed);
    } else {
        image.assign(static_cast<size_t>(blocks) * kBlockBytes, 0xFF);
        for (const auto& r : programmed) {
            const std::vector<u8> part = PatternImage(r.second - r.first + 1, seed + r.first);
            std::copy(part.begin(), part.end(), image.begin() + static_cast<std::ptrdiff_t>(PageOffset(r.first, 0)));
        }
    }
    for (u32 b : addressBlocks)
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(PageOffset(b, 0)), kBlockBytes, 0xFF);
    // Every geometry here has this device's 16-bit bus: the words go into the target's stream.
    for (const auto& w : words)
        oracle::StreamBe32Put(oracle::kThisDevice, &image[PageOffset(w.first.first, 0) + w.first.second], w.second);
    return image;
}

std::function<void(sim::SimHost&)> SelectRanges(const std::vector<std::pair<u32, u32>>& ranges) {
    return [ranges](sim::SimHost& host) {
        host.SelectBlocks(BLK_FLAG_PROGRAM, 0);
        for (const auto& r : ranges)
            for (u32 b = r.first; b <= r.second; ++b) host.BlockFlagSet(BLK_FLAG_PROGRAM, b, true);
    };
}

DeviceLayout Lirabelko2Layout(const oracle::Geometry& g, const std::vector<u8>& image, const std::vector<u32>& bad,
                              u32 languages, const std::vector<std::pair<u32, u32>>& ranges) {
    DeviceLayout l;
    for (auto& b : oracle::Lirabelko2Device(g, image, bad, languages, ranges))
        l[b.first] = Held{b.second, "the layout's block"};
    return l;
}

TEST_P(VendorTableJobTest, LirabelkoFirstLayoutOnThisDevice) {
    const oracle::Geometry& g = oracle::kThisDevice;
    const u32 m = 2048 * 64;
    // Block 79's words name blocks 5 and 81; they all move into block w + 2.
    const std::vector<u8> image = AddressImage(82, 0x33, {79}, {{{79, 0}, 5 * m + 100}, {{79, 4096}, 81 * m + 8}});
    // Socket 1: 66 bad moves x_0 and every later region; socket 2: a bad block in 1..64 pushes
    // block 64 past its area; socket 3: a block of the third region and one far away.
    const BadBlocks bad{{{}, {66}, {10}, {70, 5000}}};
    const std::vector<std::pair<u32, u32>> ranges{{0, 0}, {60, 81}};
    sim::JobDescription jobDesc = Job(image, Accelerated(), 0x33, bad);
    jobDesc.prepareHost = SelectRanges(ranges);
    const sim::JobResult r = RunAll(jobDesc);
    EXPECT_EQ(r.failed, 0x4);
    EXPECT_EQ(Reports(r), std::vector<Report>{ReadFailure(0x4)});
    EXPECT_TRUE(Logged(r, "Lirabelko2: image block 64 has no place on Skt2"));
    for (u32 s : {0u, 1u, 3u}) ExpectSocket(s, Lirabelko2Layout(g, image, bad[s], 0, ranges));
    ExpectSocket(2, {});
}

TEST_P(VendorTableJobTest, LirabelkoSecondLayoutOnThisDevice) {
    const oracle::Geometry& g = oracle::kThisDevice;
    const u32 m = 2048 * 64;
    const std::vector<u8> image =
        AddressImage(88, 0x41, {80, 84}, {{{80, 16}, 3 * m}, {{84, 0}, 86 * m + 2044}, {{84, 8}, 1 * m}});
    const BadBlocks bad{{{}, {65}, {}, {84, 300}}};
    const std::vector<std::pair<u32, u32>> ranges{{0, 0}, {60, 87}};
    sim::JobDescription jobDesc = Job(image, Accelerated(), 0x41, bad);
    jobDesc.features["Lirabelko2 - language cnt"] = 4;
    jobDesc.prepareHost = SelectRanges(ranges);
    const sim::JobResult r = RunAll(jobDesc);
    EXPECT_EQ(r.failed, 0);
    for (u32 s = 0; s < 4; ++s) ExpectSocket(s, Lirabelko2Layout(g, image, bad[s], 4, ranges));
}

// The language regions need a device small enough for an image that reaches them: this page
// geometry on 2048 blocks (B = 524; 0x41 with four regions: G_0 = 456).
constexpr TestDevice kLanguageDevice{2048, 40, 2048};
constexpr oracle::Geometry kLanguageGeometry{2048, 40, 2048, 64, 2048, 64, true};

TEST_P(VendorTableJobTest, LirabelkoLanguageRegionsOnASmallerDevice) {
    const oracle::Geometry& g = kLanguageGeometry;
    const u32 m = 2048 * 64;
    for (u32 languages : {0u, 4u}) {
        SCOPED_TRACE(languages ? "second layout" : "first layout");
        const u32 g0 = languages ? 456 : 524;
        // The pairs, the start of the first skipped run, and the second run's first blocks.
        const std::vector<std::pair<u32, u32>> ranges{{0, 0}, {65, 81}, {g0, g0 + 8}, {g0 + 68, g0 + 69}};
        // In G_0: words naming blocks 513 (skipped area) and 5; in G_0 + 1 a word naming a
        // block of the language region itself; in G_0 + 68 one naming block 100.
        const std::vector<u8> image =
            AddressImage(g0 + 70, languages + 1, {79, 80, 84, g0, g0 + 1, g0 + 68},
                         {{{g0, 0}, 513 * m + 100}, {{g0, 8}, 5 * m}, {{g0 + 1, 40}, (g0 + 10) * m + 4},
                          {{g0 + 68, 2112}, 100 * m + 16}},
                         ranges);
        // Socket 1: 513 and a block of the first pair bad; socket 3: the region's skipped run.
        const BadBlocks bad{{{}, {513, g0 + 1}, {}, {g0 + 5, 3}}};
        const u32 scheme = languages ? 0x41 : 0x33;
        sim::JobDescription jobDesc = Job(image, Accelerated(), scheme, bad);
        OnTestDevice(jobDesc, kLanguageDevice);
        if (languages) jobDesc.features["Lirabelko2 - language cnt"] = languages;
        jobDesc.prepareHost = SelectRanges(ranges);
        const sim::JobResult r = RunAll(jobDesc);
        EXPECT_EQ(r.failed, 0);
        for (u32 s = 0; s < 4; ++s) ExpectSocket(s, Lirabelko2Layout(g, image, bad[s], languages, ranges));
        if (languages) continue;
        // In the first layout block 513 starts a skipped area: socket 1's address into it now
        // names block 514, at the same offset.
        const oracle::Lirabelko2Layout l = oracle::Lirabelko2Regions(g, bad[1], languages);
        EXPECT_EQ(oracle::StreamBe32(g, &Device(1).ReadPageRaw(l.y[0].first, 0)[0]), 514 * m + 100);
        EXPECT_EQ(oracle::StreamBe32(g, &Device(0).ReadPageRaw(g0, 0)[0]), 513 * m + 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, VendorTableJobTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(PathName(info.param)); });

}  // namespace
