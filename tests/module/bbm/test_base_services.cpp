#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/BbmFixture.h"

using testsupport::ExpectHostError;
using testsupport::OwnPagesScheme;
using testsupport::TestScheme;

namespace {

using SchemePtr = testsupport::SchemePtr<TestScheme>;

class BaseServicesTest : public testsupport::BbmTest {
protected:
    SchemePtr Make() { return SchemePtr(TestScheme::Build(params)); }
    SchemePtr Initialized() {
        SchemePtr s = Make();
        s->Initialize();
        s->NewDevicesNotify();
        return s;
    }
};

TEST_F(BaseServicesTest, RequiredGoodAreaMustLieOnTheDevice) {
    const struct {
        bool set;
        u32 start, size;
        bool accepted;
    } cases[] = {
        {false, 0, 0, true},       {true, 0, 10, true},         {true, 8000, 192, true},
        {true, 8000, 193, false},  {true, 0xFFFFFFFFu, 2, false}, {true, 8192, 0, true},
    };
    for (const auto& c : cases) {
        host.ClearFeature("Required good block area: Start block");
        host.ClearFeature("Required good block area: Number of blocks");
        if (c.set) {
            host.SetFeature("Required good block area: Start block", c.start);
            host.SetFeature("Required good block area: Number of blocks", c.size);
        }
        SchemePtr s = Make();
        if (c.accepted) {
            s->Initialize();
            EXPECT_EQ(s->m_needed_good_blk_start, c.start);
            EXPECT_EQ(s->m_needed_good_blk_size, c.size);
            EXPECT_TRUE(s->m_initialized);
            EXPECT_EQ(s->m_prog_spare, 1u);
        } else {
            const ProgApiError e = ExpectHostError([&] { s->Initialize(); });
            EXPECT_EQ(e.Code(), ERR_ALGO_JOB) << c.start << "+" << c.size;
            EXPECT_EQ(e.Text(), "NeededGoodBlock area exceeds device size.");
        }
    }
}

TEST_F(BaseServicesTest, SpareAreaSettingIsOnlyReported) {
    const char* const names[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31",
                                 "unkonw option"};
    for (u32 v = 0; v <= 6; ++v) {
        sim::SimHost fresh;
        params.api_p = &fresh;
        fresh.SetFeature("Spare area", v);
        SchemePtr s = Make();
        s->Initialize();
        EXPECT_EQ(fresh.EventLog(), std::vector<std::string>{std::string("Spare Area settings = ") + names[v]});
        EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 1056u) << "spare words are programmed whatever it says";
    }
    params.api_p = &host;
    SchemePtr s = Make();
    EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 1024u) << "before Initialize";
    s->Initialize();
    EXPECT_TRUE(host.EventLog().empty());
    EXPECT_EQ(s->NumWordsReadPerPageGet(3, 5), 1056u);
}

TEST_F(BaseServicesTest, ListsNeedInitializeAndAreReusedByASecondOne) {
    SchemePtr s = Make();
    for (auto call : {+[](BadBlockMgr* m) { m->ReportBadBlock(1, 3); }, +[](BadBlockMgr* m) { m->NewDevicesNotify(); }}) {
        const ProgApiError e = ExpectHostError([&] { call(s.get()); });
        EXPECT_EQ(e.Code(), ERR_ASSERT);
        EXPECT_EQ(e.Text(), "not intialized");
    }
    s->Initialize();
    Report(s.get(), {{0x5, 7}, {0x1, 9}});
    EXPECT_EQ(s->Listed(0), (std::vector<u32>{7, 9}));
    EXPECT_EQ(s->Listed(2), (std::vector<u32>{7}));
    EXPECT_TRUE(s->Listed(1).empty());
    BadBlockMgr::BadBlkTable* first = s->m_bad_blk_table_p[0];
    s->Initialize();
    EXPECT_EQ(s->m_bad_blk_table_p[0], first);
    EXPECT_TRUE(s->Listed(0).empty());
}

