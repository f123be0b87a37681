/*
 * Drives the load module from the outside: ModuleLink loads it, hands over the host pointer, takes
 * the algorithm pointer back and later requests its destruction. The module works on its own
 * thread, so the tests wait for replies or poll the debug traces before they look at its state.
 * The fixture compares the number of outstanding signal buffers before and after each test. The
 * process descriptor is checked without loading anything.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "algorithm/stdnand/StdNand.h"
#include "frame/LmModule.h"
#include "frame/LmSignals.h"
#include "sim/job/ModuleLink.h"
#include "support/ModuleTest.h"

namespace {

using namespace std::chrono_literals;

class HandshakeTest : public testsupport::ModuleTest {
protected:
    void TearDown() override {
        // The count is taken after the unload, so a buffer that is given back while unloading is
        // not reported as a leak.
        link.Unload();
        EXPECT_EQ(sim::Ose::OutstandingSignals(), signalsBefore) << "a signal buffer was not freed";
        ModuleTest::TearDown();
    }
    // Waits until the module's traces show s (the module works on its own thread).
    static bool TraceSeen(const std::string& s) {
        // 200 polls with 5 ms between them give up after roughly one second.
        for (int i = 0; i < 200; ++i) {
            if (sim::DebugChannel::Contains(s)) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    static int Count(const std::string& s) {
        const std::string t = sim::DebugChannel::Text();
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (size_t p = t.find(s); p != std::string::npos; p = t.find(s, p + 1)) ++n;
        return n;
    }

    sim::ModuleLink link;
    // Initialized when the fixture is built, hence before a test can load the module.
    long signalsBefore = sim::Ose::OutstandingSignals();
};

TEST_F(HandshakeTest, ExchangesPointersAndDestroysOnce) {
    link.Load();
    KSAlgorithm* alg = link.Handshake(&host);
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(link.LastReplySize(), sizeof(LmSigApi));
    // The reply carries the KSAlgorithm interface, which lies after the paging interface.
    FlashAlg64* whole = FlashAlg64FromKSAlgorithm(alg);
    EXPECT_NE(static_cast<void*>(alg), static_cast<void*>(static_cast<AlgImagePaging*>(whole)));
    // The algorithm is the first block taken, so its paging base sits at the very start of the
    // aligned buffer.
    EXPECT_EQ(static_cast<void*>(static_cast<AlgImagePaging*>(whole)), static_cast<void*>(LM_Phapi::PsHeapBuff));
    EXPECT_EQ(alg->AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH64);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 1u);
    const std::string t = sim::DebugChannel::Text();
    // Positions in the trace text stand for order in time: the host pointer arrives before the
    // algorithm pointer leaves.
    EXPECT_LT(t.find("LmAlgInit():  Received ptr to ProgAPI\n"), t.find("LmAlgInit():  Sent ptr to KSAlgorithm.\n"));

    // The paging interface answers through the converted pointer.
    ImagePageInfo w{};
    EXPECT_THROW(static_cast<AlgImagePaging*>(whole)->Program(w), ProgApiError);
    EXPECT_TRUE(whole->IsSupported(AlgorithmTypes::ALG_SUPPORT_DEFAULT, nullptr));

    EXPECT_TRUE(link.Destroy());
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    EXPECT_TRUE(link.Destroy()) << "a second destroy request is still answered";
    EXPECT_EQ(Count("StdNand dtor\n"), 1);
    EXPECT_EQ(host.OutstandingAllocations(), 0u);
}

TEST_F(HandshakeTest, UnknownSignalsAreTracedAndDropped) {
    link.Load();
    ASSERT_NE(link.Handshake(&host), nullptr);
    link.SendRaw(LM_SIG_API, &host);  // a second handshake is unknown in the serving loop
    link.SendRaw(77, nullptr);
    ASSERT_TRUE(TraceSeen("LmAlgInit(): Received unknown signal\n"));
    // A select list whose count is zero accepts every signal.
    static const SIGSELECT any[] = {0};
    EXPECT_EQ(sim::Ose::ReceiveWithTimeout(any, 50ms), nullptr) << "no reply to an unknown signal";
    EXPECT_TRUE(link.Destroy());
    // Counted only after the destroy reply, because TraceSeen already returns at the first of the
    // two traces.
    EXPECT_EQ(Count("LmAlgInit(): Received unknown signal\n"), 2);
}

TEST_F(HandshakeTest, CreationFailureLeavesOnlyDestroyAnswered) {
    // Fill the aligned buffer so the algorithm cannot be placed.
    for (int i = 0; i < 14; ++i) LM_Phapi::AlignedBufGet(8);
    // The buffer has to be full before loading, since the module creates its algorithm at start-up
    // without waiting for a handshake.
    link.Load();
    ASSERT_TRUE(TraceSeen("LmAlgInit():  Unable to create algorithm.\n"));
    EXPECT_EQ(link.Handshake(&host, 100ms), nullptr);
    ASSERT_TRUE(TraceSeen("LmAlgInit(): Received unknown signal\n"));
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr) << "no pointer was exchanged";
    EXPECT_TRUE(link.Destroy());
    EXPECT_TRUE(link.Destroy());
    // The two destroy requests must not pop blocks of others: no algorithm was placed, so the 14
    // filler blocks remain for the loop below.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 14u);
    while (LM_Phapi::pPSCurPtrNum) LM_Phapi::AlignedBufFree(nullptr);
}

TEST(ModuleProcess, StaticProcessDescriptor) {
    EXPECT_STREQ(lm_alg_main_process.name, "lm_alg_main");
    EXPECT_EQ(lm_alg_main_process.stackSize, 4000u);
    EXPECT_EQ(lm_alg_main_process.priority, 13u);
    EXPECT_EQ(lm_alg_main_process.entry, &lm_alg_main);
}

}  // namespace
