// Common ground for tests that drive module classes directly: the platform layer starts as at
// load, the host is a fresh SimHost, and a test must leave the aligned object buffer empty.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ProgAPI.h"
#include "platform/LM_Phapi.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Ose.h"

namespace testsupport {

// Resets the platform layer's load-time state (the module is loaded once per process on the
// board; tests load it many times).
void ResetPlatformState();

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Registers the host the way the handshake does.
    void RegisterHost() { LM_Phapi::LMRegisterAPI(&host); }

    sim::SimHost host;
};

// Runs f and returns the host error it raised; fails the test when it raised none.
ProgApiError ExpectHostError(const std::function<void()>& f);

}  // namespace testsupport