TEST_F(BaseServicesTest, TooManyBadBlocksFailTheSocketAndCapItsList) {
    params.blkBadMax = 3;
    SchemePtr s = Initialized();
    Report(s.get(), {{0x1, 7}, {0x2, 10}, {0x2, 11}, {0x2, 12}, {0x2, 13}, {0x2, 14}});
    EXPECT_EQ(s->Listed(1), (std::vector<u32>{10, 11, 12, 13}));
    EXPECT_EQ(s->m_bad_blk_found[1], 5u);
    s->PostBadBlockInfo();
    EXPECT_EQ(host.EventLog(), (std::vector<std::string>{
                                   "Skt4 bad blocks= < 1> 7,",
                                   "Skt3 bad blocks= < 5> found(only  4 listed) 10, 11, 12, 13,",
                                   "Skt2 bad blocks= < 0>",
                                   "Skt1 bad blocks= < 0>",
                               }));
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.EventLog().back(), "To many bad blocks on Skt3, need:5 blocks");
    ASSERT_EQ(host.Failures().size(), 1u);
    EXPECT_EQ(host.Failures()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.Failures()[0].mask, 0x2);
    EXPECT_EQ(host.Failures()[0].address, 0u);
    EXPECT_EQ(host.Failures()[0].data, 1);
    EXPECT_EQ(s->m_bad_blk_listed[1], 3u);
}

TEST_F(BaseServicesTest, Block0AndTheRequiredGoodAreaFailOnlyTheirSocket) {
    host.SetFeature("Required good block area: Start block", 100);
    host.SetFeature("Required good block area: Number of blocks", 10);
    SchemePtr s = Initialized();
    Report(s.get(), {{0x8, 0}, {0x4, 99}, {0x1, 110}, {0x4, 105}, {0x2, 109}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.EventLog(), (std::vector<std::string>{"Bad block in Required good block area on Skt3",
                                                         "Bad block in Required good block area on Skt2",
                                                         "Block 0 is bad on Skt1"}));
    std::vector<u8> masks;
    for (const auto& f : host.Failures()) masks.push_back(f.mask);
    EXPECT_EQ(masks, (std::vector<u8>{0x2, 0x4, 0x8}));
    EXPECT_EQ(host.FailedMask(), 0xE);
}

TEST_F(BaseServicesTest, NoSocketLeftIsReportedAsFailure) {
    host.SetSocketsInJob(0x3);
    SchemePtr s = Initialized();
    // Socket 0 failed earlier; failing it again leaves socket 1, so the job goes on.
    host.SktFailReport(AlgorithmTypes::VERIFY, 0x1, 0, 0);
    Report(s.get(), {{0x1, 0}});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // Now the last socket goes too.
    s->NewDevicesNotify();
    Report(s.get(), {{0x3, 0}});
    EXPECT_TRUE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.FailedMask(), 0x3);
}

TEST_F(BaseServicesTest, ListingMarksSocketsOutOfTheJobAndSplitsLongListsAfterCommas) {
    host.SetSocketsInJob(0x7);
    SchemePtr s = Initialized();
    for (u32 b = 1000; b < 1020; ++b) Report(s.get(), {{0x1, b}});
    s->PostBadBlockInfo();
    EXPECT_EQ(s->m_post_info_count, 1u);
    std::string whole;
    size_t k = 0;
    for (; k < host.EventLog().size() && host.EventLog()[k].rfind("Skt3", 0) != 0; ++k) {
        const std::string& piece = host.EventLog()[k];
        EXPECT_LE(piece.size(), 85u);
        whole += piece;
        if (k + 1 < host.EventLog().size() && host.EventLog()[k + 1].rfind("Skt3", 0) != 0) {
            EXPECT_EQ(piece.back(), ',') << piece;
        }
    }
    EXPECT_GT(k, 1u) << "the socket's list takes several lines";
    std::string expected = "Skt4 bad blocks= <20>";
    for (u32 b = 1000; b < 1020; ++b) expected += " " + std::to_string(b) + ",";
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(host.EventLog().back(), "Skt1 bad blocks= <disabled> ");
}

