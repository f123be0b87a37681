#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "sim/board/AddressMap.h"
#include "support/StdNandFixture.h"

using stdnandtest::Joined;
using stdnandtest::StdNandProbe;
using stdnandtest::StdNandTestScheme;
using testsupport::ExpectHostError;

namespace {

using Lines = std::vector<std::string>;

const Lines kFpgaLines = {"FPGA version (0x10; revision 1)\n", "Using standard FPGA (0x10)\n"};
const std::string kSchemeLine = "Bad blocking scheme = StdNand test scheme";
const Lines kAddressNote = {"While an addressed error report, The address is formatted as:\n",
                            "BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n"};
const char kSafetyLine[] =
    "safety ID check(what is designed to make sure the chip is properly working while detect BB) had been forcely "
    "closed, NOT recommend!\n";
const Lines kStyleWarnings = {
    "WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n",
    "Please NOT put on programmed chips and blank chips together!\n"};

Lines Cat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The event log of an accepted Initialize with the test scheme: `mid` where the settings go.
Lines Accepted(const Lines& mid = {}) { return Cat({kFpgaLines, {kSchemeLine}, mid, kAddressNote}); }
// The log of an Initialize the feature stopped after its own lines.
Lines Rejected(const Lines& own = {}) { return Cat({kFpgaLines, {kSchemeLine}, own}); }

class StdNandInitTest : public stdnandtest::StdNandTest {
protected:
    Lines EventsSince(size_t from) const {
        return Lines(host.EventLog().begin() + static_cast<std::ptrdiff_t>(from), host.EventLog().end());
    }
};

// Keeps the module-wide small-page mark table as it was.
class MarkTableGuard {
public:
    MarkTableGuard() { std::memcpy(saved_, StdNand::default_BBmark_16bitsmallpage, sizeof saved_); }
    ~MarkTableGuard() { std::memcpy(StdNand::default_BBmark_16bitsmallpage, saved_, sizeof saved_); }

private:
    u16 saved_[StdNand::kSmallPageMarkEntries];
};

struct FeatureCase {
    const char* name;
    std::optional<u32> value;               // none: absent, the default applies
    std::function<void()> setup;            // job and scheme answers the case needs
    const char* error;                      // 553 text of a rejected value; null: accepted
    Lines log;                              // the whole event log of Initialize
    const char* trace;                      // a debug line the value brings, or null
    std::function<void(StdNandProbe&)> check;  // the state an accepted value leaves
};

TEST_F(StdNandInitTest, EverySpecialFeatureAtItsDefaultAnAcceptedAndARejectedValue) {
    auto programJob = [this] { host.SetJob(JOB_OP_PROGRAM_VERIFY, JOB_TYPE_PROGRAM); };
    auto verifyJob = [this] { host.SetJob(JOB_OP_VERIFY_READ, 2); };
    auto style = [](int s) { return [s] { StdNandTestScheme::config.style = s; }; };
    auto freeTables = [](StdNandProbe& a) {
        ASSERT_NE(a.m_pPageFreeStatus, nullptr);
        ASSERT_NE(a.m_pBlockLastFreeSpaceBgnPage, nullptr);
        const u32 bitmapBytes = 8192 * 64 / 8;
        EXPECT_TRUE(std::all_of(a.m_pPageFreeStatus, a.m_pPageFreeStatus + bitmapBytes, [](u8 b) { return b == 0; }));
        EXPECT_TRUE(std::all_of(a.m_pBlockLastFreeSpaceBgnPage, a.m_pBlockLastFreeSpaceBgnPage + 8192,
                                [](u16 w) { return w == 0xFFFF; }));
    };
    const std::optional<u32> absent;
    const FeatureCase cases[] = {
        {"BB: max allowed", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BlkBadMax, 160u); EXPECT_EQ(StdNandTestScheme::built.blkBadMax, 160u); }},
        {"BB: max allowed", 100u, nullptr, nullptr, Accepted(),
         "m_BlkBadMax = #100, m_BadBlkmarkOffset = #0, m_BBMarkCompMask = 0x0\n",
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BlkBadMax, 100u); EXPECT_EQ(StdNandTestScheme::built.blkBadMax, 100u); }},
        {"BB: max allowed", 8191u, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BlkBadMax, 8191u); }},
        {"BB: max allowed", 8192u, nullptr, "BB: max allowed=8192 out of range (0 to 8191)", kFpgaLines, nullptr, nullptr},
        {"BB: mark position", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BadBlkmarkOffset, 0); }},
        {"BB: mark position", 31u, nullptr, nullptr, Accepted(),
         "m_BlkBadMax = #160, m_BadBlkmarkOffset = #31, m_BBMarkCompMask = 0x0\n",
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BadBlkmarkOffset, 31); }},
        {"BB: mark position", 32u, nullptr, "BB: mark position=32 out of range (0 to 31)", kFpgaLines, nullptr, nullptr},
        // A scheme's own value for the key; the algorithm keeps its offset.
        {"BB: mark position", 0x0FFFFFFFu, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BadBlkmarkOffset, 0); }},
        {"BB: mark mask", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBMarkCompMask, 0); }},
        {"BB: mark mask", 0x00FFu, nullptr, nullptr, Accepted(),
         "m_BlkBadMax = #160, m_BadBlkmarkOffset = #0, m_BBMarkCompMask = 0xFF\n",
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBMarkCompMask, 0x00FF); }},
        {"BB: mark mask", 0xFFFFu, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBMarkCompMask, 0); }},
        {"BB: mark mask", 0x10000u, nullptr, "BB: mark mask=65536 out of range (0 to 65535)", kFpgaLines, nullptr, nullptr},
        {"Check BB Marker In DataFile", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_TRUE(a.m_bCheckBBMarkInDataFile); }},
        {"Check BB Marker In DataFile", 0u, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bCheckBBMarkInDataFile); }},
        {"Check BB Marker In DataFile", 7u, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_TRUE(a.m_bCheckBBMarkInDataFile); }},
        {"Error bits allowed in one page", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_ErrorBitsAllowed, 0u); }},
        {"Error bits allowed in one page", 16u, nullptr, nullptr, Accepted({"Error bits allowed in one page=16"}),
         nullptr, [](StdNandProbe& a) { EXPECT_EQ(a.m_ErrorBitsAllowed, 16u); }},
        {"Error bits allowed in one page", 17u, nullptr, "Error bits allowed in one page exceeds maximum of 16",
         Rejected({"Error bits allowed in one page=17"}), nullptr, nullptr},
        {"Force OTP Blank Check", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bForceOTPBlankCheck); }},
        {"Force OTP Blank Check", 1u, nullptr, nullptr, Accepted(), "Force OTP Blank Check Enabled \n",
         [](StdNandProbe& a) { EXPECT_TRUE(a.m_bForceOTPBlankCheck); }},
        {"Force OTP Blank Check", 0u, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bForceOTPBlankCheck); }},
        // The registry needs the key: its default of 1 never applies.
        {"Bad block handling type", absent, nullptr, "Missing parameter: Bad block handling type", kFpgaLines,
         nullptr, nullptr},
        {"Bad block handling type", 0u, nullptr, nullptr,
         Cat({kFpgaLines, {"Bad blocking scheme = None"}, kAddressNote}),
         "Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n",
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBHandlingType, 0u); }},
        {"Bad block handling type", StdNandTestScheme::kId, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBHandlingType, StdNandTestScheme::kId); }},
        {"Bad block handling type", 5u, nullptr, "Unsupported Bad block handling type ID=0x 5", kFpgaLines, nullptr,
         nullptr},
        {"Fill00 to Initial BB", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bFill00InitialBB); }},
        {"Fill00 to Initial BB", 1u, programJob, nullptr, Accepted(),
         "For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n",
         [](StdNandProbe& a) { EXPECT_TRUE(a.m_bFill00InitialBB); }},
        {"Fill00 to Initial BB", 0u, verifyJob, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bFill00InitialBB); }},
        {"Fill00 to Initial BB", 1u, verifyJob, "\"Fill00 to Initial BB\" can only be used in Program Job", Rejected(),
         nullptr, nullptr},
        {"Verify After Programming", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bVerifyAfterProg); }},
        {"Verify After Programming", 1u, nullptr, nullptr, Accepted({"Verify After Programming=1"}), nullptr,
         [](StdNandProbe& a) { EXPECT_TRUE(a.m_bVerifyAfterProg); }},
        {"Verify After Programming", 0u, nullptr, nullptr, Accepted({"Verify After Programming=0"}), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bVerifyAfterProg); }},
        {"Verify After Programming", 2u, nullptr, "Unexpected setting for Verify After Programming",
         Rejected({"Verify After Programming=2"}), nullptr, nullptr},
        {"Verify Level", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_VerifyStep, 1); }},
        {"Verify Level", 10u, nullptr, nullptr, Accepted({"Verify Level=10"}), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_VerifyStep, 10); }},
        {"Verify Level", 25u, nullptr, nullptr, Accepted({"Verify Level=25"}), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_VerifyStep, 4); }},
        {"Verify Level", 50u, nullptr, nullptr, Accepted({"Verify Level=50"}), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_VerifyStep, 2); }},
        {"Verify Level", 100u, nullptr, nullptr, Accepted({"Verify Level=100"}), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_VerifyStep, 1); }},
        {"Verify Level", 75u, nullptr, "Unexpected setting for Verify Level", Rejected({"Verify Level=75"}), nullptr,
         nullptr},
        {"Skip Free Pages", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bSkipFreePages); EXPECT_EQ(a.m_pPageFreeStatus, nullptr); }},
        {"Skip Free Pages", 1u, nullptr, nullptr, Accepted(),
         "Within a block, Free Pages which is filled with all 0xFF will skip programming\n",
         [&](StdNandProbe& a) {
             EXPECT_TRUE(a.m_bSkipFreePages);
             EXPECT_FALSE(a.m_bSkipLastFreeSpace);
             freeTables(a);
         }},
        {"Skip Free Pages", 0u, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bSkipFreePages); EXPECT_EQ(a.m_pPageFreeStatus, nullptr); }},
        {"Skip Last Free Space", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) {
             EXPECT_FALSE(a.m_bSkipLastFreeSpace);
             EXPECT_EQ(a.m_pBlockLastFreeSpaceBgnPage, nullptr);
         }},
        {"Skip Last Free Space", 2u, nullptr, nullptr, Accepted(),
         "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n",
         [&](StdNandProbe& a) {
             EXPECT_TRUE(a.m_bSkipLastFreeSpace);
             EXPECT_FALSE(a.m_bSkipFreePages);
             freeTables(a);
         }},
        {"Skip Last Free Space", 0u, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) {
             EXPECT_FALSE(a.m_bSkipLastFreeSpace);
             EXPECT_EQ(a.m_pBlockLastFreeSpaceBgnPage, nullptr);
         }},
        {"bad block detection", absent, style(BBMARK_TABLE), nullptr, Accepted(), "bad block detection is #0\n",
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBDetectionLevel, 0u); EXPECT_EQ(a.m_BBMarkStyle, BBMARK_DEFAULT); }},
        {"bad block detection", 0u, style(BBMARK_TABLE), nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBDetectionLevel, 0u); EXPECT_EQ(a.m_BBMarkStyle, BBMARK_DEFAULT); }},
        {"bad block detection", 1u, style(BBMARK_TABLE), nullptr,
         Accepted(Cat({kStyleWarnings, {"BBM Use BBMARK_TABLE BB mark style\n"}})), "bad block detection is #1\n",
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBDetectionLevel, 1u); EXPECT_EQ(a.m_BBMarkStyle, BBMARK_TABLE); }},
        {"bad block detection", 2u, style(BBMARK_PAGECHECK), nullptr,
         Accepted(Cat({kStyleWarnings, {"BBM Use BBMARK_PAGECHECK BB mark style\n"}})), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBDetectionLevel, 2u); EXPECT_EQ(a.m_BBMarkStyle, BBMARK_PAGECHECK); }},
        {"bad block detection", 3u, style(BBMARK_DEFAULT), nullptr,
         Accepted(Cat({kStyleWarnings, {"BBM Use BBMARK_DEFAULT BB mark style\n"}})), nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_BBDetectionLevel, 3u); EXPECT_EQ(a.m_BBMarkStyle, BBMARK_DEFAULT); }},
        {"bad block detection", 1u, style(7), "Error: Unknown BB MARK STYLE", Rejected(kStyleWarnings), nullptr,
         nullptr},
        {"forcely close safety ID check", absent, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bSafetyIDCheckOff); }},
        {"forcely close safety ID check", 1u, nullptr, nullptr, Cat({Accepted(), {kSafetyLine}}), nullptr,
         [](StdNandProbe& a) { EXPECT_TRUE(a.m_bSafetyIDCheckOff); }},
        {"forcely close safety ID check", 0u, nullptr, nullptr, Accepted(), nullptr,
         [](StdNandProbe& a) { EXPECT_FALSE(a.m_bSafetyIDCheckOff); }},
    };

    for (const FeatureCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + (c.value ? std::to_string(*c.value) : "absent"));
        host.ClearFeature(c.name);
        if (c.value) host.SetFeature(c.name, *c.value);
        if (c.setup) c.setup();
        sim::DebugChannel::Clear();
        const size_t logStart = host.EventLog().size();

        Create();
        if (c.error) {
            const ProgApiError e = ExpectHostError([&] { alg->Initialize(); });
            EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
            // The registry reports the scheme key's errors under its own file.
            if (std::string(c.name) != "Bad block handling type") {
                EXPECT_EQ(e.File(), "..\\StdNand");
            }
            EXPECT_EQ(e.Text(), c.error);
        } else {
            alg->Initialize();
            c.check(*alg);
        }
        EXPECT_EQ(Joined(EventsSince(logStart)), Joined(c.log));
        if (c.trace) {
            EXPECT_TRUE(sim::DebugChannel::Contains(c.trace)) << sim::DebugChannel::Text();
        }
        Destroy();
        EXPECT_EQ(host.OutstandingAllocations(), 0u);

        host.ClearFeature(c.name);
        host.SetFeature("Bad block handling type", StdNandTestScheme::kId);
        programJob();
        StdNandTestScheme::config = stdnandtest::StdNandSchemeConfig{};
    }
}

