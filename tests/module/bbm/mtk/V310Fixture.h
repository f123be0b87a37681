// Common ground of the MTK PJN V310 scheme tests: the scheme built on a host that holds an IM
// file, driven through the power-up the algorithm does, and the pages it hands out compared
// with what the target expects: the image page in 528-byte sectors, rebuilt pages with their
// words patched in the target's stream and a BCH code in every sector.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/mtk/BBMgr_MTK_PJN_V310.h"
#include "module/bbm/mtk/MtkFixture.h"
#include "support/ImFileBuilder.h"

namespace v310test {

using mtktest::Handed;
using mtktest::PerSocket;
using testsupport::ImGeometry;
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kSchemeId = 0xE8;

class V310Test : public mtktest::SchemeTest<BBMgr_MTK_PJN_V310> {
protected:
    using Scheme = BBMgr_MTK_PJN_V310;

    void SetUp() override {
        SchemeTest::SetUp();
        host.SetFeature("Check BB Marker In DataFile", 0);
    }

    // Where stream byte j lies in a page buffer.
    u32 StreamIndex(u32 j) const { return geo.wordSize == 2 ? j ^ 1 : j; }
};

}  // namespace v310test
