// Common ground for the NAND algorithm's unit tests: the algorithm on a simulated board with four
// devices of this programmer's type, reached through a SimHost, and a test-only scheme that
// records the calls the algorithm makes and answers them as the test configures.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "algorithm/stdnand/StdNand.h"
#include "frame/DeviceTables.h"
#include "sim/board/Board.h"
#include "sim/board/BoardHostLink.h"
#include "sim/nand/NandDevice.h"
#include "support/BbmFixture.h"
#include "support/ModuleTest.h"

namespace stdnandtest {

// The algorithm with its state in view; built in the aligned object buffer like StdNand.
class StdNandProbe : public StdNand {
public:
    using StdNand::StdNand;
    static StdNandProbe* Create(DEVPARMS* parms, StdNandParamsPins* params, NandDieInfo* dies, u64 dieAvailStart = 0,
                                u64 dieImageStart = 0, u64 dieAvailEnd = 0, u64 dieImageEnd = 0, u64 devAvailSize = 0);

    using StdNand::m_BBDetectionLevel;
    using StdNand::m_BBHandlingType;
    using StdNand::m_BBMarkCompMask;
    using StdNand::m_BBMarkStyle;
    using StdNand::m_BadBlkmarkOffset;
    using StdNand::m_BlkBadMax;
    using StdNand::m_DisabledDutMask;
    using StdNand::m_DutInReg_p;
    using StdNand::m_ErrorBitsAllowed;
    using StdNand::m_MarkPage_p;
    using StdNand::m_PrimaryBadBlockInfo_p;
    using StdNand::m_ReadyBitMask;
    using StdNand::m_SecondaryBadBlockInfo_p;
    using StdNand::m_VerifyStep;
    using StdNand::m_bBBMgrReady;
    using StdNand::m_bCheckBBMarkInDataFile;
    using StdNand::m_bFill00InitialBB;
    using StdNand::m_bForceOTPBlankCheck;
    using StdNand::m_bSafetyIDCheckOff;
    using StdNand::m_bSkipFreePages;
    using StdNand::m_bSkipLastFreeSpace;
    using StdNand::m_bVerifyAfterProg;
    using StdNand::m_bb_mgr_p;
    using StdNand::m_die_info_p;
    using StdNand::m_nand_api_p;
    using StdNand::m_pBlockLastFreeSpaceBgnPage;
    using StdNand::m_pPageFreeStatus;
    using StdNand::m_pPreProgFlags;
    using StdNand::m_pinCE;
    using StdNand::m_uSdelayBusyPoll;
    using StdNand::CommandCycle;
};

// How the test scheme answers; reset before every test.
struct StdNandSchemeConfig {
    u32 markOffset = 0;
    int style = BBMARK_DEFAULT;
    bool disturbBlankCheck = false;
    u32 preProgBlocks = 0;
    u32 progBlocks = 8192;
    u32 readBlocks = 8192;
    // The factory hands back no scheme.
    bool buildNothing = false;
    // Physical block per socket of an image block; blocks not listed stay where they are.
    std::map<u32, std::array<u32, 4>> translation;
};

class StdNandTestScheme : public BadBlockMgr {
public:
    static constexpr u32 kId = 0xFE;
    static constexpr const char* kName = "StdNand test scheme";

    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    static bool Query(BB_SUPPORT_QUERY_E q, void** out);

    static StdNandSchemeConfig config;
    // Every operation the algorithm called, in order ("ctor" first, "dtor" last).
    static std::vector<std::string> calls;
    // The record the scheme was built from.
    static BB_SCHEME_PARAMS built;

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void NewImageDataNotify() override;
    u32 GetBadBlockMarkOffset() override;
    u32 GetNumBlocksPreProg() override;
    bool BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override;
    ~StdNandTestScheme() override;
};

std::string Joined(const std::vector<std::string>& lines);

// A page of bus words, each held high byte first.
std::vector<u8> PagePattern(u32 seed, u32 words);

class StdNandTest : public testsupport::ModuleTest {
protected:
    StdNandTest() : installed(board), link(board) {}
    void SetUp() override;
    void TearDown() override;

    // The algorithm from the fixture's copies of the device tables (tests may change them).
    StdNandProbe& Create(NandDieInfo* dies = nullptr);
    // Created, host handed over, initialised, chip enable low.
    StdNandProbe& Init(NandDieInfo* dies = nullptr);
    // Destroys the algorithm the way the host does.
    void Destroy();

    sim::NandDevice& Dev(u32 socket) { return *board.Device(socket); }
    // The status word each socket drives after 70h (0xFFFF for a socket off the bus).
    std::array<u16, 4> StatusOfSockets();
    // Programs one page through the algorithm's own primitives on every enabled socket.
    void ProgramPage(u32 lblk, u32* dieBlk, u32 page, std::vector<u8>& data);
    // One status read that compares the FAIL bit, as the algorithm's status checks read a
    // program or erase result (a device keeps a result nobody read as a violation); the
    // sockets whose operation failed.
    u16 TakeResult();

    sim::Board board;
    sim::Board::Installation installed;
    sim::BoardHostLink link;
    DEVPARMS parms = _parms;
    StdNandParamsPins params = alg_params;
    StdNandProbe* alg = nullptr;
    bool expectCleanBus = true;

private:
    std::unique_ptr<testsupport::RegistryScope> registry_;
};

}  // namespace stdnandtest