TEST_F(StdNandInitTest, SchemeIsBuiltFromTheDeviceRecordAndSetUpInOrder) {
    host.SetFeature("BB: max allowed", 120);
    host.SetFeature("BB: mark position", 5);
    host.SetFeature("bad block detection", 1);
    StdNandTestScheme::config.markOffset = 0x103;  // only the low 8 bits are an offset
    StdNandTestScheme::config.preProgBlocks = 3;
    StdNandTestScheme::config.disturbBlankCheck = true;
    // The 64-bit sizes reach the scheme as their low 32 bits.
    alg = StdNandProbe::Create(&parms, &params, nullptr, 0x100000011ull, 0x200000022ull, 0x300000033ull,
                               0x400000044ull, 0x500000055ull);
    ASSERT_NE(alg, nullptr);
    alg->ProgApiPtrSet(&host);
    alg->Initialize();

    EXPECT_EQ(Joined(StdNandTestScheme::calls),
              Joined({"ctor", "GetBadBlockMarkOffset", "Initialize", "NewImageDataNotify", "BB_QueryStyle",
                      "BBMDisturbBlankCheck", "GetNumBlocksPreProg"}));
    const BadBlockMgr::BB_SCHEME_PARAMS& p = StdNandTestScheme::built;
    EXPECT_EQ(p.devBlocks, 8192u);
    EXPECT_EQ(p.imageBlocks, 8192u);
    EXPECT_EQ(p.pagesPerBlock, 64u);
    EXPECT_EQ(p.blkBadMax, 120u);
    EXPECT_EQ(p.mainWords, 1024u);
    EXPECT_EQ(p.spareWords, 32u);
    EXPECT_EQ(p.api_p, &host);
    EXPECT_EQ(p.dataWidth, 16);
    EXPECT_EQ(p.dieAvailStart, 0x11u);
    EXPECT_EQ(p.dieImageStart, 0x22u);
    EXPECT_EQ(p.dieAvailEnd, 0x33u);
    EXPECT_EQ(p.dieImageEnd, 0x44u);
    EXPECT_EQ(p.devAvailSize, 0x55u);

    EXPECT_TRUE(alg->m_bBBMgrReady);
    EXPECT_EQ(alg->m_BadBlkmarkOffset, 3);  // the scheme's offset wins over "BB: mark position"
    ASSERT_NE(alg->m_pPreProgFlags, nullptr);
    EXPECT_TRUE(std::all_of(alg->m_pPreProgFlags, alg->m_pPreProgFlags + 3 + 5, [](u8 b) { return b == 0; }));
    const std::string trace = sim::DebugChannel::Text();
    EXPECT_NE(trace.find("Registered Bad Blocking schemes are:\n"), std::string::npos);
    EXPECT_NE(trace.find("#3 blocks needs to be pre-programmed!\n"), std::string::npos);
    EXPECT_NE(trace.find("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                         "supportted!\n"),
              std::string::npos);
    EXPECT_EQ(Joined(host.EventLog()),
              Joined(Accepted(Cat({kStyleWarnings, {"BBM Use BBMARK_DEFAULT BB mark style\n"}}))));

    Destroy();
    EXPECT_EQ(StdNandTestScheme::calls.back(), "dtor");
}

TEST_F(StdNandInitTest, NandInterfaceIsSetUpWithTheDevicePins) {
    Init();
    ASSERT_NE(alg->m_nand_api_p, nullptr);
    EXPECT_EQ(alg->m_nand_api_p->m_pinCE, static_cast<PIN_NAME_E>(8));
    std::vector<std::string> events;
    for (const sim::PinEvent& e : host.PinEvents())
        if (e.kind == sim::PinEvent::SETUP_NOTIFY || e.kind == sim::PinEvent::MODE)
            events.push_back(std::to_string(e.kind) + ":" + std::to_string(e.pin) + "," + std::to_string(e.a) + "," +
                             std::to_string(e.b));
    const std::string m = std::to_string(sim::PinEvent::MODE) + ":";
    EXPECT_EQ(Joined(events), Joined({std::to_string(sim::PinEvent::SETUP_NOTIFY) + ":0,16,0", m + "188,1,0",
                                      m + "189,1,0", m + "8,1,1", m + "6,4,1", m + "187,4,1"}));
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(alg->m_DutInReg_p[s], host.HwRegAddrGet(HWREG_SKT_IN1 + s));
    EXPECT_EQ(alg->m_ReadyBitMask, 0x40);
    EXPECT_EQ(alg->m_uSdelayBusyPoll, 0u);
    // This device needs no die table: one die over the whole device, the second entry empty.
    ASSERT_NE(alg->m_die_info_p, nullptr);
    EXPECT_EQ(alg->m_die_info_p[0].dieId, 0xB3u);
    EXPECT_EQ(alg->m_die_info_p[0].cePin, static_cast<PIN_NAME_E>(8));
    EXPECT_EQ(alg->m_die_info_p[0].firstBlk, 0u);
    EXPECT_EQ(alg->m_die_info_p[0].lastBlk, 8191u);
    EXPECT_EQ(alg->m_die_info_p[1].lastBlk, 0u);
    EXPECT_TRUE(sim::DebugChannel::Contains("StdNand::Initialize DieNumber = #1\n"));
    EXPECT_TRUE(sim::DebugChannel::Contains("m_uSdelayBusyPoll = #0(uS)\n"));
    // The bad-block arrays and the 0xFF page buffer.
    ASSERT_NE(alg->m_PrimaryBadBlockInfo_p, nullptr);
    ASSERT_NE(alg->m_SecondaryBadBlockInfo_p, nullptr);
    ASSERT_NE(alg->m_MarkPage_p, nullptr);
    EXPECT_TRUE(std::all_of(alg->m_MarkPage_p, alg->m_MarkPage_p + 2112, [](u8 b) { return b == 0xFF; }));
    EXPECT_EQ(host.OutstandingBytes(), 2u * 8192u + 2112u);
}

TEST_F(StdNandInitTest, AcceleratedFpgaGetsTheSequencerLoaded) {
    board.Fpga().SetVersion(0xF110, 3);
    Init();
    // Five address bytes, the two-byte read command, a 16-bit bus; pages of 1056 words.
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmCount), 0x415u);
    EXPECT_EQ(board.Fpga().Peek(sim::kOffSmStartAddr), 1056u);
    Destroy();

    params.aleStyle = 8;
    Create();
    const ProgApiError e = ExpectHostError([&] { alg->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_INTERNAL);
    EXPECT_EQ(e.Text(), "m_AleStyle invalid");
}

