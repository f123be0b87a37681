// Common ground for the zone, boot-area and read-back scheme tests: a scheme built through the
// factory by its ID, and the power-up's scheme calls with a bad-block layout per socket.
#pragma once
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/BbmFixture.h"
#include "support/BlockLists.h"

namespace zonetest {

constexpr u32 kNoBlock = 0xFFFFFFFFu;
using SchemePtr = testsupport::SchemePtr<BadBlockMgr>;
// Bad blocks per socket index.
using Layout = std::array<std::vector<u32>, 4>;

using testsupport::Blocks;
using testsupport::Join;

// An image block and the physical block it must land on per socket index.
struct Translation {
    u32 log;
    std::array<u32, 4> phys;
};

// What a power-up with a bad-block layout must give.
struct Outcome {
    std::vector<Translation> expect;
    std::vector<u8> failed;          // socket masks of the failure reports, in order
    std::vector<std::string> lines;  // lines BadBlocksReadNotify posts
    bool noSocketLeft;
};

class SchemeTest : public testsupport::BbmTest {
protected:
    // The scheme registered under id, initialised as the algorithm does.
    SchemePtr Start(u32 id) {
        host.SetFeature("Bad block handling type", id);
        SchemePtr s(BadBlockMgr::Construct(&params, nullptr));
        s->Initialize();
        s->NewImageDataNotify();
        return s;
    }
    // The power-up's reports: each bad block once, in ascending order, with the mask of the
    // sockets it is bad on, then the listing.
    static void ReportLayout(BadBlockMgr* s, const Layout& bad) {
        s->NewDevicesNotify();
        std::map<u32, u16> masks;
        for (u32 i = 0; i < 4; ++i)
            for (u32 b : bad[i]) masks[b] = static_cast<u16>(masks[b] | (1u << i));
        for (const auto& m : masks) EXPECT_EQ(s->ReportBadBlock(m.second, m.first), 0);
        s->PostBadBlockInfo();
    }
    // The whole power-up; the failure lines BadBlocksReadNotify posted go to lines.
    bool PowerUp(BadBlockMgr* s, const Layout& bad, std::vector<std::string>* lines = nullptr) {
        ReportLayout(s, bad);
        const size_t mark = host.EventLog().size();
        const bool noSocketLeft = s->BadBlocksReadNotify();
        if (lines) *lines = LogSince(mark);
        return noSocketLeft;
    }
    static std::array<u32, 4> Translate(BadBlockMgr* s, u32 log) {
        std::array<u32, 4> phys = {log, log, log, log};
        s->BlockNumTranslate(log, phys.data());
        return phys;
    }
    // The socket masks of the failure reports; each must be a scheme's READ report.
    std::vector<u8> FailedMasks() const {
        std::vector<u8> out;
        for (const auto& f : host.Failures()) {
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1u);
            out.push_back(f.mask);
        }
        return out;
    }
    // Runs the power-up with `bad` and checks its lines, failure reports, result and translations.
    void CheckPowerUp(BadBlockMgr* s, const Layout& bad, const Outcome& o) {
        const size_t failuresBefore = host.Failures().size();
        std::vector<std::string> lines;
        EXPECT_EQ(PowerUp(s, bad, &lines), o.noSocketLeft);
        EXPECT_EQ(lines, o.lines);
        std::vector<u8> failed = FailedMasks();
        failed.erase(failed.begin(), failed.begin() + static_cast<long>(failuresBefore));
        EXPECT_EQ(failed, o.failed);
        for (const auto& t : o.expect) EXPECT_EQ(Translate(s, t.log), t.phys) << "image block " << t.log;
    }
    // Image blocks 0 .. count-1 on every socket that has them: each on a good block of its own,
    // one that `fits` accepts for it.
    static void CheckPlacement(BadBlockMgr* s, const Layout& bad, u32 count,
                               const std::function<bool(u32 log, u32 phys, bool logBad)>& fits) {
        std::set<u32> used[4];
        for (u32 log = 0; log < count; ++log) {
            const std::array<u32, 4> phys = Translate(s, log);
            for (u32 i = 0; i < 4; ++i) {
                if (phys[i] == kNoBlock) continue;
                const bool logBad = std::count(bad[i].begin(), bad[i].end(), log) != 0;
                EXPECT_TRUE(fits(log, phys[i], logBad)) << "image block " << log << " socket " << i << ": " << phys[i];
                EXPECT_TRUE(used[i].insert(phys[i]).second) << "image block " << log << " socket " << i;
                EXPECT_FALSE(std::count(bad[i].begin(), bad[i].end(), phys[i])) << "on a bad block " << phys[i];
            }
        }
    }
    // Event-log lines posted since line `from`.
    std::vector<std::string> LogSince(size_t from) const {
        const auto& log = host.EventLog();
        return std::vector<std::string>(log.begin() + static_cast<long>(from), log.end());
    }
};

}  // namespace zonetest
