// "Datalight FlashFX Pro 4.1", 0xD2, and "FlashFX Pro 4.1 with OMAP", 0xD4: the Pro 3.0 map
// pages with the 4.1 spare (two copies of each unit's code and the block-status byte) or the
// OMAP spare byte, their settings, and the blocks the OMAP target verifies without spare.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_Datalight_v41.h"
#include "bbm/schemes/vendor/BBMgr_Datalight_v41_OMAP.h"
#include "module/bbm/vendor/FlashFxMapFixture.h"

namespace skipvariant {
namespace {

using ffxpage::kMapPage;

const Entries kTopPair = {{8191, kMapPage}, {8190, kMapPage}};

class DatalightV41Test : public FlashFxMapTest {
protected:
    bool Logged(size_t from, const std::string& line) const {
        const std::vector<std::string> log = LogFrom(from);
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // The Pro 3.0 page of a device without bad blocks, with the 4.1 spare when ecc1 is set.
    Bytes V41Page(u32 copy, int ecc1, int ecc2, int status) {
        const ffxpage::Geometry g = PageGeometry();
        const u32 reserve = params.devBlocks * 24 / 1024;
        Entries top = {{params.devBlocks - 1, kMapPage}, {params.devBlocks - 2, kMapPage}};
        Bytes p = ffxpage::Stream(g, ffxpage::Pro30Header(params.devBlocks, reserve, g.mainBytes * params.pagesPerBlock),
                                  copy, top);
        if (ecc1 >= 0) ffxpage::V41Spare(p, g, static_cast<u32>(ecc1), static_cast<u32>(ecc2), static_cast<u32>(status));
        return ffxpage::ToBus(p, g.wide);
    }
};

TEST_F(DatalightV41Test, BothFormsAreBuiltOnTheProThreeEngine) {
    ExpectIdentity({kV41, "Datalight FlashFX Pro 4.1", typeid(BBMgrDatalight_v41),
                    "BBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n"});
    ExpectIdentity({kOmap, "FlashFX Pro 4.1 with OMAP", typeid(BBMgrDatalight_v41_OMAP),
                    "BBMgrDatalight_v41_OMAP Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n"});
    for (u32 id : {kV41, kOmap}) {
        SchemePtr s = Start(id);
        EXPECT_EQ(Core(s)->ReserveGet(), 192u);
        EXPECT_EQ(s->NumBlocksProgGet(), 8002u);
        EXPECT_TRUE(s->HasSpecialBBmark());
    }
}

struct V41Case {
    const char* name;
    Geometry g;
    std::map<std::string, u32> features;
    int ecc1, ecc2, status;  // the spare the page gets; ecc1 < 0: Pro 3.0's
    u32 ecc1Line, ecc2Line;
    int statusLine;  // < 0: no status line
};
void PrintTo(const V41Case& c, std::ostream* os) { *os << c.name; }

const V41Case kV41Cases[] = {
    {"Defaults", kThisDevice, {}, 12, 8, 7, 12, 8, 7},
    {"DefaultsEightBit", kLargePage8, {}, 12, 8, 7, 12, 8, 7},
    {"FourUnits", kThisDevice, {{"ECC1 store from", 8}, {"ECC2 store from", 32}}, 8, 32, 31, 8, 32, 31},
    {"FirstCopyPastTheSpareIsPassedOver", kThisDevice, {{"ECC1 store from", 62}}, 12, 8, 7, 12, 8, 7},
    {"CopiesFarApartCodeOnlyTheMainArea", kThisDevice, {{"ECC1 store from", 0}, {"ECC2 store from", 61}}, 0, 61, 60, 0, 61, 60},
    {"StatusPastTheSpare", kThisDevice, {{"Block Status Position", 64}}, 12, 8, 64, 12, 8, -1},
    {"SecondCopyAtZero", kThisDevice, {{"ECC2 store from", 0}}, 12, 0, 0xFFFF, 12, 0, -1},
    {"HardwareEcc", kThisDevice, {{"Hardware ECC", 1}}, -1, 0, 0, 12, 8, 7},
    {"NoHeaderEcc", kThisDevice, {{"FlashFX: Header ECC", 0}}, -1, 0, 0, 12, 8, 7},
    {"HeaderEccKeptByOtherValues", kThisDevice, {{"FlashFX: Header ECC", 2}, {"Hardware ECC", 2}}, 12, 8, 7, 12, 8, 7},
};

class DatalightV41SpareTest : public DatalightV41Test, public ::testing::WithParamInterface<V41Case> {};

TEST_P(DatalightV41SpareTest, MapPagesCarryTheSpareTheSettingsAskFor) {
    const V41Case& c = GetParam();
    Use(c.g);
    for (const auto& f : c.features) host.SetFeature(f.first, f.second);
    const size_t logStart = host.EventLog().size();
    SchemePtr s = Start(kV41);
    char line[128];
    std::snprintf(line, sizeof line, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.\n",
                  c.ecc1Line, c.ecc2Line);
    EXPECT_TRUE(Logged(logStart, line)) << line;
    std::snprintf(line, sizeof line, "Block Status is stored at #%dth byte of spare area, 0 based. will be updated\n",
                  c.statusLine);
    EXPECT_EQ(Logged(logStart, line), c.statusLine >= 0);
    const std::vector<std::string> log = LogFrom(logStart);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Block Status", 0) == 0; }),
              c.statusLine >= 0 ? 1 : 0);

