#include <gtest/gtest.h>

#include "algorithm/stdnand/StdNand.h"
#include "frame/DeviceTables.h"
#include "support/ModuleTest.h"

using testsupport::ExpectHostError;

namespace {

class StdNandObjectTest : public testsupport::ModuleTest {
protected:
    StdNand* Create(DEVPARMS* parms, StdNandParamsPins* params, bool use8Bit) {
        return StdNand::CreateObj(parms, _pins, _sects, params, 0, 0, 0, 0, 0, use8Bit);
    }
};

TEST_F(StdNandObjectTest, BuildsFromThisDevicesTablesInTheAlignedBuffer) {
    StdNand* a = Create(&_parms, &alg_params, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
    EXPECT_EQ(static_cast<void*>(a), static_cast<void*>(LM_Phapi::PsHeapBuff));
    EXPECT_EQ(a->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH64);
    EXPECT_EQ(a->StoredAlgoTypeWord(), 0x80000005u);
    EXPECT_EQ(a->APITypeGet(), PROG_API_FLASH);
    EXPECT_EQ(a->BadBlkmarkOffsetGet(), 0);
    EXPECT_EQ(a->DefaultCompMaskGet(), 0);
    EXPECT_EQ(a->PageWordsGet(), 1056u);
    EXPECT_EQ(a->PageBytesGet(), 2112u);
    EXPECT_FALSE(a->LegacyAdapterGet());
    EXPECT_EQ(a->GetDevParms(), &_parms);
    EXPECT_EQ(a->GetDevSectors(), _sects);
    const std::string trace = sim::DebugChannel::Text();
    EXPECT_LT(trace.find("KSAlgorithm Constructed\n"), trace.find("StdNand CtorInit\n"));

    a->ProgApiPtrSet(&host);
    KSAlgorithm::AlgorithmDestruct(a);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    EXPECT_EQ(host.OutstandingAllocations(), 0u);
    EXPECT_TRUE(sim::DebugChannel::Contains("StdNand dtor\n"));
}

struct MarkCase {
    u8 width;
    u32 bbMarkPos;
    bool use8Bit;
    u8 offset;
    u16 mask;
};

TEST_F(StdNandObjectTest, MarkOffsetAndCompareMaskFollowTheBusAndMarkPosition) {
    const MarkCase cases[] = {
        {16, 0x8000, false, 0, 0},      // this device: offset given as 0
        {16, 0x8003, true, 3, 0},       // a given offset wins over 8-bit marking
        {8, 0x8007, false, 7, 0xFF00},
        {8, 0x0000, false, 5, 0xFF00},  // 8-bit bus: the sixth spare byte, low byte compared
        {16, 0x0000, true, 2, 0},
        {16, 0x0000, false, 0, 0},      // offset 0 from the bus-width rule
    };
    for (const auto& c : cases) {
        DEVPARMS parms = _parms;
        parms.dataWidth = c.width;
        parms.bbMarkPos = c.bbMarkPos;
        StdNand* a = Create(&parms, &alg_params, c.use8Bit);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->BadBlkmarkOffsetGet(), c.offset) << int(c.width) << " " << c.bbMarkPos;
        EXPECT_EQ(a->DefaultCompMaskGet(), c.mask);
        EXPECT_EQ(a->PageBytesGet(), 1056u * c.width / 8);
        KSAlgorithm::AlgorithmDestruct(a);
    }
}

TEST_F(StdNandObjectTest, LegacyAdapterGetsTheObsoleteConstructorsFixedPins) {
    DEVPARMS parms = _parms;
    parms.adapterId = 100;
    StdNandParams old = {8192, 8192, 64, 160, 1024, 32, 3, 300, 500};
    StdNand* a = StdNand::CreateObj(&parms, _pins, _sects, &old, false);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->LegacyAdapterGet());
    KSAlgorithm::AlgorithmDestruct(a);
}

TEST_F(StdNandObjectTest, ConstructorErrorsReachTheHostAndGiveTheBlockBack) {
    RegisterHost();
    StdNandParams old = {8192, 8192, 64, 160, 1024, 32, 3, 300, 500};
    ProgApiError e = ExpectHostError([&] { StdNand::CreateObj(&_parms, _pins, _sects, &old, false); });
    EXPECT_EQ(e.Code(), ERR_ALGO_INTERNAL);
    EXPECT_EQ(e.Text(), "Obsolete ctor used; please use Parameterset with Pins");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);

    DEVPARMS v208 = _parms;
    v208.adapterId = ADAPTER_NEEDS_SE_PIN_169;
    e = ExpectHostError([&] { Create(&v208, &alg_params, false); });
    EXPECT_EQ(e.Code(), ERR_ALGO_INTERNAL);
    EXPECT_EQ(e.Text(), "m_pinSE must be A9 on adapter V208");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);

    StdNandParamsPins withA9 = alg_params;
    withA9.pinSE = static_cast<PIN_NAME_E>(169);
    StdNand* a = Create(&v208, &withA9, false);
    ASSERT_NE(a, nullptr);
    KSAlgorithm::AlgorithmDestruct(a);
}

TEST_F(StdNandObjectTest, NoBlockMeansNoObject) {
    RegisterHost();
    void* big = LM_Phapi::AlignedBufGet(kAlignedBufBytes - 16);
    ASSERT_NE(big, nullptr);
    const ProgApiError e = ExpectHostError([&] { Create(&_parms, &alg_params, false); });
    EXPECT_EQ(e.Code(), ERR_ALIGNED_BUF);
    LM_Phapi::m_flashapi_p = nullptr;  // before the handshake the report is only traced
    EXPECT_EQ(Create(&_parms, &alg_params, false), nullptr);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
    LM_Phapi::AlignedBufFree(big);
}

TEST_F(StdNandObjectTest, SixtyFourBitConstructorKeepsTheGroupsAndType) {
    DEVSECTORGROUPS groups[2] = {{0, 0x10800, 8192}, {0, 0, 0}};
    StdNand* a = StdNand::CreateObj(&_parms, _pins, groups, &alg_params, nullptr, nullptr, nullptr,
                                    AlgorithmTypes::ALGO_TYPE_FLASH64, 0, 0, 0, 0, 0, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetDevSectorGroups(), groups);
    EXPECT_EQ(a->GetDevSectors(), nullptr);
    KSAlgorithm::AlgorithmDestruct(a);
}

}  // namespace
