/*
 * Checks what the algorithm base classes answer when a derived class overrides nothing, and how
 * AlgorithmDestruct treats objects by type and placement. The fixture builds a FlashAlg64-based
 * object and gives it the simulated host, so that an unsupported call surfaces as a host error
 * which ExpectHostError hands back for comparison. The tables compare code, line and file with
 * literals, so a changed line value in a default answer has to be changed here too. Further tests
 * cover object layout, host registration and the KSAlgorithm base on its own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "FlashAlg.h"
#include "algorithm/stdnand/StdNand.h"
#include "frame/DeviceTables.h"
#include "support/ModuleTest.h"

using testsupport::ExpectHostError;

namespace {

// A paged-image algorithm that adds nothing: every operation is the interface's default.
class DefaultsAlg : public FlashAlg64 {
public:
    // Both null arguments matter to a later test, which expects null from GetDevSectorGroups and
    // GetDevParms64.
    DefaultsAlg() : FlashAlg64(&_parms, _pins, _sects, nullptr, nullptr, ALGO_TYPE_FLASH64) {}
};

class FlashAlgTest : public testsupport::ModuleTest {
protected:
    // The base SetUp runs first and the object is built on top of it. ProgApiPtrSet also registers
    // the host in LM_Phapi::m_flashapi_p for this kind of algorithm, so that pointer is already
    // set when a test body starts.
    void SetUp() override {
        ModuleTest::SetUp();
        alg = new DefaultsAlg;
        alg->ProgApiPtrSet(&host);
    }
    // The object goes before the base fixture is torn down. It is released through
    // AlgorithmDestruct, which deletes a heap object of type 5; a test that creates another
    // algorithm with new or CreateObj has to release that one itself.
    void TearDown() override {
        KSAlgorithm::AlgorithmDestruct(alg);
        ModuleTest::TearDown();
    }
    DefaultsAlg* alg = nullptr;
};

// One row of the table of defaults. The call always receives a window, even for operations that
// take none, so that all rows share one signature.
struct DefaultCase {
    const char* name;
    u16 line;
    const char* file;
    std::function<void(FlashAlg64&, ImagePageInfo&)> call;
};

// FlashAlg64 leaves the window-less forms to FlashAlg and answers the rest itself.
TEST_F(FlashAlgTest, UnsupportedOperationsReportCode33WithTheirLineAndFile) {
    const char* fa = "include\\FlashAlg";
    const char* fa64 = "include\\FlashAlg64";
    const DefaultCase cases[] = {
        {"PowerUp", 27, fa64, [](FlashAlg64& a, ImagePageInfo&) { static_cast<KSAlgorithm&>(a).PowerUp(); }},
        {"PowerDown", 33, fa64, [](FlashAlg64& a, ImagePageInfo&) { static_cast<KSAlgorithm&>(a).PowerDown(); }},
        {"IDCheck", 39, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.IDCheck(); }},
        {"BlankCheck", 46, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.BlankCheck(); }},
        {"Erase", 53, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.Erase(); }},
        {"Program()", 61, fa, [](FlashAlg64& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Program(); }},
        {"Program(window)", 60, fa64, [](FlashAlg64& a, ImagePageInfo& w) { static_cast<AlgImagePaging&>(a).Program(w); }},
        {"Protect", 67, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.Protect(); }},
        {"Verify()", 75, fa, [](FlashAlg64& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Verify(); }},
        {"Verify(window)", 74, fa64, [](FlashAlg64& a, ImagePageInfo& w) { static_cast<AlgImagePaging&>(a).Verify(w); }},
        {"Read()", 82, fa, [](FlashAlg64& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).Read(); }},
        {"Read(window)", 81, fa64, [](FlashAlg64& a, ImagePageInfo& w) { static_cast<AlgImagePaging&>(a).Read(w); }},
        {"VerifySecProt", 90, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.VerifySecProt(); }},
        {"ReadSecProt", 96, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.ReadSecProt(); }},
        {"EraseBlock", 108, fa64, [](FlashAlg64& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).EraseBlock(3); }},
        {"ProgramBlock", 116, fa64, [](FlashAlg64& a, ImagePageInfo&) { static_cast<FlashAlg&>(a).ProgramBlock(3); }},
        {"ProtectBlock", 124, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.ProtectBlock(3); }},
        {"Function1", 133, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.Function1(nullptr, 0); }},
        {"Function2", 142, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.Function2(nullptr, 0); }},
        {"Function3", 151, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.Function3(nullptr, 0); }},
        {"Op1", 160, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.Op1(nullptr, 0); }},
        {"Op2", 169, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.Op2(nullptr, 0); }},
        {"Op3", 178, fa64, [](FlashAlg64& a, ImagePageInfo&) { a.Op3(nullptr, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh zeroed window for each row keeps one call from influencing the next; the
        // algorithm object itself is shared by all rows.
        ImagePageInfo window{};
        const ProgApiError e = ExpectHostError([&] { c.call(*alg, window); });
        EXPECT_EQ(e.Code(), ERR_NOT_SUPPORTED);
        EXPECT_EQ(e.Line(), c.line);
        EXPECT_EQ(e.File(), c.file);
        EXPECT_FALSE(e.HasText());
    }
}

// The NAND algorithm keeps the inherited defaults for what it does not offer.
TEST_F(FlashAlgTest, NandAlgorithmAnswersWindowlessFormsWithFlashAlgLines) {
    // The lambdas below capture this pointer by reference, so the object must stay alive until the
    // last of them has run.
    StdNand* nand = StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, 0, 0, 0, 0, 0, false);
    ASSERT_NE(nand, nullptr);
    nand->ProgApiPtrSet(&host);
    const std::pair<u16, std::function<void()>> cases[] = {
        {61, [&] { static_cast<FlashAlg*>(nand)->Program(); }},
        {75, [&] { static_cast<FlashAlg*>(nand)->Verify(); }},
        {82, [&] { static_cast<FlashAlg*>(nand)->Read(); }},
    };
    for (const auto& c : cases) {
        const ProgApiError e = ExpectHostError(c.second);
        EXPECT_EQ(e.Line(), c.first);
        EXPECT_EQ(e.File(), "include\\FlashAlg");
    }
    const ProgApiError e = ExpectHostError([&] { nand->Op2(nullptr, 0); });
    EXPECT_EQ(e.Line(), 169);
    EXPECT_EQ(e.File(), "include\\FlashAlg64");
    KSAlgorithm::AlgorithmDestruct(nand);
}

// A plain FlashAlg keeps its own lines, in the KSAlgorithm power operations too.
class PlainFlashAlg : public FlashAlg {
public:
    PlainFlashAlg() : FlashAlg(&_parms, _pins, _sects) {}
};

// The same operations report other lines here than through FlashAlg64, for instance EraseBlock 90
// instead of 108. The object is a local one, so it is not passed to AlgorithmDestruct.
TEST_F(FlashAlgTest, PlainFlashAlgDefaultsUseFlashAlgLines) {
    PlainFlashAlg fa;
    fa.ProgApiPtrSet(&host);
    const std::pair<u16, std::function<void()>> cases[] = {
        {28, [&] { fa.PowerUp(); }},         {34, [&] { fa.PowerDown(); }},
        {40, [&] { fa.IDCheck(); }},         {47, [&] { fa.BlankCheck(); }},
        {54, [&] { fa.Erase(); }},           {68, [&] { fa.Protect(); }},
        {90, [&] { fa.EraseBlock(0); }},     {98, [&] { fa.ProgramBlock(0); }},
        {106, [&] { fa.ProtectBlock(0); }},  {115, [&] { fa.Function1(nullptr, 0); }},
        {124, [&] { fa.Function2(nullptr, 0); }}, {133, [&] { fa.Function3(nullptr, 0); }},
        {142, [&] { fa.Op1(nullptr, 0); }},  {151, [&] { fa.Op2(nullptr, 0); }},
        {160, [&] { fa.Op3(nullptr, 0); }},
    };
    for (const auto& c : cases) {
        const ProgApiError e = ExpectHostError(c.second);
        EXPECT_EQ(e.Line(), c.first);
        EXPECT_EQ(e.File(), "include\\FlashAlg");
    }
    EXPECT_EQ(fa.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH);
    EXPECT_EQ(fa.APITypeGet(), PROG_API_FLASH);
    EXPECT_EQ(fa.GetDevSectors(), _sects);
    EXPECT_EQ(fa.GetNumSectors(), 8192u);
}

TEST_F(FlashAlgTest, IsSupportedAnswersOnlyTheDefaultQuery) {
    // Pointing the variable at itself gives it a non-null start value, so a null afterwards proves
    // that IsSupported wrote it. It is set again before the refused query, which must clear it as
    // well.
    void* out = &out;
    EXPECT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_DEFAULT, &out));
    EXPECT_EQ(out, nullptr);
    out = &out;
    EXPECT_FALSE(alg->IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(alg->IsSupported(AlgorithmTypes::ALG_SUPPORT_DEFAULT, nullptr));
}

// With two bases, the KSAlgorithm pointer does not hold the address of the object.
// FlashAlg64FromKSAlgorithm has to step back by the size of the paging part, so a plain
// reinterpretation of the pointer would be off by that amount.
TEST_F(FlashAlgTest, HostReachesTheWholeObjectFromTheKSAlgorithmInterface) {
    KSAlgorithm* ks = alg;
    FlashAlg64* whole = FlashAlg64FromKSAlgorithm(ks);
    EXPECT_EQ(whole, static_cast<FlashAlg64*>(alg));
    // The paging interface sits first, the KSAlgorithm part after it.
    EXPECT_EQ(static_cast<void*>(static_cast<AlgImagePaging*>(whole)), static_cast<void*>(alg));
    EXPECT_EQ(reinterpret_cast<char*>(ks) - reinterpret_cast<char*>(alg), static_cast<long>(sizeof(AlgImagePaging)));
    EXPECT_EQ(alg->GetDevSectorGroups(), nullptr);
    EXPECT_EQ(alg->GetDevParms64(), nullptr);
}

// ---- KSAlgorithm itself ----

class BasicAlg : public KSAlgorithm {
public:
    BasicAlg() : KSAlgorithm(&_parms, _pins) {}
};

TEST_F(FlashAlgTest, KSAlgorithmInitializeFetchesTheHostAddressesOnlyWithAHost) {
    BasicAlg b;
    b.Initialize();
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(b.HostAddrWordGet(i), 0u);
    b.ProgApiPtrSet(&host);
    b.Initialize();
    const u32 port = host.PortAddrGet(), gang = host.GangSktPortAddrGet();
    // Words 0 to 5 repeat the pair of port and gang port address three times; words 6 and 7 hold
    // the compare data and compare mask registers. Before a host is set, Initialize leaves all
    // eight at 0.
    const u32 expected[8] = {port, gang, port, gang, port, gang, host.CmpDataRegAddrGet(), host.CmpMaskRegAddrGet()};
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(b.HostAddrWordGet(i), expected[i]) << i;
    EXPECT_TRUE(sim::DebugChannel::Contains("KSAlgorithm Initialized\n"));
}

TEST_F(FlashAlgTest, BasicApiTypeDoesNotRegisterWithThePlatform) {
    // The fixture has already registered the host through its own algorithm, so the pointer is
    // cleared to make a registration by BasicAlg visible.
    LM_Phapi::m_flashapi_p = nullptr;
    BasicAlg b;
    EXPECT_EQ(b.APITypeGet(), PROG_API_BASIC);
    b.ProgApiPtrSet(&host);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    alg->ProgApiPtrSet(&host);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
}

// KSAlgorithm drives the supplies itself, unlike FlashAlg and FlashAlg64, whose power operations
// end in a host error.
TEST_F(FlashAlgTest, PlainKSAlgorithmSwitchesTheSuppliesInOrder) {
    BasicAlg b;
    b.ProgApiPtrSet(&host);
    b.PowerUp();
    EXPECT_EQ(host.SupplyLevel(1), 180);
    EXPECT_EQ(host.SupplyLevel(2), 800);
    EXPECT_EQ(host.SupplyLevel(3), 175);
    b.PowerDown();
    EXPECT_EQ(host.SupplyLevel(1), 0);
    EXPECT_EQ(host.SupplyLevel(3), 0);
}

// ---- AlgorithmDestruct ----

int g_destroyed = 0;

// Carries any type word a test wants and counts its destructions, so a test can see whether
// AlgorithmDestruct ran the destructor.
class TypedAlg : public FlashAlg64 {
public:
    explicit TypedAlg(u32 typeWord) : FlashAlg64(&_parms, _pins, _sects, nullptr, nullptr, ALGO_TYPE_FLASH64) {
        m_algoType = typeWord;
    }
    ~TypedAlg() override { ++g_destroyed; }
    // Like the NAND algorithm: the type without the placement bit.
    ALGO_TYPE_E AlgoTypeGet() override { return static_cast<ALGO_TYPE_E>(m_algoType & 0xFFFF); }
};

// Keeps the inherited AlgoTypeGet, which returns the whole word: type 5 with bit 31 set reads as
// 0x80000005 and matches none of the types that are destroyed.
class UntypedAlg : public FlashAlg64 {
public:
    UntypedAlg() : FlashAlg64(&_parms, _pins, _sects, nullptr, nullptr, ALGO_TYPE_FLASH64) {
        m_algoType |= ALGO_TYPE_IN_ALIGNED_BUF;
    }
};

TEST_F(FlashAlgTest, AlgorithmDestructFollowsTypeAndPlacement) {
    g_destroyed = 0;
    KSAlgorithm::AlgorithmDestruct(nullptr);

    // Type 5 in the aligned buffer: destroyed in place, block released.
    TypedAlg* placed = AlignedBufConstruct<TypedAlg>(0x80000005u);
    ASSERT_NE(placed, nullptr);
    // Taken after the construction, so that releasing the one block must bring the count to
    // exactly one less.
    const u32 before = LM_Phapi::pPSCurPtrNum;
    KSAlgorithm::AlgorithmDestruct(placed);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, before - 1);
    EXPECT_TRUE(sim::DebugChannel::Contains("KSAlg Destruct: manual delete from LM_Phapi buffer\n"));

    // Types 5, 6, 8 and 9 on the heap are deleted.
    for (u32 t : {5u, 6u, 8u, 9u, 0x80000006u}) {
        g_destroyed = 0;
        KSAlgorithm::AlgorithmDestruct(new TypedAlg(t));
        EXPECT_EQ(g_destroyed, 1) << t;
    }
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, before - 1) << "type 6 ignores bit 31 and frees on the heap";

    // The base's type word shows the placement bit, so such an object is not destroyed here.
    UntypedAlg untyped;
    EXPECT_EQ(static_cast<u32>(untyped.AlgoTypeGet()), 0x80000005u);
    KSAlgorithm::AlgorithmDestruct(&untyped);

    // Other types are not this function's to destroy.
    for (u32 t : {1u, 2u, 3u, 4u, 7u}) {
        g_destroyed = 0;
        // A local object that AlgorithmDestruct must leave alone, or it would be destroyed twice.
        // Its own destructor raises g_destroyed at the end of each pass, which is why the counter
        // is reset at the top.
        TypedAlg kept(t);
        KSAlgorithm::AlgorithmDestruct(&kept);
        EXPECT_EQ(g_destroyed, 0) << t;
    }
}

}  // namespace
