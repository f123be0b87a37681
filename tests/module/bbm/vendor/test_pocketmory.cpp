// "Samsung PocketMory Filesystem" 0x6F: the partitions and banks, the block map, the VFL
// context page with its parity, and the settings and devices it refuses or fails.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <typeinfo>

#include "bbm/schemes/vendor/BBMgr_SAMSUNG_Pocketmory.h"
#include "byteorder.h"
#include "module/bbm/vendor/VendorFixture.h"
#include "support/VendorOracles.h"

using testsupport::ExpectHostError;

namespace skipvariant {
namespace {

constexpr u32 kId = 0x6F;
using Part = std::array<u32, 4>;  // Start, End, Length, Option

// Partition 1: 0-3; TOC 4-7 (one block); pairs 8-19 (eight blocks); partition 4: 20-39 (ten
// blocks); context candidates 40-47; VFS reserved area 48-79; partition 7 from 80 (20 blocks).
const std::array<Part, 7> kParts = {{{0, 3, 4, 0},
                                     {4, 7, 1, 0},
                                     {8, 19, 8, 0},
                                     {20, 39, 10, 0},
                                     {40, 47, 1, 0},
                                     {48, 79, 0, 0},
                                     {80, 8191, 20, 0}}};

class PocketMoryTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        host.SetFeature("Check BB Marker In DataFile", 0);
        Settings(kParts);
    }
    void Settings(const std::array<Part, 7>& parts) {
        const char* const names[4] = {"Start", "End", "Length", "Option"};
        for (u32 k = 0; k < 7; ++k)
            for (u32 f = 0; f < 4; ++f)
                host.SetFeature("PocketMory " + std::to_string(k + 1) + " " + names[f], parts[k][f]);
    }
    BBMgr_SAMSUNG_Pocketmory* Pm(const SchemePtr& s) { return dynamic_cast<BBMgr_SAMSUNG_Pocketmory*>(s.get()); }
    // The context page of a socket as the target reads it.
    std::vector<u8> Context(BadBlockMgr* s, u32 blk, u32 socket) { return Stream(PageFor(s, blk, 0, socket)); }
};

TEST_F(PocketMoryTest, IsBuiltUnderItsNameAndSelectsItsPartitions) {
    ExpectIdentity({kId, "Samsung PocketMory Filesystem", typeid(BBMgr_SAMSUNG_Pocketmory),
                    "BBMgr_SAMSUNG_Pocketmory: dtor\nBadBlockMgr: dtor\n"});
    SchemePtr s = Start(kId);
    EXPECT_EQ(s->NumBlocksProgGet(), 8192u);
    EXPECT_EQ(Pm(s)->BankCountGet(), 1u);
    // The gaps after each partition's length are left out; the context block is selected.
    for (u32 b : {0u, 3u, 4u, 8u, 15u, 20u, 29u, 40u, 80u, 99u}) EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
    // Partition 6, the VFS reserved area, takes the replacements: no image block goes there.
    for (u32 b : {5u, 7u, 16u, 19u, 30u, 39u, 41u, 47u, 48u, 79u, 100u, 8191u})
        EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, b)) << b;
}

