/*
 * Tests the allocator over the static buffer PsHeapBuff, which works as a stack: blocks lie one
 * after another in multiples of 8 bytes, at most 14 are held, and a release drops the newest. A
 * refused request throws through the registered host, or is traced and returns null when there is
 * no host. The block count is static, so the tests bring it back to zero before they end.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "support/ModuleTest.h"

using testsupport::ExpectHostError;

namespace {

class AlignedBufTest : public testsupport::ModuleTest {
protected:
    static std::uintptr_t Start() { return reinterpret_cast<std::uintptr_t>(LM_Phapi::PsHeapBuff); }
    // Offsets from the buffer's start keep the expected values independent of where the buffer is
    // placed.
    static std::uintptr_t At(void* p) { return reinterpret_cast<std::uintptr_t>(p) - Start(); }
    void FreeAll() {
        while (LM_Phapi::pPSCurPtrNum) LM_Phapi::AlignedBufFree(nullptr);
    }
};

TEST_F(AlignedBufTest, BlocksAreRoundedToThePointerAlignment) {
    static_assert(kAlignedBufBytes == 28672, "capacity scaled for 8-byte pointers");
    EXPECT_EQ(Start() % alignof(std::max_align_t), 0u);
    // (requested size, offset of the block after it)
    const std::pair<u32, u32> cases[] = {{0, 8}, {1, 8}, {5, 8}, {8, 8}, {9, 16}};
    for (const auto& c : cases) {
        void* a = LM_Phapi::AlignedBufGet(c.first);
        void* b = LM_Phapi::AlignedBufGet(1);
        EXPECT_EQ(At(a), 0u);
        // A request for 0 bytes still takes a slot of 8, so the next block gets an address of its
        // own; 9 bytes take 16.
        EXPECT_EQ(At(b), c.second) << c.first;
        FreeAll();
    }
}

TEST_F(AlignedBufTest, FourteenBlocksFitAndTheFifteenthIsRefused) {
    RegisterHost();
    for (int i = 0; i < 14; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr);
    // The entry after the last block holds the next free address, here 14 * 8 = 112 bytes into the
    // buffer.
    EXPECT_EQ(LM_Phapi::pPsElements[14] - Start(), 14u * 8u);
    const ProgApiError e = ExpectHostError([] { LM_Phapi::AlignedBufGet(8); });
    EXPECT_EQ(e.Code(), ERR_ALIGNED_BUF);
    EXPECT_EQ(e.Line(), 128);
    EXPECT_EQ(e.File(), "..\\LM_Phapi");
    EXPECT_EQ(e.Text(), "too many elements allocated");
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 14u);
    FreeAll();
}

TEST_F(AlignedBufTest, ABlockMustFitTheBuffer) {
    RegisterHost();
    ASSERT_NE(LM_Phapi::AlignedBufGet(kAlignedBufBytes - 64), nullptr);
    // 64 bytes are left and 65 does not fit. The message names the size asked for, not the rounded
    // one.
    const ProgApiError e = ExpectHostError([] { LM_Phapi::AlignedBufGet(65); });
    EXPECT_EQ(e.Line(), 145);
    EXPECT_EQ(e.Text(), "unable to alloc 65 bytes");
    void* last = LM_Phapi::AlignedBufGet(64);  // ends exactly at the buffer's end
    // The refused request moved nothing, so the last 64 bytes are still free, at offset 28672 - 64
    // = 28608.
    EXPECT_EQ(At(last), kAlignedBufBytes - 64u);
    FreeAll();
    // A request too large for 32-bit arithmetic does not wrap round into the buffer.
    ExpectHostError([] { LM_Phapi::AlignedBufGet(0xFFFFFFF0u); });
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
}

TEST_F(AlignedBufTest, WithoutAHostAReportIsTracedAndNoBlockHandedOut) {
    for (int i = 0; i < 14; ++i) LM_Phapi::AlignedBufGet(4);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), nullptr);
    EXPECT_TRUE(sim::DebugChannel::Contains("Error at ..\\LM_Phapi line 128: too many elements allocated\n"));
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 14u);
    FreeAll();
    // With the stack empty again, this is refused for its size alone and not for the number of
    // blocks.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(kAlignedBufBytes + 1), nullptr);
}

TEST_F(AlignedBufTest, ReleasesDropTheMostRecentBlocks) {
    void* first = LM_Phapi::AlignedBufGet(100);
    LM_Phapi::AlignedBufGet(100);
    void* third = LM_Phapi::AlignedBufGet(100);
    // 100 is rounded up to 104, so the third block starts at 2 * 104 = 208.
    EXPECT_EQ(At(third), 208u);
    for (int i = 0; i < 3; ++i) LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), first);
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr);  // one too many: the stack stays empty
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), first);
    FreeAll();
}

// Its constructor reports to the host, which throws, so construction fails after the block has
// been taken.
struct Throwing {
    explicit Throwing(FlashProgAPI* api) { api->ErrorThrow(ERR_ALGO_INTERNAL, 1, "test", "no"); }
};

TEST_F(AlignedBufTest, AFailedConstructionGivesItsBlockBack) {
    RegisterHost();
    ExpectHostError([&] { AlignedBufConstruct<Throwing>(static_cast<FlashProgAPI*>(&host)); });
    // Without the release, every failed construction would use up one of the 14 entries.
    EXPECT_EQ(LM_Phapi::pPSCurPtrNum, 0u);
}

}  // namespace