TEST_F(BaseServicesTest, LogMessagesWithoutACommaGoOutACharacterAtATime) {
    SchemePtr s = Make();
    const std::string text(90, 'x');
    s->MgrLogMsg(text.c_str(), 200);
    std::vector<std::string> expected(5, "x");
    expected.push_back(std::string(85, 'x'));
    EXPECT_EQ(host.EventLog(), expected);
    // The text ends at bufLen characters even without a terminator.
    sim::SimHost fresh;
    params.api_p = &fresh;
    SchemePtr t = Make();
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    t->MgrLogMsg(unterminated, 3);
    EXPECT_EQ(fresh.EventLog(), std::vector<std::string>{"abc"});
}

class PageDataTest : public BaseServicesTest {
protected:
    // Four blocks of four pages of 8 + 2 words on a 16-bit bus: 20 bytes a page.
    void SetUp() override {
        BaseServicesTest::SetUp();
        params.devBlocks = 8;
        params.imageBlocks = 4;
        params.pagesPerBlock = 4;
        params.mainWords = 8;
        params.spareWords = 2;
        image.resize(4 * 4 * kPage);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i);
    }
    ImagePageInfo Window(u32 firstByte, u32 lastByte) {
        ImagePageInfo w{};
        w.buf_p = image.data() + firstByte;
        w.bufEnd_p = image.data() + lastByte;
        w.imageOffset = firstByte;
        return w;
    }
    static constexpr u32 kPage = 20;
    std::vector<u8> image;
};

TEST_F(PageDataTest, PagesComeFromTheWindowAndMustLieWhollyInsideIt) {
    SchemePtr s = Make();
    s->progBlocks = 4;
    s->readBlocks = 4;
    const u32 lastByte = 4 * 4 * kPage - 1;
    const struct {
        u32 blk, page, first, last;
        bool ok;
    } cases[] = {
        {3, 3, 0, lastByte, true},             // last page, window ends on its last byte
        {3, 3, 0, lastByte - 1, false},        // one byte short
        {3, 3, 15 * kPage, lastByte, true},    // a window of that page alone
        {1, 1, 5 * kPage, lastByte, true},     // first page of a window
        {1, 0, 5 * kPage, lastByte, false},    // the page before the window
        {1, 0, 5 * kPage - 1, lastByte, false}, // straddles the window's start
        {0, 4, 0, lastByte, false},            // page past the block
        {4, 0, 0, lastByte, false},            // block past the image
    };
    for (const auto& c : cases) {
        ImagePageInfo w = Window(c.first, c.last);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        u8* data[4] = {};
        if (c.ok) {
            s->PageDataGet(c.blk, c.page, mode, data, w);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_IMAGE);
            for (u8* d : data) EXPECT_EQ(d, image.data() + (c.blk * 4 + c.page) * kPage);
        } else {
            const ProgApiError e = ExpectHostError([&] { s->PageDataGet(c.blk, c.page, mode, data, w); });
            EXPECT_EQ(e.Code(), ERR_BLOCK_RANGE) << c.blk << "/" << c.page << " in " << c.first << ".." << c.last;
            EXPECT_FALSE(e.HasText());
        }
    }
}

TEST_F(PageDataTest, ABlockMustBeWithinTheProgramOrTheReadCount) {
    SchemePtr s = Make();
    ImagePageInfo w = Window(0, 4 * 4 * kPage - 1);
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    s->progBlocks = 2;
    s->readBlocks = 3;
    s->PageDataGet(2, 0, mode, data, w);
    s->readBlocks = 2;
    EXPECT_EQ(ExpectHostError([&] { s->PageDataGet(2, 0, mode, data, w); }).Code(), ERR_BLOCK_RANGE);
    s->progBlocks = 3;
    s->PageDataGet(2, 0, mode, data, w);
}

TEST_F(PageDataTest, ReadBackUsesThePlainImagePositionWhateverTheSchemeProgramsFrom) {
    OwnPagesScheme* s = static_cast<OwnPagesScheme*>(BadBlockMgr::SchemeBuild<OwnPagesScheme>(&params));
    s->progBlocks = s->readBlocks = 4;
    ImagePageInfo w = Window(0, 4 * 4 * kPage - 1);
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    s->PageDataGet(2, 1, mode, data, w);
    EXPECT_EQ(data[0], s->ownPage);
    u8* buf = nullptr;
    s->PageDataGetRead(2, 1, buf, w);
    EXPECT_EQ(buf, image.data() + 9 * kPage);
    s->DeleteObj();
}

