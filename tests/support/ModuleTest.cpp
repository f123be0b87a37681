/*
 * Puts the platform layer's shared state back before and after a test, and hands an expected host
 * error to the caller.
 */
#include "support/ModuleTest.h"

namespace testsupport {

void ResetPlatformState() {
    LM_Phapi::m_initialized = false;
    LM_Phapi::m_flashapi_p = nullptr;
    LM_Phapi::pPSCurPtrNum = 0;
    theLM_Phapi.m_BoardType = 0;
    theLM_Phapi.m_WaitStates = 8;
    theLM_Phapi.m_bDebugToEvtLog = false;
}

void ModuleTest::SetUp() {
    ResetPlatformState();
    sim::DebugChannel::Clear();
}

void ModuleTest::TearDown() {
    // Must come before the reset, which zeroes this count.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u) << "aligned object buffer not empty";
    ResetPlatformState();
}

ProgApiError ExpectHostError(const std::function<void()>& f) {
    try {
        f();
    } catch (const ProgApiError& e) {
        return e;
    }
    ADD_FAILURE() << "no host error was raised";
    // ADD_FAILURE does not stop the test, so the caller still gets this blank error.
    return ProgApiError(0, 0, "", nullptr);
}

}  // namespace testsupport