TEST_F(StdNandInitTest, SequencerRecordFollowsTheAddressStyleAndBusFlags) {
    struct Case {
        u32 style;
        u32 busFlags;
        u32 addrBytes;
        u8 twoByteRead;
    };
    const Case cases[] = {{0, 0x0, 3, 0},  {1, 0x10, 4, 1}, {2, 0x1, 4, 1},   {3, 0x1, 5, 1},
                          {4, 0x100, 4, 0}, {5, 0x11, 5, 1}, {6, 0x1000, 5, 0}, {7, 0x1, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        params.aleStyle = c.style;
        parms.busFlags = c.busFlags;
        parms.resetFlags = 3u << 8;
        params.waitStates = 2;
        Init();
        NAND_API_PARMS p;
        std::memset(&p, 0xA5, sizeof p);
        alg->InitAPIParams(&p);
        EXPECT_EQ(p.PageSize, 1056u);
        EXPECT_EQ(p.NumAddrBytes, c.addrBytes);
        EXPECT_EQ(p.DataWidth, 16u);
        EXPECT_EQ(p.WaitStates, 2u);
        EXPECT_EQ(p.TwoByteReadCmd, c.twoByteRead);
        EXPECT_EQ(p.uSdelayBusyPoll, 350u);
        Destroy();
    }
    params.aleStyle = 9;
    Create();
    NAND_API_PARMS p;
    const ProgApiError e = ExpectHostError([&] { alg->InitAPIParams(&p); });
    EXPECT_EQ(e.Code(), ERR_ALGO_INTERNAL);
    EXPECT_EQ(e.Text(), "m_AleStyle invalid");
    EXPECT_EQ(e.File(), "..\\StdNand");
}

TEST_F(StdNandInitTest, DeviceRecordOptionsReachTheirState) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* trace;
        std::function<void(StdNandProbe&)> check;
    };
    const Case cases[] = {
        {"busy-poll exponent 1", [&] { parms.resetFlags = 1u << 8; }, "m_uSdelayBusyPoll = #50(uS)\n",
         [](StdNandProbe& a) { EXPECT_EQ(a.m_uSdelayBusyPoll, 50u); }},
        {"busy-poll exponent 4", [&] { parms.resetFlags = 4u << 8 | 0x5; }, "m_uSdelayBusyPoll = #750(uS)\n",
         [](StdNandProbe& a) { EXPECT_EQ(a.m_uSdelayBusyPoll, 750u); }},
        {"ready bit 5", [&] { parms.busFlags = 0x1 | 0x800000 | (5u << 20); }, "Ready Bit status is 0x20\n",
         [](StdNandProbe& a) { EXPECT_EQ(a.m_ReadyBitMask, 0x20); }},
        {"ready-bit field without its valid bit", [&] { parms.busFlags = 0x1 | (5u << 20); }, nullptr,
         [](StdNandProbe& a) { EXPECT_EQ(a.m_ReadyBitMask, 0x40); }},
        {"die-local blocks", [&] { parms.algFlags = SUBTRACT_STARTBLK; },
         "SUBTRACT_STARTBLK for die block translate = true\n", nullptr},
        {"standard path forced", [&] { parms.algFlags = ALG_FORCE_STD_PATH; }, "Force QPII to use std mode\n", nullptr},
        {"page not a whole number of 32-bit words", [&] { params.mainWords = 1023; },
         "Warnning, pagesize = #2110B not 4bytes aligned!\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parms = _parms;
        params = alg_params;
        c.setup();
        sim::DebugChannel::Clear();
        Init();
        if (c.trace) {
            EXPECT_TRUE(sim::DebugChannel::Contains(c.trace)) << sim::DebugChannel::Text();
        }
        if (c.check) c.check(*alg);
        Destroy();
    }
}

