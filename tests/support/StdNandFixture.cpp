/*
 * Runs the NAND algorithm on four simulated devices and records what it asks of its bad-block
 * scheme. SetUp registers the test scheme, powers the board and selects the scheme by id; a test
 * then calls Init or Create, drives the algorithm, and TearDown destroys it before checking memory
 * and bus. The scheme's configuration, call log and build record are static, so the algorithm can
 * build the scheme itself while the test still reaches all three.
 */
#include "support/StdNandFixture.h"

#include "hwaccess.h"
#include "platform/LM_Phapi.h"

namespace stdnandtest {

StdNandProbe* StdNandProbe::Create(DEVPARMS* parms, StdNandParamsPins* params, NandDieInfo* dies, u64 dieAvailStart,
                                   u64 dieImageStart, u64 dieAvailEnd, u64 dieImageEnd, u64 devAvailSize) {
    // The 64-bit form takes every argument the others do; the type stays the flash algorithm's.
    return AlignedBufConstruct<StdNandProbe>(parms, _pins, nullptr, params, nullptr, dies, nullptr,
                                             AlgorithmTypes::ALGO_TYPE_FLASH64, dieAvailStart, dieImageStart,
                                             dieAvailEnd, dieImageEnd, devAvailSize, false);
}

StdNandSchemeConfig StdNandTestScheme::config;
std::vector<std::string> StdNandTestScheme::calls;
BadBlockMgr::BB_SCHEME_PARAMS StdNandTestScheme::built{};

// The record and the "ctor" entry are stored before the decision to build, so a test with
// buildNothing set can still see that the factory was asked and with what.
BadBlockMgr* StdNandTestScheme::Construct(BB_SCHEME_PARAMS* p) {
    built = *p;
    calls.push_back("ctor");
    return config.buildNothing ? nullptr : SchemeBuild<StdNandTestScheme>(p);
}

bool StdNandTestScheme::Query(BB_SUPPORT_QUERY_E q, void** out) {
    return BBSchemeQueryAnswer(q, out, kName, kId, "StdNandTestScheme", &StdNandTestScheme::Construct);
}

void StdNandTestScheme::Initialize() {
    calls.push_back("Initialize");
    BadBlockMgr::Initialize();
}

// A block without an entry leaves phys untouched, so the caller's own numbers stand; a listed
// block overwrites all four sockets.
void StdNandTestScheme::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    calls.push_back("BlockNumTranslate " + std::to_string(logBlk));
    auto it = config.translation.find(logBlk);
    if (it == config.translation.end()) return;
    for (u32 s = 0; s < 4; ++s) phys[s] = it->second[s];
}

// The two block counts are answered without a log entry, so expected call lists must not contain
// them.
u32 StdNandTestScheme::NumBlocksProgGet() { return config.progBlocks; }
u32 StdNandTestScheme::NumBlocksReadGet() { return config.readBlocks; }

void StdNandTestScheme::NewImageDataNotify() {
    calls.push_back("NewImageDataNotify");
    BadBlockMgr::NewImageDataNotify();
}

u32 StdNandTestScheme::GetBadBlockMarkOffset() {
    calls.push_back("GetBadBlockMarkOffset");
    return config.markOffset;
}

u32 StdNandTestScheme::GetNumBlocksPreProg() {
    calls.push_back("GetNumBlocksPreProg");
    return config.preProgBlocks;
}

bool StdNandTestScheme::BBMDisturbBlankCheck() {
    calls.push_back("BBMDisturbBlankCheck");
    return config.disturbBlankCheck;
}

int StdNandTestScheme::BB_QueryStyle() {
    calls.push_back("BB_QueryStyle");
    return config.style;
}

StdNandTestScheme::~StdNandTestScheme() { calls.push_back("dtor"); }

// Each line is followed by a bar, so "a" and "b" give "a|b|", and an empty list gives the empty
// string that TearDown compares against.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "|";
    return s;
}

std::vector<u8> PagePattern(u32 seed, u32 words) {
    std::vector<u8> b(2 * words);
    for (u32 k = 0; k < words; ++k) {
        // The sum is cut to 16 bits: seed 1 gives 0x9E38 at word 0, stored as 9E 38, and 0x9F39 at
        // word 256, where the k >> 8 term has added one.
        const u16 w = static_cast<u16>(seed * 0x9E37u + k * 0x0101u + (k >> 8) + 1);
        b[2 * k] = static_cast<u8>(w >> 8);
        b[2 * k + 1] = static_cast<u8>(w);
    }
    return b;
}