TEST_F(BaseServicesTest, SkipTranslationStepsOverEachSocketsListedBlocks) {
    const struct {
        std::vector<u32> bad;
        u32 log, from, phys;
    } cases[] = {
        {{3, 5}, 5, 0, 7},   {{6, 7}, 5, 0, 5},         {{5, 3}, 5, 0, 7},  // the list need not be sorted
        {{2, 3, 4}, 2, 0, 5}, {{50}, 120, 100, 120},     {{50, 101}, 120, 100, 121},
        {{}, 8191, 0, 8191},
    };
    for (const auto& c : cases) {
        SchemePtr s = Initialized();
        for (u32 b : c.bad) s->ReportBadBlock(0x4, b);
        u32 phys[4] = {c.log, c.log, c.log, c.log};
        s->BlockNumTranslate_Skip(c.log, phys, c.from);
        EXPECT_EQ(phys[2], c.phys) << "log " << c.log << " from " << c.from;
        EXPECT_EQ(phys[0], c.log) << "other sockets keep their own lists";
    }
}

// Pushed past the device end, a block has no place on that socket, in the job or not: it is
// left out there, and the job goes on.
TEST_F(BaseServicesTest, SkipPastTheDeviceLeavesTheBlockOut) {
    host.SetSocketsInJob(0x3);
    SchemePtr s = Initialized();
    Report(s.get(), {{0x8, 8190}, {0x8, 8191}, {0x2, 8191}});
    u32 phys[4];
    s->BlockNumTranslate_Skip(8190, phys, 0);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{8190, 8190, 8190, 0xFFFFFFFFu}));
    s->BlockNumTranslate_Skip(8191, phys, 0);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{8191, 0xFFFFFFFFu, 8191, 0xFFFFFFFFu}));
    EXPECT_TRUE(host.Failures().empty());
}

