// The IM file as the scheme reads it: the header checked against the device, the records and
// tables checked against the image, the device and the pages that describe them, and the
// blocks selected for programming.
#include <algorithm>
#include <cctype>
#include <functional>

#include "module/bbm/mtk/V310Fixture.h"

namespace v310test {
namespace {

using testsupport::ImBoot;
using testsupport::ImFileBuilder;
using testsupport::ImHeader;
using testsupport::ImRecord;
using testsupport::ImRegion;
using testsupport::StandardIm;

// The standard layout's parts, for a case to spoil one of them.
struct ImParts {
    // Default member values make every ImParts a complete standard image, so a case that edits one
    // member leaves the others as the scheme accepts them.
    ImHeader header;
    std::vector<ImBoot> boots = StandardIm::Boots();
    std::vector<ImRecord> images = StandardIm::Images();
    std::vector<u32> ctrl = StandardIm::Ctrl();
    std::vector<std::vector<ImRegion>> regions = StandardIm::Regions();
    // Applied to the built image: raw stream writes the parts cannot express.
    std::function<void(ImFileBuilder&)> after;
};

// Turns the parts into image bytes of StandardIm::kBlocks blocks on the default geometry.
std::vector<u8> ImOf(const ImParts& p) {
    ImFileBuilder b(ImGeometry{}, StandardIm::kBlocks);
    b.Layout(p.header, p.boots, p.images, p.ctrl, p.regions);
    // Has to follow Layout: the raw writes land on pages Layout has already filled and replace
    // what it put there.
    if (p.after) p.after(b);
    return b.Image();
}

class V310ImFileTest : public V310Test {};

// Compares in both directions over the image's blocks: a block outside the records must have lost
// its selection, and a listed block must keep it.
TEST_F(V310ImFileTest, SelectsExactlyTheRecordsBlocksAndTheRemarkBlock) {
    // The host selected every image block; the scheme keeps only what its records name.
    SchemePtr s = Start(StandardIm::Build());
    // A count of exactly 1 also fails when Selected() names a selected block twice, so the
    // expected list itself has to be free of duplicates.
    const std::vector<u32> want = StandardIm::Selected();
    for (u32 b = 0; b < StandardIm::kBlocks; ++b)
        EXPECT_EQ(host.BlockSelected(BLK_FLAG_PROGRAM, b), std::count(want.begin(), want.end(), b) == 1) << b;
    // The flags reach the host in one commit for the whole selection, not one per block.
    EXPECT_EQ(host.BlockFlagCommits(), 1u);
}

// One refusal: spoil edits a fresh standard ImParts, and text is the whole message Initialize must
// end with.
struct FaultCase {
    const char* name;
    std::function<void(ImParts&)> spoil;
    const char* text;
};
// Found by gtest through argument-dependent lookup, so a failing case prints its name and not the
// raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Where the image records go when the boot records fill most of page 0.
constexpr u32 kLateImageRecords = 0x780;
// Shared by the cases with a zero record count, no control information or a table offset past the
// device; only the case name tells them apart.
const char kInvalid[] = "Invalid parameter for GetImageData.\n";
// Lifts an edit of the header alone to an edit of ImParts. f is captured by value because the
// returned lambda lives on in kFaults after the call ends.
auto Header = [](std::function<void(ImHeader&)> f) { return [f](ImParts& p) { f(p.header); }; };
// The same for the first region of the first FS image, which sits at block 17, the block the
// expected texts name.
auto Region0 = [](std::function<void(ImRegion&)> f) { return [f](ImParts& p) { f(p.regions[0][0]); }; };

// Limits are mostly tried just past their edge. A block is 64 pages of 2112 bytes, so offset 8192
// * 64 * 2112 is the first byte after the device, while 30 * 64 * 2112 is on the device but past
// the 25-block image and gets a different text. Offset 2048 + 4 = 0x804 falls in page 0's spare
// bytes, which run from 2048 to 2111.
const FaultCase kFaults[] = {
    {"FeatureSet", Header([](ImHeader& h) { h.featureSet = 1; }), "IM File is not supported"},
    {"FDMVer", Header([](ImHeader& h) { h.fdmVer = 0x0400; }), "IM File is not supported"},
    {"ECCVer", Header([](ImHeader& h) { h.eccVer = 2; }), "IM File is not supported"},
    {"IMEXVer", Header([](ImHeader& h) { h.imexVer = 2; }), "IM File is not supported"},
    {"pageSize", Header([](ImHeader& h) { h.pageSize = 4096; }), "IM File is unmatch with device"},
    {"blockSize", Header([](ImHeader& h) { h.blockSize = 256; }), "IM File is unmatch with device"},
    {"ioWidth", Header([](ImHeader& h) { h.ioWidth = 8; }), "IM File is unmatch with device"},
    {"no boot record", Header([](ImHeader& h) { h.bootRecordCount = 0; }), kInvalid},
    {"no image record", Header([](ImHeader& h) { h.imageRecordCount = 0; }), kInvalid},
    {"no control information", [](ImParts& p) { p.ctrl.clear(); }, kInvalid},
    {"table offset beyond the device", Header([](ImHeader& h) { h.imageRecordOffset = 8192u * 64 * 2112; }), kInvalid},
    {"table beyond the image", Header([](ImHeader& h) { h.bootRecordOffset = 30u * 64 * 2112; }), "Size unmatch.\n"},
    {"table offset in a spare area", Header([](ImHeader& h) { h.bootRecordOffset = 2048 + 4; }),
     "IM File error: bootRecordOffset 0x804 lies in a spare area"},
    {"control information longer than the device", [](ImParts& p) { p.ctrl.resize(8193, 40); },
     "IM File error: ctrlInfo size 8193 exceeds the device's 8192 blocks"},
    {"position beyond the device", [](ImParts& p) { p.ctrl[5] = 8192; },
     "IM File error: ctrlInfo phyBlkIdx[5] = 8192 lies beyond the device"},
    {"B-Image before the last", [](ImParts& p) { p.images[3].attribute = 0x80; }, "B-Image is not the last code image"},
    {"U-Image without a B-Image", [](ImParts& p) { p.images[4].attribute = 0; }, "U-Image is not the last code image"},
    {"record on block 0", [](ImParts& p) { p.boots[0] = {0, 3, 0}; }, "DummyBlk shouldn't be programmed!"},
    {"record beyond the image", [](ImParts& p) { p.images[1] = {24, 2, 0x01, 0}; },
     "IM File error: image record 1 (blocks 24, 2 blocks) lies beyond the 25 blocks the job can program"},
    {"records overlap", [](ImParts& p) { p.images[1].start = 8; },
     "IM File error: image record 1 overlaps another record at block 8"},
    {"reserve below the count", [](ImParts& p) { p.images[0].reserve = 2; },
     "IM File error: image record 0 reserve 2 does not hold its 3 blocks on the device"},
    {"reserve beyond the device", [](ImParts& p) { p.boots[1].reserve = 9000; },
     "IM File error: boot record 1 reserve 9000 does not hold its 2 blocks on the device"},
    {"boot records beyond the boot-layout page",
     [](ImParts& p) {
         // Moves the image records to 0x780 (1920) to make room for the longer boot table in front
         // of them.
         p.header.imageRecordOffset = kLateImageRecords;
         // Adds 100 records to the standard 3, giving 103, one more than the page holds. Each has
         // zero blocks, so none overlaps another record and the count is the only fault.
         for (u32 k = 3; k < 103; ++k) p.boots.push_back({1, 0, 0});
     },
     "IM File error: bootRecordCount 103 does not fit the boot-layout page"},
    {"region beyond its FS image", Region0([](ImRegion& g) { g.dataBlocks = 4; }), "IM File Error.\n"},
    {"region of no blocks", Region0([](ImRegion& g) { g = ImRegion{0, 1, 0, 0, 0, {1}}; }),
     "IM File error: FS region at block 17 is empty"},
    {"GroupNum 0", Region0([](ImRegion& g) { g.groupNum = 0; }),
     "IM File error: FS region at block 17: GroupNum is not 1 to 8"},
    {"GroupNum beyond the mapping table's groups", Region0([](ImRegion& g) { g.groupNum = 9; }),
     "IM File error: FS region at block 17: GroupNum is not 1 to 8"},
    {"mapping table too small", Region0([](ImRegion& g) { g.mappingTableSize = 21; }),
     "IM File error: FS region at block 17: mapping_table_size cannot hold a rank per data block and the group ranks"},
    {"region table longer than the device",
     [](ImParts& p) {
         // Overwrites the count at byte 8 of block 17's first page with 8193, one above the
         // device's 8192 blocks.
         p.after = [](ImFileBuilder& b) { b.StreamRaw(b.Raw(17, 0, 8), ImFileBuilder::Le32({8193})); };
     },
     "IM File error: FS region at block 17: PhysicalBlkNum exceeds the device's blocks"},
    {"region table entry beyond the device", Region0([](ImRegion& g) { g.table[2] = 8192u << 8; }),
     "IM File error: FS region at block 17: region table entry 2 names a block beyond the device"},
    {"data block in a group beyond GroupNum", Region0([](ImRegion& g) { g.table[1] = 201u << 8 | 2; }),
     "IM File error: FS region at block 17: region table entry 1 gives a data block a group beyond GroupNum"},
};

class V310ImFaultTest : public V310Test, public ::testing::WithParamInterface<FaultCase> {};

// The text is compared in full, so a case also fails if a different check stops the image first.
TEST_P(V310ImFaultTest, StopsInitializeWithTheFieldsText) {
    ImParts parts;
    GetParam().spoil(parts);
    // Build leaves Initialize to the test, so only an error raised by Initialize itself can
    // satisfy the expectation.
    SchemePtr s = Build(ImOf(parts));
    const ProgApiError e = testsupport::ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Fields, V310ImFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& i) {
                             // gtest accepts only letters, digits and underscores here: "B-Image
                             // before the last" becomes "B_Image_before_the_last". Names must
                             // still differ after the replacement.
                             std::string n = i.param.name;
                             // isalnum is undefined for negative values, hence the cast to
                             // unsigned char.
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// The accepting side of the limit: 99 added records make 102, one fewer than the refused 103, and
// the image must then also power up without bad blocks.
TEST_F(V310ImFileTest, BootRecordsUpToWhatTheBootLayoutPageHolds) {
    ImParts parts;
    parts.header.imageRecordOffset = kLateImageRecords;
    for (u32 k = 3; k < 102; ++k) parts.boots.push_back({1, 0, 0});
    SchemePtr s = Start(ImOf(parts));
    EXPECT_FALSE(PowerUp(s.get(), {}));
}

TEST_F(V310ImFileTest, RefusesTheImageMarkCheckItsPagesWouldTrip) {
    // An absent key is refused too, so leaving the setting out does not count as 0.
    host.ClearFeature("Check BB Marker In DataFile");
    SchemePtr s = Build(StandardIm::Build());
    const ProgApiError e = testsupport::ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "MTK PJN V310 pages hold data where \"Check BB Marker In DataFile\" looks for bad block marks: set "
                      "it to 0");
}

TEST_F(V310ImFileTest, RefusesAPageThatIsNotWholeSectors) {
    ImGeometry g;
    // A 2048-byte main area is four sectors and needs 4 * 16 = 64 spare bytes; 32 covers only two.
    g.spareBytes = 32;
    Use(g, 1024, 20);
    // Four erased blocks hold no IM header, so the expected text also shows that the page geometry
    // is checked before the header is.
    SchemePtr s = Build(std::vector<u8>(g.BlockBytes() * 4, 0xFF));
    const ProgApiError e = testsupport::ExpectHostError([&] { s->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "MTK PJN V310 needs pages of 512-byte sectors with 16 spare bytes each on an 8- or 16-bit bus "
                      "(main 2048, spare 32 bytes, 16-bit bus)");
}

}  // namespace
}  // namespace v310test