void StdNandTest::SetUp() {
    ModuleTest::SetUp();
    registry_ = std::make_unique<testsupport::RegistryScope>();
    BadBlockMgr::AddBBScheme(&StdNandTestScheme::Query);
    StdNandTestScheme::config = StdNandSchemeConfig{};
    StdNandTestScheme::calls.clear();
    StdNandTestScheme::built = BadBlockMgr::BB_SCHEME_PARAMS{};
    for (u32 s = 0; s < sim::Board::kSockets; ++s) board.InsertDevice(s, sim::NandDescription::ThisDevice(sim::NandTiming::Fast()));
    board.SetAllSocketsPower(true);
    host.AttachBoard(&link);
    host.SetFeature("Bad block handling type", StdNandTestScheme::kId);
}

// The algorithm goes first, since its host allocations would otherwise count as outstanding. The
// board stays attached until its violations are read.
void StdNandTest::TearDown() {
    Destroy();
    EXPECT_EQ(host.OutstandingAllocations(), 0u) << "host memory outstanding";
    EXPECT_EQ(Joined(host.MemoryProblems()), "");
    if (expectCleanBus) {
        EXPECT_EQ(Joined(board.Violations()), "");
    }
    // Checked even when expectCleanBus is off, then cleared because the list is static and would
    // carry over into the next test.
    EXPECT_EQ(Joined(sim::Board::UnboardedViolations()), "");
    sim::Board::ClearUnboardedViolations();
    host.AttachBoard(nullptr);
    registry_.reset();
    ModuleTest::TearDown();
}

StdNandProbe& StdNandTest::Create(NandDieInfo* dies) {
    alg = StdNandProbe::Create(&parms, &params, dies);
    EXPECT_NE(alg, nullptr);
    alg->ProgApiPtrSet(&host);
    return *alg;
}

StdNandProbe& StdNandTest::Init(NandDieInfo* dies) {
    Create(dies);
    alg->Initialize();
    // The devices are selected from here on, as after a power-up.
    alg->m_nand_api_p->PinSet(alg->m_pinCE, PIN_LOW);
    return *alg;
}

// Clearing the pointer lets a test destroy the algorithm early and TearDown call this again.
void StdNandTest::Destroy() {
    if (alg) KSAlgorithm::AlgorithmDestruct(alg);
    alg = nullptr;
}

std::array<u16, 4> StdNandTest::StatusOfSockets() {
    alg->CommandCycle(0x70);
    (void)HwRead16(host.GangSktPortAddrGet());
    std::array<u16, 4> out{};
    alg->GetDutsValue(out.data());
    return out;
}

// The ASSERT leaves only this helper, so the calling test goes on after a refused address. The
// length is passed in 16-bit words, half the byte count.
void StdNandTest::ProgramPage(u32 lblk, u32* dieBlk, u32 page, std::vector<u8>& data) {
    ASSERT_EQ(alg->BlkAddSet(0x80, false, lblk, dieBlk, page, parms.progPollMax, false), 0);
    alg->PageProgramGang(data.data(), static_cast<u32>(data.size() / 2));
    alg->CommandCycle(0x10);
    EXPECT_EQ(alg->BusyWait(static_cast<int>(parms.progPollMax), AlgorithmTypes::PROGRAM,
                            static_cast<int>(alg->DeviceAddrCompute(lblk, page)), true),
              0);
    TakeResult();
}

// Mask bits that are set are ignored: ~0xC1 is 0xFF3E, leaving bits 0, 6 and 7 compared with 0xC0.
// Status 0xC0 matches, while 0xC1 differs in the FAIL bit. Both registers must be written before
// the port is read.
u16 StdNandTest::TakeResult() {
    HwWrite16(host.CmpDataRegAddrGet(), 0xC0);
    HwWrite16(host.CmpMaskRegAddrGet(), static_cast<u16>(~0xC1));
    alg->CommandCycle(0x70);
    return HwRead16(host.GangSktPortAddrGet());
}

}  // namespace stdnandtest