    EXPECT_FALSE(PowerUp(s.get(), {}));
    ExpectMapPages(s, 0xF, [&](u32, u32 copy) { return V41Page(copy, c.ecc1, c.ecc2, c.status); });
    // The page is the same however often it is asked for.
    EXPECT_EQ(MapPage(s, 1, 3), MapPage(s, 1, 3));
}

INSTANTIATE_TEST_SUITE_P(Settings, DatalightV41SpareTest, ::testing::ValuesIn(kV41Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatalightV41Test, DefaultsPutUnitZeroCodeAtEightAndTwelve) {
    SchemePtr s = Start(kV41);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    const Bytes stream = ffxpage::ToBus(MapPage(s, 0, 0), true);
    u8 code[3];
    DclEccBytes(DclEccGenerate(stream.data(), 512), code);
    const u8* spare = stream.data() + 2048;
    for (u32 k = 0; k < 64; ++k) {
        u8 want = 0xFF;
        if (k == 7) want = 0x0F;
        if (k >= 8 && k <= 10) want = code[k - 8];
        if (k >= 12 && k <= 14) want = code[k - 12];
        EXPECT_EQ(spare[k], want) << "spare byte " << k;
    }
}

TEST_F(DatalightV41Test, OmapClearsSpareByteThreeOfBothCopies) {
    const size_t logStart = host.EventLog().size();
    SchemePtr s = Start(kOmap);
    EXPECT_TRUE(Logged(logStart, "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {8191}, {}, {}}}));
    ExpectMapPages(s, 0xF, [&](u32 i, u32 copy) {
        Entries e = kTopPair;
        if (i == 1) e = {{8191, ffxpage::kBad}, {8190, kMapPage}, {8189, kMapPage}};
        return Pro30Page(192, copy, e, [](Bytes& p, const ffxpage::Geometry& g) { p[g.mainBytes + 3] = 0x00; });
    });
    // On the 16-bit bus stream byte 3 is the high half of spare word 1.
    const Bytes bus = MapPage(s, 0, 0);
    EXPECT_EQ(bus[2048 + 2], 0x00);
    EXPECT_EQ(bus[2048 + 3], 0xFF);
}

TEST_F(DatalightV41Test, OmapEccPositionIsBoundByTheUnitsCodes) {
    const struct {
        u32 value;
        std::vector<std::string> lines;
    } cases[] = {
        {51, {"OMAP ECC result store from #51 byte of spare area, 0 based.\n"}},
        {52,
         {"WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n",
          "OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
    };
    for (const auto& c : cases) {
        host.SetFeature("ECC store from", c.value);
        const size_t logStart = host.EventLog().size();
        SchemePtr s = Start(kOmap);
        std::vector<std::string> log = LogFrom(logStart);
        log.erase(log.begin(), log.end() - static_cast<long>(c.lines.size()));
        EXPECT_EQ(log, c.lines) << c.value;
    }
}

TEST_F(DatalightV41Test, OmapBlocksFromTheCountOnUseOnChipEcc) {
    const struct {
        const char* name;
        std::map<std::string, u32> features;
        std::vector<std::pair<int, u8>> blocks;
    } cases[] = {
        {"default", {}, {{0, 0}, {3, 0}, {4, 0x0F}, {8001, 0x0F}}},
        {"count 0", {{"OMAP ECC Block Cnt", 0}}, {{0, 0x0F}, {1, 0x0F}}},
        {"count 10", {{"OMAP ECC Block Cnt", 10}}, {{9, 0}, {10, 0x0F}}},
    };
    for (const auto& c : cases) {
        host.ClearFeature("OMAP ECC Block Cnt");
        for (const auto& f : c.features) host.SetFeature(f.first, f.second);
        SchemePtr s = Start(kOmap);
        for (const auto& b : c.blocks) EXPECT_EQ(s->QueryExpOnChipECCState(b.first), b.second) << c.name << " block " << b.first;
    }
    // The 4.1 scheme leaves the spare in verify everywhere.
    SchemePtr v41 = Start(kV41);
    EXPECT_EQ(v41->QueryExpOnChipECCState(100), 0);
}

}  // namespace
}  // namespace skipvariant