TEST_F(StdNandInitTest, DieTableIsTheGivenOneOrMissingForSeveralDies) {
    NandDieInfo dies[2] = {{0xB3, static_cast<PIN_NAME_E>(8), 0, 4095, {}},
                           {0xB4, static_cast<PIN_NAME_E>(15), 4096, 8191, {}}};
    parms.algFlags = 1u << 8;
    Init(dies);
    EXPECT_EQ(alg->m_die_info_p, dies);
    EXPECT_TRUE(sim::DebugChannel::Contains("StdNand::Initialize DieNumber = #2\n"));
    Destroy();

    Create();
    const ProgApiError e = ExpectHostError([&] { alg->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "Error: No die info while die numbers > 1");
}

TEST_F(StdNandInitTest, SmallPageMarkTableFollowsMarkPositionAndMask) {
    MarkTableGuard guard;
    const u16 initial[7] = {BBMARK_WORD_OR, 0, 0, 0, 0, 0, BBMARK_END};
    EXPECT_EQ(std::memcmp(StdNand::default_BBmark_16bitsmallpage, initial, sizeof initial), 0);
    EXPECT_TRUE(std::all_of(StdNand::default_BBmark_16bitsmallpage + 7, StdNand::default_BBmark_16bitsmallpage + 33,
                            [](u16 c) { return c == 0; }));
    auto table = [] {
        return std::vector<u16>(StdNand::default_BBmark_16bitsmallpage, StdNand::default_BBmark_16bitsmallpage + 33);
    };
    const std::vector<u16> before = table();

    // This device's main area is 1024 words: the table is not its concern.
    host.SetFeature("BB: mark position", 3);
    host.SetFeature("BB: mark mask", 0xFF00);
    Init();
    EXPECT_EQ(table(), before);
    EXPECT_EQ(alg->m_BBMarkCompMask, 0xFF00);
    Destroy();

    params.mainWords = 256;
    params.spareWords = 8;
    // Mark position 3, compared on the low byte.
    Init();
    std::vector<u16> want(33, 0);
    want[3] = BBMARK_LOW_OR;
    want[32] = BBMARK_END;
    EXPECT_EQ(table(), want);
    Destroy();

    // Another mask rewrites AND and OR codes alike; one that names no byte leaves them.
    host.ClearFeature("BB: mark position");
    StdNand::default_BBmark_16bitsmallpage[4] = BBMARK_LOW_AND;
    StdNand::default_BBmark_16bitsmallpage[5] = BBMARK_WORD_AND;
    host.SetFeature("BB: mark mask", 0x00FF);
    Init();
    want[3] = BBMARK_HIGH_OR;
    want[4] = want[5] = BBMARK_HIGH_AND;
    EXPECT_EQ(table(), want);
    Destroy();
    host.SetFeature("BB: mark mask", 0x1234);
    Init();
    EXPECT_EQ(table(), want);
    EXPECT_EQ(alg->m_BBMarkCompMask, 0x1234);
    Destroy();

    // An 8-bit bus keeps its mask whatever the feature says.
    parms.dataWidth = 8;
    Init();
    EXPECT_EQ(alg->m_BBMarkCompMask, 0xFF00);
    EXPECT_EQ(table(), want);
}

TEST_F(StdNandInitTest, FailedAllocationsAreReportedByNameAndLeaveNothingBehind) {
    struct Case {
        u32 failAt;
        bool tables;
        u32 preProg;
        const char* text;
    };
    const Case cases[] = {
        {1, false, 0, "No enough memory m_PrimaryBadBlockInfo_p"},
        {2, false, 0, "No enough memory m_SecondaryBadBlockInfo_p"},
        {3, false, 0, "No enough memory m_MarkPage_p"},
        {4, true, 0, "No enough space for m_pPageFreeStatus"},
        {5, true, 0, "No enough space for m_pBlockLastFreeSpaceBgnPage"},
        {4, false, 2, "No enough memory m_pPreProgFlags"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sim::SimHost h;
        h.AttachBoard(&link);
        h.SetFeature("Bad block handling type", StdNandTestScheme::kId);
        if (c.tables) {
            h.SetFeature("Skip Free Pages", 1);
            h.SetFeature("Skip Last Free Space", 1);
        }
        StdNandTestScheme::config.preProgBlocks = c.preProg;
        h.FailAllocAtCall(c.failAt);
        StdNandProbe* a = StdNandProbe::Create(&parms, &params, nullptr);
        ASSERT_NE(a, nullptr);
        a->ProgApiPtrSet(&h);
        const ProgApiError e = ExpectHostError([&] { a->Initialize(); });
        EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
        EXPECT_EQ(e.Text(), c.text);
        EXPECT_EQ(e.File(), "..\\StdNand");
        KSAlgorithm::AlgorithmDestruct(a);
        EXPECT_EQ(h.OutstandingAllocations(), 0u);
        EXPECT_EQ(Joined(h.MemoryProblems()), "");
        EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
        h.AttachBoard(nullptr);
    }
    host.AttachBoard(&link);
    LM_Phapi::LMRegisterAPI(&host);
}

TEST_F(StdNandInitTest, SchemeFactoryThatBuildsNothingFailsTheInitialisation) {
    StdNandTestScheme::config.buildNothing = true;
    Create();
    const ProgApiError e = ExpectHostError([&] { alg->Initialize(); });
    EXPECT_EQ(e.Code(), ERR_ALGO_JOB);
    EXPECT_EQ(e.Text(), "Initialization failed");
}

TEST_F(StdNandInitTest, EverythingInitializeAllocatesIsReleasedAndARepeatKeepsIt) {
    host.SetFeature("Skip Free Pages", 1);
    host.SetFeature("Skip Last Free Space", 1);
    StdNandTestScheme::config.preProgBlocks = 4;
    Init();
    const size_t allocations = host.OutstandingAllocations();
    const u64 bytes = host.OutstandingBytes();
    EXPECT_EQ(allocations, 6u);
    EXPECT_EQ(bytes, 2u * 8192u + 2112u + 65536u + 2u * 8192u + 9u);
    const u32 blocks = LM_Phapi::pPSCurPtrNum;
    EXPECT_EQ(blocks, 3u);  // the algorithm, the NAND interface, the scheme
    StdNandTestScheme::calls.clear();

    alg->Initialize();
    EXPECT_EQ(host.OutstandingAllocations(), allocations);
    EXPECT_EQ(host.OutstandingBytes(), bytes);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, blocks);
    // The scheme is kept: only the calls after its set-up come again.
    EXPECT_EQ(Joined(StdNandTestScheme::calls), Joined({"BBMDisturbBlankCheck", "GetNumBlocksPreProg"}));

    Destroy();
    EXPECT_EQ(host.OutstandingAllocations(), 0u);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
}

}  // namespace