TEST_F(BaseServicesTest, SwapEndianSwapsInUnitsOfTheGivenWidth) {
    SchemePtr s = Make();
    const std::vector<u8> src = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        u8 bits;
        std::vector<u8> out;
    } cases[] = {
        {8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {16, {2, 1, 4, 3, 6, 5, 8, 7}},
        {32, {4, 3, 2, 1, 8, 7, 6, 5}},
        {0, {2, 1, 4, 3, 6, 5, 8, 7}},  // the bus width
    };
    for (const auto& c : cases) {
        std::vector<u8> in = src, out(8, 0);
        s->BBMgr_SwapEndian(in.data(), 8, out.data(), c.bits);
        EXPECT_EQ(out, c.out) << int(c.bits);
        s->BBMgr_SwapEndian(in.data(), 8, nullptr, c.bits);
        EXPECT_EQ(in, c.out) << "in place, bits " << int(c.bits);
    }
    // n = 0 is a whole page: 2112 bytes.
    std::vector<u8> page(2112 + 2, 0xEE);
    page[0] = 0xA1;
    page[2111] = 0xB2;
    s->BBMgr_SwapEndian(page.data(), 0, nullptr, 16);
    EXPECT_EQ(page[1], 0xA1);
    EXPECT_EQ(page[2110], 0xB2);
    EXPECT_EQ(page[2112], 0xEE) << "nothing past the page";

    std::vector<u8> buf(8);
    const struct {
        u8* src;
        u32 n;
        u8 bits;
        const char* text;
    } errors[] = {
        {nullptr, 8, 16, "wrong parameters 1\n"},
        {buf.data(), 3, 16, "wrong parameters A\n"},
        {buf.data(), 6, 32, "wrong parameters A\n"},
        {buf.data(), 8, 12, "wrong parameters 2\n"},
    };
    for (const auto& e : errors) {
        const ProgApiError err = ExpectHostError([&] { s->BBMgr_SwapEndian(e.src, e.n, nullptr, e.bits); });
        EXPECT_EQ(err.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(err.Text(), e.text);
    }
}

TEST_F(BaseServicesTest, FlexMemcpyPacksTheLowBytesOfWords) {
    SchemePtr s = Make();
    std::vector<u8> src = {0xA0, 0x01, 0xA1, 0x02, 0xA2, 0x03};
    std::vector<u8> dst(6, 0);
    s->BBTable_Flexmemcpy(dst.data(), src.data(), 3, 8);
    EXPECT_EQ(dst, (std::vector<u8>{1, 2, 3, 0, 0, 0}));
    s->BBTable_Flexmemcpy(dst.data(), src.data(), 2, 0);  // the bus width: 16, two words
    EXPECT_EQ(dst, (std::vector<u8>{0xA0, 0x01, 0xA1, 0x02, 0, 0}));
    EXPECT_EQ(ExpectHostError([&] { s->BBTable_Flexmemcpy(dst.data(), src.data(), 1, 32); }).Text(),
              "BBTable_Flexmemcpy Error\n");
}

TEST_F(BaseServicesTest, MandatorySettingsAreReportedAtTheCallersSite) {
    SchemePtr s = Make();
    u32 v = 0;
    host.SetFeature("Present key", 42);
    s->SFValueGetPrivate("Present key", &v, 1, "x");
    EXPECT_EQ(v, 42u);
    ProgApiError e = ExpectHostError([&] { s->SFValueGetPrivate("Absent key", &v, 321, "..\\Caller"); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Line(), 321);
    EXPECT_EQ(e.File(), "..\\Caller");
    EXPECT_EQ(e.Text(), "Missing parameter: Absent key");
    const std::string longKey(150, 'k');
    e = ExpectHostError([&] { s->SFValueGetPrivate(longKey.c_str(), &v, 1, "x"); });
    EXPECT_EQ(e.Text(), "Missing parameter: " + std::string(99 - 19, 'k')) << "held in 100 bytes";
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
}

TEST_F(BaseServicesTest, UserDataSizeIsCheckedAgainstTheLayoutAndTheDie) {
    const struct {
        const char* image;
        u32 devAvail, dieAvailStart, dieAvailEnd, dieImageStart, dieImageEnd, max;
        const char* text;  // null: accepted
    } cases[] = {
        {"1000", 0, 0, 0, 0, 0, 1000, nullptr},
        {"1001", 0, 0, 0, 0, 0, 1000,
         "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
        {"5000000000", 0, 0, 0, 0, 0, 4000000000u,
         "User data image size exceeds maximum available size (5000000000 bytes provided, 4000000000 bytes max)"},
        {"900", 800, 0, 0, 0, 0, 1000,
         "Whole user data image size exceeds whole maximum available size on the devic (900 bytes provided, 800 "
         "bytes max)"},
        {"500", 800, 100, 300, 0, 250,
         1000, "User data image size for the Die exceeds maximum available size on the Die (250 bytes provided, "
               "200 bytes max)"},
        {"500", 800, 100, 300, 0, 200, 150,
         "User data image size exceeds maximum available size on the Die for the requirement of the "
         "BadBlockScheme (200 bytes provided, 150 bytes max)"},
        {"500", 800, 100, 300, 0, 200, 200, nullptr},
    };
    for (const auto& c : cases) {
        host.SetParamStr(PARAM_IMAGE_SIZE, c.image);
        params.devAvailSize = c.devAvail;
        params.dieAvailStart = c.dieAvailStart;
        params.dieAvailEnd = c.dieAvailEnd;
        params.dieImageStart = c.dieImageStart;
        params.dieImageEnd = c.dieImageEnd;
        SchemePtr s = Make();
        if (!c.text) {
            s->UserDataSizeCheck(c.max);
            continue;
        }
        const ProgApiError e = ExpectHostError([&] { s->UserDataSizeCheck(c.max); });
        EXPECT_EQ(e.Code(), ERR_IMAGE_SIZE);
        EXPECT_EQ(e.Text(), c.text);
    }
}

}  // namespace
