// The QMP variants that differ from the reference scheme in keys, mark tables, selection and
// page rules: 0x69, 0x88, 0xBE, 0xD9, 0xE7, 0xDD, 0x99 and 0xDB.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "bbm/schemes/partition/BBMgr_InfinionMPF.h"
#include "bbm/schemes/partition/BBMgr_Marvell.h"
#include "bbm/schemes/partition/BBMgr_QMP_BRCM_ECC.h"
#include "bbm/schemes/partition/BBMgr_QMP_spBBM.h"
#include "bbm/schemes/partition/BBMgr_SkipMPF_MLC.h"
#include "bbm/schemes/partition/BBMgr_Skip_MPF_OMAP.h"
#include "bbm/schemes/partition/BBMgr_VelmorMPF.h"
#include "bbm/schemes/partition/BBMgr_VelmorMPF_V2.h"
#include "module/bbm/partition/PartitionFixture.h"
#include "sim/ose/Ose.h"

using testsupport::ExpectHostError;

namespace partitiontest {
namespace {

constexpr u32 kMarvell = 0x69, kInfinion = 0x88, kVelmor = 0xBE, kQmpOmap = 0xD9, kBrcm = 0xE7, kVelmorV2 = 0xDD,
              kMlc = 0x99, kSpecialMark = 0xDB;
const char kQmpDtor[] = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
const std::vector<Part> kTwo = {{0, 99, 90}, {100, 199, 95}};

class PartitionVariantTest : public PartitionTest {
protected:
    void LayoutSet(u32 id, const std::vector<Part>& parts) {
        if (id == kInfinion)
            KeysSet("IMP", 1, 16, parts);
        else
            QmpSet(parts);
    }
};

TEST_F(PartitionVariantTest, EachSchemeIsBuiltUnderItsNameAndReleasesWhatItHolds) {
    QmpSet(kTwo);
    KeysSet("IMP", 1, 16, kTwo);
    const auto dtor = [](const char* own) { return std::string(own) + kQmpDtor; };
    const std::string qmp = dtor("BBMgr_QualcommMPF: dtor\n");
    const std::string marvell = dtor("BBMgr_Marvell: dtor\n"), infinion = dtor("BBMgr_InfinionMPF: dtor\n"),
                      velmor = dtor("BBMgr_VelmorMPF: dtor\n"), omap = dtor("BBMgr_Skip_MPF_OMAP: dtor\n"),
                      brcm = "BBMgr_QMP_BRCM_ECC Destruct()\n" + qmp, v2 = dtor("BBMgr_VelmorMPF_V2: dtor\n"),
                      mlc = dtor("BBMgr_SkipMPF_MLC: dtor\n"), special = "BBMgr_QMP_spBBM Destruct()\n" + qmp;
    const skipvariant::SchemeIdentity cases[] = {
        {kMarvell, "Marvell File System", typeid(BBMgr_Marvell), marvell.c_str()},
        {kInfinion, "Infinion Multiple Partitions style", typeid(BBMgr_InfinionMPF), infinion.c_str()},
        {kVelmor, "Velmor Multiple Partition style", typeid(BBMgr_VelmorMPF), velmor.c_str()},
        {kQmpOmap, "Qualcomm Multiple Partition style", typeid(BBMgr_Skip_MPF_OMAP), omap.c_str()},
        {kBrcm, "QMP with BRCM ECC", typeid(BBMgr_QMP_BRCM_ECC), brcm.c_str()},
        {kVelmorV2, "Velmor Multiple Partition V2 style", typeid(BBMgr_VelmorMPF_V2), v2.c_str()},
        {kMlc, "Multiple Parition Skip for MLC", typeid(BBMgr_SkipMPF_MLC), mlc.c_str()},
        {kSpecialMark, "QMP with Special BB Mark", typeid(BBMgr_QMP_spBBM), special.c_str()},
    };
    for (const auto& c : cases) ExpectIdentity(c);
    for (const auto& c : {std::make_pair(kBrcm, "BBMgr_QMP_BRCM_ECC construct\nBBMgr_QMP_BRCM_ECC Initialize()\n"),
                          std::make_pair(kSpecialMark, "BBMgr_QMP_spBBM construct\nBBMgr_QMP_spBBM Initialize()\n")}) {
        sim::DebugChannel::Clear();
        SchemePtr s = Start(c.first);
        EXPECT_EQ(sim::DebugChannel::Text().rfind(c.second, 0), 0u) << sim::DebugChannel::Text();
    }
}

// Partitions 1 and 16: Marvell leaves the blocks after partition 16's data to the host and
// commits nothing; the IMP keys mean what the QMP keys mean.
TEST_F(PartitionVariantTest, SelectionDiffersOnlyWhereTheSchemeSays) {
    std::vector<Part> firstAndLast(16, Part{kUnused, 0, 0});
    firstAndLast[0] = {0, 99, 90};
    firstAndLast[15] = {8000, 8191, 191};
    const struct {
        u32 id;
        Ranges selected;
        u32 commits;
    } cases[] = {
        {kMarvell, {{0, 89}, {8000, 8191}}, 0},
        {kInfinion, {{0, 89}, {8000, 8190}}, 16},
        {kVelmor, {{0, 89}, {8000, 8190}}, 16},
    };
    for (const auto& c : cases) {
        host.SelectBlocks(BLK_FLAG_PROGRAM, params.devBlocks);
        LayoutSet(c.id, firstAndLast);
        const u32 commits = host.BlockFlagCommits();
        SchemePtr s = Start(c.id);
        EXPECT_EQ(Selected(), c.selected) << c.id;
        EXPECT_EQ(host.BlockFlagCommits() - commits, c.commits) << c.id;
    }
    // Block 8191 is mapped from partition 16's walk, and programmed by Marvell.
    LayoutSet(kMarvell, firstAndLast);
    SchemePtr s = Start(kMarvell);
    EXPECT_FALSE(PowerUp(s.get(), Layout{{{8100}, {}, {}, {}}}));
    EXPECT_EQ(Placement(s.get(), 0, 8190, 2), (std::vector<u32>{8191, kNone}));
    EXPECT_EQ(Placement(s.get(), 1, 8190, 2), (std::vector<u32>{8190, 8191}));

    KeysSet("IMP", 1, 16, kTwo);
    host.ClearFeature("IMP Partition 3 End");
    host.SetFeature("Bad block handling type", kInfinion);
    SchemePtr i(BadBlockMgr::Construct(&params, nullptr));
    EXPECT_EQ(ExpectHostError([&] { i->Initialize(); }).Text(), "Missing parameter: IMP Partition 3 End");
}

TEST_F(PartitionVariantTest, MarkTablesAndWhenTheyAreHandedOut) {
    const u16 W = BBMARK_WORD_AND, L = BBMARK_LOW_AND, E = BBMARK_END;
    const skipvariant::Geometry k4096Page = {1024, 1024, 64, 20, 4096, 128, 8};
    const struct {
        const char* what;
        u32 id;
        skipvariant::Geometry geometry;
        bool handedOut;
        u32 entries;  // up to the end marker
        std::map<u32, u16> marks;
    } cases[] = {
        {"Marvell", kMarvell, skipvariant::kThisDevice, true, 7, {{0, W}, {5, W}, {6, E}}},
        {"Infinion", kInfinion, skipvariant::kThisDevice, true, 29, {{0, W}, {26, W}, {27, W}, {28, E}}},
        {"Infinion small page", kInfinion, skipvariant::kSmallPage8, false, 55, {{0, L}, {52, L}, {53, L}, {54, E}}},
        {"Velmor small page", kVelmor, skipvariant::kSmallPage8, true, 64, {{0, L}, {5, L}, {63, E}}},
        {"V2", kVelmorV2, skipvariant::kThisDevice, true, 64, {{0, W}, {63, E}}},
        {"MLC", kMlc, skipvariant::kThisDevice, true, 64, {{0, W}, {63, E}}},
        {"QMP OMAP", kQmpOmap, skipvariant::kThisDevice, true, 64, {{0, W}, {63, E}}},
        {"QMP OMAP small page", kQmpOmap, skipvariant::kSmallPage8, true, 16, {{0, L}, {5, L}, {15, E}}},
        {"QMP OMAP 4096 bytes", kQmpOmap, k4096Page, true, 224, {{0, L}, {223, E}}},
        {"BRCM", kBrcm, skipvariant::kThisDevice, true, 64, {{0, W}, {63, E}}},
    };
    for (const auto& c : cases) {
        Use(c.geometry);
        LayoutSet(c.id, {{1, 9, 5}});
        SchemePtr s = Start(c.id);
        EXPECT_EQ(s->HasSpecialBBmark(), c.handedOut) << c.what;
        const u16* t = s->GetSpecialBBmark();
        ASSERT_NE(t, nullptr) << c.what;
        for (u32 j = 0; j < c.entries; ++j)
            EXPECT_EQ(t[j], c.marks.count(j) ? c.marks.at(j) : u16{BBMARK_NONE}) << c.what << " entry " << j;
    }
}

// Partitions 1-5 used: partition 5 (blocks 8-19, four data blocks) keeps 200 pages, so its last
// data block 11 keeps pages 0 to 8.
TEST_F(PartitionVariantTest, PagesPastTheValidPageCountAreNotProgrammed) {
    const std::vector<Part> five = {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 19, 4}};
    QmpSet(five);
    host.SetFeature("QMP Partition 5 validpagecnt", 200);
    ImageMake(12);
    SchemePtr s = Start(kVelmorV2);
    for (u32 page : {0u, 8u}) EXPECT_EQ(PageGet(s.get(), 11, page).data[0], ImagePage(11, page)) << page;
    for (u32 page : {9u, 63u}) {
        const Page p = PageGet(s.get(), 11, page);
        EXPECT_EQ(p.mode, BadBlockMgr::DATA_MODE_IMAGE);
        EXPECT_EQ(p.data, (std::array<u8*, 4>{nullptr, nullptr, nullptr, nullptr})) << page;
    }
    EXPECT_EQ(PageGet(s.get(), 10, 63).data[0], ImagePage(10, 63));
    u8* read = nullptr;
    s->PageDataGetRead(11, 63, read, win);
    EXPECT_EQ(read, ImagePage(11, 63)) << "a read gets every page";
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    EXPECT_EQ(ExpectHostError([&] { s->PageDataGet(11, 64, mode, data, win); }).Code(), ERR_BLOCK_RANGE);