TEST_F(PocketMoryTest, ParityFollowsItsPolynomialDefinition) {
    std::vector<u8> data(512, 0x00);
    u8 out[7];
    data[0] = 0x01;
    BBMgr_SAMSUNG_Pocketmory::enc_reg(512, data.data(), out);
    EXPECT_EQ(std::vector<u8>(out, out + 7), (std::vector<u8>{0x67, 0xEF, 0xBD, 0xBF, 0xCD, 0xE9, 0xF0}));
    std::fill(data.begin(), data.end(), 0xFF);
    BBMgr_SAMSUNG_Pocketmory::enc_reg(512, data.data(), out);
    EXPECT_EQ(std::vector<u8>(out, out + 7), (std::vector<u8>{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
    std::mt19937 rng(9);
    for (int round = 0; round < 10; ++round) {
        for (u8& b : data) b = static_cast<u8>(rng());
        BBMgr_SAMSUNG_Pocketmory::enc_reg(512, data.data(), out);
        const std::array<u8, 7> want = oracle::PocketMoryParity(data.data(), 512);
        EXPECT_EQ(std::vector<u8>(out, out + 7), std::vector<u8>(want.begin(), want.end())) << "round " << round;
        EXPECT_EQ(out[6] & 7u, 0u) << "the remainder is shifted left by three";
    }
    // enc_mult is the parity of one byte.
    u8 m[7];
    BBMgr_SAMSUNG_Pocketmory::enc_mult(0xA5, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6]);
    const u8 one = 0xA5;
    const std::array<u8, 7> want = oracle::PocketMoryParity(&one, 1);
    EXPECT_EQ(std::vector<u8>(m, m + 7), std::vector<u8>(want.begin(), want.end()));
}

TEST_F(PocketMoryTest, WithoutBadBlocksTheContextPageNamesNone) {
    SchemePtr s = Start(kId);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    for (u32 log : {0u, 4u, 8u, 20u, 40u, 48u, 80u, 8191u}) EXPECT_EQ(Translate(s.get(), log)[0], log) << log;
    const BBMgr_SAMSUNG_Pocketmory::VFLCxt* c = Pm(s)->ContextGet(0, 0);
    EXPECT_EQ(c->badCount, 0u);
    EXPECT_EQ(c->cxtIndex, 3u);
    const std::vector<u8> p = Context(s.get(), 40, 0);
    ASSERT_EQ(p.size(), 2112u);
    EXPECT_EQ(Le32Load(&p[0]), 0u) << "bank 0";
    for (u32 m = 0; m < 10; ++m) EXPECT_EQ(Le16Load(&p[4 + 2 * m]), 80u + m) << "seqBlocks from S7";
    for (u32 k = 24; k < 134; ++k) EXPECT_EQ(p[k], 0xFF) << k;
    EXPECT_EQ(Le16Load(&p[134]), 0u);
    EXPECT_EQ(Le32Load(&p[136]), 0xFFFFFFFFu);
    EXPECT_EQ(Le32Load(&p[140]), 3u) << "cxtIndex";
    for (u32 k = 144; k < 1752; ++k) EXPECT_EQ(p[k], 0x00) << "counts and badList, byte " << k;
    for (u32 k = 1752; k < 2008; ++k) EXPECT_EQ(p[k], 0xFF) << "badGroups, byte " << k;
    for (u32 k = 2008; k < 2048; ++k) EXPECT_EQ(p[k], 0x00) << k;
    EXPECT_EQ(std::vector<u8>(p.begin() + 2048, p.end()), oracle::PocketMorySpare(p.data(), 1));
    EXPECT_EQ(p[2048 + 1], 0x00);
    EXPECT_EQ(p[2048 + 8], 0x00) << "flag 1 in the scratch's byte 4";
}

TEST_F(PocketMoryTest, BadBlocksMoveThePartitionsAsTheirRulesSay) {
    SchemePtr s = Start(kId);
    // Socket 0: the TOC's first block; a block of the second pair; two blocks of partition 4 and
    // one of partition 7 (replaced by the VFS blocks 48, 49, 50 in list order); the first
    // context candidate. Socket 1: a VFS block and a partition 6 state.
    const Layout bad{{{4, 11, 22, 25, 85, 41}, {50, 23}, {}, {}}};
    EXPECT_FALSE(PowerUp(s.get(), bad));
    EXPECT_EQ(Translate(s.get(), 4)[0], 5u) << "the TOC starts at its first good block";
    // Pairs: 8-9 good, 10-11 has 11 bad: logical 10, 11 take 12, 13; 14, 15 take 14, 15.
    EXPECT_EQ(Translate(s.get(), 10)[0], 12u);
    EXPECT_EQ(Translate(s.get(), 11)[0], 13u);
    EXPECT_EQ(Translate(s.get(), 15)[0], 17u);
    EXPECT_EQ(Translate(s.get(), 22)[0], 48u);
    EXPECT_EQ(Translate(s.get(), 25)[0], 49u);
    EXPECT_EQ(Translate(s.get(), 85)[0], 50u);
    EXPECT_EQ(Translate(s.get(), 26)[0], 26u);
    const BBMgr_SAMSUNG_Pocketmory::VFLCxt* c = Pm(s)->ContextGet(0, 0);
    EXPECT_EQ(c->badCount, 4u) << "22, 25, 85 listed; candidate 41 counted";
    EXPECT_EQ(c->badList[0], 22u);
    EXPECT_EQ(c->badList[1], 25u);
    EXPECT_EQ(c->badList[2], 85u);
    EXPECT_EQ(c->badGroups[0], 0xFF ^ 0x20 ^ 0x10) << "groups 16-23 and 24-31, bit 7 first";
    EXPECT_EQ(c->badGroups[1], 0xFF ^ 0x20) << "group 80-87";
    // With a = 1 the later block of a candidate's pair writes its state: 41 bad marks
    // candidate 0; candidate 1 (block 41 in the Part's mapping) is passed over as bad too, so
    // the context goes to candidate 2's block 42.
    EXPECT_EQ(c->cxtBlkState[0], 1u);
    EXPECT_EQ(Translate(s.get(), 40)[0], 42u);
    EXPECT_EQ(c->cxtIndex, 1u);
    // Socket 1: block 50 of the reserve is marked in the partition-6 states; 23 takes block 48.
    const BBMgr_SAMSUNG_Pocketmory::VFLCxt* c1 = Pm(s)->ContextGet(1, 0);
    EXPECT_EQ(c1->badList[0], 23u);
    EXPECT_EQ(c1->badList[2], 0xFFFFu) << "block 50's state behind the list";
    EXPECT_EQ(Translate(s.get(), 23)[1], 48u);
    EXPECT_EQ(Le16Load(&Context(s.get(), 40, 1)[152]), 23u);
    // Both sockets against the layout worked out from the rules.
    for (u32 i : {0u, 1u}) {
        const oracle::PocketMoryLayout l = oracle::PocketMoryPlace(oracle::kThisDevice, kParts, bad[i]);
        EXPECT_EQ(PageFor(s.get(), 40, 0, i), l.contextPage) << "socket " << i;
        for (u32 log = 0; log < 120; ++log) {
            const auto m = l.moved.find(log);
            EXPECT_EQ(Translate(s.get(), log)[i], m == l.moved.end() ? log : m->second) << "socket " << i << " log " << log;
        }
    }
}

TEST_F(PocketMoryTest, ContextGoesToTheFirstGoodCandidate) {
    // a = 2: candidate k is block S5 + 2k. Its first candidate bad and the second good: the
    // context goes to S5 + 1, cxtIndex 0.
    std::array<Part, 7> parts = kParts;
    parts[0][3] = 0x00010000;
    Settings(parts);
    SchemePtr s = Start(kId);
    EXPECT_FALSE(PowerUp(s.get(), {{{40}, {40, 41}, {}, {}}}));
    EXPECT_EQ(Translate(s.get(), 40)[0], 41u);
    EXPECT_EQ(Pm(s)->ContextGet(0, 0)->cxtIndex, 0u);
    EXPECT_EQ(Pm(s)->ContextGet(0, 0)->badUnits, 1u) << "half the count, rounded up";
    // Socket 1: S5 + 1 is bad as well; the context never goes to a bad block: candidate 2.
    EXPECT_EQ(Translate(s.get(), 40)[1], 42u);
    EXPECT_EQ(Pm(s)->ContextGet(1, 0)->cxtIndex, 1u);
}

TEST_F(PocketMoryTest, TwoBanksRepeatThePartitions) {
    std::array<Part, 7> parts = kParts;
    parts[0][3] = 0x0F000000;
    parts[6][1] = 4095;
    Settings(parts);
    SchemePtr s = Start(kId);
    EXPECT_EQ(Pm(s)->BankCountGet(), 2u);
    EXPECT_TRUE(host.BlockSelected(BLK_FLAG_PROGRAM, 4096 + 40));
    EXPECT_FALSE(host.BlockSelected(BLK_FLAG_PROGRAM, 4096 + 30));
    // Socket 2: bank 1's TOC start, a bank-1 partition 4 block, and bank 1's first candidate.
    EXPECT_FALSE(PowerUp(s.get(), {{{}, {}, {4096 + 4, 4096 + 21, 4096 + 41}, {}}}));
    EXPECT_EQ(Translate(s.get(), 4096 + 4)[2], 4096u + 5);
    EXPECT_EQ(Translate(s.get(), 4096 + 21)[2], 4096u + 48) << "bank 1's own reserve";
    EXPECT_EQ(Translate(s.get(), 4096 + 40)[2], 4096u + 42) << "each bank its own context candidate";
    EXPECT_EQ(Translate(s.get(), 40)[2], 40u);
    EXPECT_EQ(Le32Load(&Context(s.get(), 4096 + 40, 2)[0]), 1u) << "bank 1's record";
}

TEST_F(PocketMoryTest, SocketsWithTooFewGoodBlocksFail) {
    std::array<Part, 7> twoBanks = kParts;
    twoBanks[0][3] = 0x0F000000;
    twoBanks[6][1] = 4095;
    const struct {
        const char* name;
        std::array<Part, 7> parts;
        std::vector<u32> bad;
        std::string failure;
    } cases[] = {
        {"a bank's system block", twoBanks, {4096}, "System block is bad, 4096 bad block in socket 4 \n"},
        {"the whole TOC", kParts, {4, 5, 6, 7}, "Not enough blocks in TOC on DUT4 \n"},
        {"pairs for partition 3", kParts, {8, 10, 12, 14, 16}, "Not enough good block pairs in partition 3 on DUT4 \n"},
        {"a reserve block bad", kParts, {48, 20}, "Not enough blocks in VFS reserved area on DUT4 \n"},
        {"every context candidate", kParts, {40, 41, 42, 43, 44, 45, 46, 47}, "Context block is bad on DUT4 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetSocketsInJob(0xF);
        Settings(c.parts);
        SchemePtr s = Start(kId);
        const size_t logStart = host.EventLog().size(), failures = host.Failures().size();
        EXPECT_FALSE(PowerUp(s.get(), {{c.bad, {}, {}, {}}}));
        EXPECT_EQ(LogFrom(logStart).back(), c.failure);
        ASSERT_EQ(host.Failures().size(), failures + 1);
        EXPECT_EQ(host.Failures().back().mask, 0x1);
        EXPECT_EQ(Translate(s.get(), 30)[0], 0xFFFFFFFFu);
        EXPECT_TRUE(PageFor(s.get(), 40, 0, 0).empty());
    }
    // When the last socket fails, the power-up reports that no socket is left.
    Settings(kParts);
    host.SetSocketsInJob(0x1);
    SchemePtr s = Start(kId);
    EXPECT_TRUE(PowerUp(s.get(), {{{4, 5, 6, 7}, {}, {}, {}}}));
}

TEST_F(PocketMoryTest, BlankImagePagesAreNotProgrammed) {
    SchemePtr s = Start(kId);
    EXPECT_FALSE(PowerUp(s.get(), {}));
    WindowAt(30);
    EXPECT_NE(PageGet(s.get(), 30, 0).data[0], nullptr);
    std::fill(image.begin(), image.begin() + 2112, 0xFF);
    EXPECT_EQ(PageGet(s.get(), 30, 0).data[0], nullptr);
    WindowAt(40);
    std::fill(image.begin(), image.begin() + 2112, 0xFF);
    EXPECT_NE(PageGet(s.get(), 40, 0).data[0], nullptr) << "the context page is always programmed";
}

TEST_F(PocketMoryTest, SettingsTheLayoutCannotHoldAreRefused) {
    auto with = [](u32 k, u32 f, u32 v) {
        std::array<Part, 7> p = kParts;
        p[k][f] = v;
        return p;
    };
    const struct {
        const char* name;
        std::array<Part, 7> parts;
        const char* text;
    } cases[] = {
        {"an end past the device", with(2, 1, 8193), "Partition End Address exceeds device size."},
        {"partitions that overlap", with(2, 2, 13), "PocketMory 4 Start"},
        {"more than eight candidates", with(5, 0, 49), "PocketMory 6 Start"},
        {"a reserve past the list", with(6, 0, 900), "PocketMory 7 Start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings(c.parts);
        const ProgApiError e = ExpectHostError([&] { Start(kId); });
        EXPECT_EQ(e.Code(), 553u);
        EXPECT_NE(e.Text().find(c.text), std::string::npos) << e.Text();
    }
    Settings(kParts);
    host.ClearFeature("PocketMory 3 Option");
    EXPECT_EQ(ExpectHostError([&] { Start(kId); }).Text(), "Missing parameter: PocketMory 3 Option");
    host.SetFeature("PocketMory 3 Option", 0);
    host.ClearFeature("Check BB Marker In DataFile");
    EXPECT_NE(ExpectHostError([&] { Start(kId); }).Text().find("set \"Check BB Marker In DataFile\" to 0"),
              std::string::npos);
}

}  // namespace
}  // namespace skipvariant