    // Counts that reach past the block, or below its first page, leave everything in.
    for (u32 count : {64u * 3 + 64, 100u}) {
        host.SetFeature("QMP Partition 5 validpagecnt", count);
        SchemePtr t = Start(kVelmorV2);
        EXPECT_EQ(PageGet(t.get(), 11, 63).data[0], ImagePage(11, 63)) << count;
    }
    // Only the leading used partitions from 5 on have a count: with partition 4 unused none is read.
    host.ClearFeature("QMP Partition 5 validpagecnt");
    EXPECT_EQ(ExpectHostError([&] { Start(kVelmorV2); }).Text(), "Missing parameter: QMP Partition 5 validpagecnt");
    QmpSet({{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {kUnused, 0, 0}, {8, 19, 4}});
    SchemePtr u = Start(kVelmorV2);
    EXPECT_EQ(PageGet(u.get(), 11, 63).data[0], ImagePage(11, 63));
}

TEST_F(PartitionVariantTest, AProgramOnlyJobLeavesErasedPagesOut) {
    QmpSet(kTwo);
    ImageMake(3);
    // Page 4 all 0xFF; page 5 all 0xFF but one spare byte.
    for (u32 page : {4u, 5u}) std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(page * PageBytes()), PageBytes(), 0xFF);
    image[5 * PageBytes() + PageBytes() - 1] = 0xFE;
    SchemePtr s = Start(kMlc);
    const struct {
        u32 job;
        bool leftOut;
    } cases[] = {{JOB_OP_PROGRAM, true}, {JOB_OP_PROGRAM_VERIFY, false}, {JOB_OP_VERIFY_READ, false}};
    for (const auto& c : cases) {
        host.SetJob(c.job, JOB_TYPE_PROGRAM);
        sim::DebugChannel::Clear();
        EXPECT_EQ(PageGet(s.get(), 0, 4).data[0], c.leftOut ? nullptr : ImagePage(0, 4)) << c.job;
        EXPECT_EQ(sim::DebugChannel::Contains("Page Skip on Blk = 0, Page = 4\n"), c.leftOut) << c.job;
        EXPECT_EQ(PageGet(s.get(), 0, 5).data[0], ImagePage(0, 5)) << c.job;
        EXPECT_EQ(PageGet(s.get(), 0, 6).data[0], ImagePage(0, 6)) << c.job;
    }
}

class SpecialMarkTest : public PartitionVariantTest {
protected:
    // The masks and expected data BB_MarkQueryPage gives for query i, and the page it names.
    struct Query {
        int page;
        std::vector<u16> data, mask;
    };
    Query Ask(BadBlockMgr* s, int i, int blk = 3) {
        Query q;
        q.page = -1;
        const u32 words = params.mainWords + params.spareWords;
        q.data.assign(words, 0x1234);
        q.mask.assign(words, 0x1234);
        EXPECT_EQ(s->BB_MarkQueryPage(i, blk, q.page, q.data.data(), q.mask.data()), 1);
        return q;
    }
    // Words whose mask is not 0xFFFF (compared), with their masks.
    static std::map<u32, u16> Compared(const Query& q) {
        std::map<u32, u16> out;
        for (u32 w = 0; w < q.mask.size(); ++w)
            if (q.mask[w] != 0xFFFF) out[w] = q.mask[w];
        return out;
    }
};

TEST_F(SpecialMarkTest, ByDefaultWordZeroOfPagesZeroAndOneIsComparedWhole) {
    QmpSet(kTwo);
    const size_t log = host.EventLog().size();
    SchemePtr s = Start(kSpecialMark);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_PAGECHECK);
    EXPECT_EQ(s->BB_MarkGetNumPages(3), 2);
    for (int i : {0, 1}) {
        const Query q = Ask(s.get(), i);
        EXPECT_EQ(q.page, i);
        EXPECT_EQ(Compared(q), (std::map<u32, u16>{{0, 0x0000}}));
        EXPECT_EQ(q.data, std::vector<u16>(q.data.size(), 0xFFFF)) << "all ones expected, spare area included";
    }
    EXPECT_EQ(LogFrom(log + 1),
              (std::vector<std::string>{"If use the BBM specified BBM detection, then:\n",
                                        "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
                                        "In page #0 to #1, (0 based) of each block\n",
                                        "----------------------------------------------\n"}));

    // Sockets 0 and 2 differ in page 0 of block 3, socket 1 in page 1; block 4 differs nowhere
    // that is looked at.
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    std::vector<u16> result(params.mainWords + params.spareWords, 0);
    result[0] = 0x5;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 3, result.data()), 0x5);
    result[0] = 0x2;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(1, 3, result.data()), 0x2);
    result[0] = 0;
    result[1] = 0xF;
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 4, result.data()), 0);
    std::vector<u8> info(params.devBlocks, 0xAA);
    EXPECT_EQ(s->BB_GetBadBlockInfo(info.data()), 1);
    EXPECT_EQ(info[3], 0x7);
    EXPECT_EQ(info[4], 0);
    EXPECT_EQ(std::count(info.begin(), info.end(), 0), static_cast<long>(params.devBlocks) - 1);
    // The next scan starts clean.
    s->BB_InitialHandleBBMark();
    s->BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info[3], 0);
}

TEST_F(SpecialMarkTest, TheLocationKeysAreTakenOnlyInsideThePage) {
    const struct {
        const char* what;
        skipvariant::Geometry geometry;
        std::map<std::string, u32> keys;
        int firstPage;
        int pages;
        std::map<u32, u16> compared;
    } cases[] = {
        {"three bytes", skipvariant::kThisDevice, {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}}, 0, 2,
         {{10, 0x0000}, {11, 0xFF00}}},
        {"no pages", skipvariant::kThisDevice, {{"BBM location Pages", 0}}, 0, 0, {{0, 0x0000}}},
        {"later pages", skipvariant::kThisDevice, {{"BBM location Page within Block", 62}, {"BBM location Pages", 2}}, 62, 2,
         {{0, 0x0000}}},
        {"out of range kept at the defaults", skipvariant::kThisDevice,
         {{"BBM location Page within Block", 64}, {"BBM location Pages", 65}, {"BBM location in Main Area", 1024},
          {"BBM bytes in Main Area", 2049}},
         0, 2, {{0, 0x0000}}},
        // The default of two pages would run past the block: one is queried.
        {"pages past the block from a later first page", skipvariant::kThisDevice,
         {{"BBM location Page within Block", 63}, {"BBM location Pages", 2}}, 63, 1, {{0, 0x0000}}},
        {"bytes to the end of the main area", skipvariant::kThisDevice,
         {{"BBM location in Main Area", 1022}, {"BBM bytes in Main Area", 4}}, 0, 2, {{1022, 0x0000}, {1023, 0x0000}}},
        {"8-bit bus", skipvariant::kLargePage8, {{"BBM location in Main Area", 7}, {"BBM bytes in Main Area", 2}}, 0, 2,
         {{7, 0xFF00}, {8, 0xFF00}}},
    };
    for (const auto& c : cases) {
        Use(c.geometry);
        for (const char* k : {"BBM location Page within Block", "BBM location Pages", "BBM location in Main Area",
                              "BBM bytes in Main Area"})
            host.ClearFeature(k);
        for (const auto& k : c.keys) host.SetFeature(k.first, k.second);
        QmpSet({{1, 9, 5}});
        SchemePtr s = Start(kSpecialMark);
        EXPECT_EQ(s->BB_MarkGetNumPages(0), c.pages) << c.what;
        const Query q = Ask(s.get(), 0);
        EXPECT_EQ(q.page, c.firstPage) << c.what;
        EXPECT_EQ(Compared(q), c.compared) << c.what;
    }
}

}  // namespace
}  // namespace partitiontest
