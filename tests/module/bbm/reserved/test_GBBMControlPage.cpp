/*
 * Pins byte for byte the control data that the gbbm writers build: header, bad-block map,
 * partition table, the spare groups of small and large pages, and a large page put together from
 * several sources. Buffers start with a known fill, so the comparisons show both what a writer put
 * down and what it had to leave to the caller. Multi-byte numbers are expected low byte first. The
 * spare tests also fix where the sector codes land, and the page assembly then combines main data,
 * spare group and code in one result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bbm/codes/SharedEcc.h"
#include "bbm/codes/XsrEcc.h"
#include "bbm/schemes/reserved/GBBMControlPage.h"
#include "tests/module/bbm/reserved/GbbmFixture.h"

using gbbmtest::Bytes;
using gbbmtest::Cat;
using gbbmtest::Erased;
using gbbmtest::Slice;

namespace {

// The block number 0x12345 needs more than 16 bits. The expected header is built from 0x2345, so
// the upper part is dropped without an error. The header takes 20 bytes, and the other 44 of the
// 64 must still be 0xFF.
TEST(GbbmControlPage, HeaderKeepsTheLowHalfOfTheBlockAndLeavesTheRestOfThePage) {
    Bytes page(64, 0xFF);
    gbbm::HeaderPageWrite(page.data(), "ULOCKPCH", 0x12345);
    EXPECT_EQ(Slice(page, 0, 20), gbbmtest::Header("ULOCKPCH", 0x2345));
    EXPECT_TRUE(Erased(page, 20, 44));
}

// Entry i lies in sector i / 127 at byte 4 + 4 * (i % 127), since a 4-byte head and 127 entries of
// 4 bytes fill 512 bytes exactly. An entry is the bad block in 16 bits, then its replacement less
// R in 16 bits. The lower bound of the block range belongs to the map and the upper one does not:
// 1010 to 1289 gives the 280 returned.
TEST(GbbmControlPage, MapEntriesFillSectorsOf127BehindTheirHeads) {
    // 300 listed blocks: 1000..1299, the i-th replaced by 5000 + 2i; R = 4000.
    std::vector<BadBlockMgr::BadBlkTable> list;
    for (u32 j = 0; j < 300; ++j) list.push_back({1000 + j, 5000 + 2 * j});
    Bytes page(2112, 0xFF);
    // Only blocks 1010..1289 belong to this map: 280 entries.
    EXPECT_EQ(gbbm::MapPageWrite(page.data(), 2048, 4, list.data(), 300, 1010, 1290, 4000), 280u);
    // The four heads stand also where a sector holds no entry.
    for (u32 c = 0; c < 4; ++c) EXPECT_EQ(Slice(page, 512 * c, 4), (Bytes{0xFE, 0xFC, 0x01, 0x00})) << c;
    // Entry 0 at byte 4; entry 127 (the 128th) at byte 516, behind sector 1's head; entry 254 in
    // sector 2.
    EXPECT_EQ(Slice(page, 4, 4), (Bytes{0xF2, 0x03, 0xFC, 0x03}));              // 1010, 5020 - 4000
    // Block 1136 is 0x0470. Its replacement is 5000 + 2 * 136 = 5272, and 5272 - 4000 = 1272 =
    // 0x04F8. This is the last entry that fits sector 0, as it ends at byte 511.
    EXPECT_EQ(Slice(page, 512 - 4, 4), (Bytes{0x70, 0x04, 0xF8, 0x04}));        // entry 126: 1136
    EXPECT_EQ(Slice(page, 516, 4), (Bytes{0x71, 0x04, 0xFA, 0x04}));            // entry 127: 1137
    EXPECT_EQ(Slice(page, 1028, 4), (Bytes{0xF0, 0x04, 0xF8, 0x05}));           // entry 254: 1264
    // 279 = 2 * 127 + 25, hence 25 entries past byte 1028. The first nine list elements and the
    // head of the range are skipped without leaving gaps, so the index counts accepted blocks and
    // not list positions.
    EXPECT_EQ(Slice(page, 1028 + 4 * 25, 4), (Bytes{0x09, 0x05, 0x2A, 0x06}));  // entry 279: 1289
    // Sector 2 holds 26 entries and stays erased up to its end at 1536. The next check starts at
    // 1540 because sector 3 has its head at 1536 although it has no entry.
    EXPECT_TRUE(Erased(page, 1028 + 4 * 26, 1536 - (1028 + 4 * 26)));
    EXPECT_TRUE(Erased(page, 1540, 2112 - 1540));
}

// The sector count passed is 4 in both calls, but the main size limits it: 512 bytes take one
// sector and 1024 take two. Without that limit, heads and entries would run into the spare or past
// the buffer.
TEST(GbbmControlPage, MapOnASmallPageGetsOnlyTheSectorsItsMainAreaHolds) {
    std::vector<BadBlockMgr::BadBlkTable> list;
    for (u32 j = 0; j < 200; ++j) list.push_back({10 + j, 900 + j});
    // 512 main bytes and 16 spare bytes: one head, 127 entries, the spare untouched.
    Bytes page(528, 0xFF);
    // The result is 200 although one sector has room for 127 entries. It counts the blocks that
    // belong to the map, so a caller can't read it as the number of entries stored.
    EXPECT_EQ(gbbm::MapPageWrite(page.data(), 512, 4, list.data(), 200, 0, 1000, 800), 200u);
    EXPECT_EQ(Slice(page, 508, 4), (Bytes{0x88, 0x00, 0xE2, 0x00}));  // entry 126: 136, 1026 - 800
    EXPECT_TRUE(Erased(page, 512, 16));
    // 1024 main bytes: two heads, the second sector's entries from byte 516.
    Bytes two(1056, 0xFF);
    gbbm::MapPageWrite(two.data(), 1024, 4, list.data(), 200, 0, 1000, 800);
    // Entry 127 opens the second sector: block 137 is 0x89, and 1027 - 800 = 227 = 0xE3.
    EXPECT_EQ(Slice(two, 512, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x89, 0x00, 0xE3, 0x00}));
    EXPECT_TRUE(Erased(two, 1024, 32));
}

// Eight bytes of text are followed by a 32-bit version and a 32-bit record count, then by 16 bytes
// for each record, four 32-bit numbers. Two records therefore end at byte 16 + 2 * 16 = 48. The
// value 0x40000 is there to show the byte order: 0, 0, 4, 0.
TEST(GbbmControlPage, PartitionPageHoldsVersionCountAndRecords) {
    Bytes page(528, 0xFF);
    const gbbm::PARTITION_RECORD r[2] = {{1, 0x10, 0x20, 0x30}, {2, 0x11, 0x40000, 0xFFFFFFFF}};
    gbbm::PartitionPageWrite(page.data(), gbbm::kV22PartitionVersion, r, 2);
    const Bytes head = Cat(gbbmtest::Text("XSRPARTI"), {0x00, 0x10, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00});
    EXPECT_EQ(Slice(page, 0, 16), head);
    EXPECT_EQ(Slice(page, 16, 32), (Bytes{1, 0, 0, 0, 0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x30, 0,    0,    0,
                                          2, 0, 0, 0, 0x11, 0, 0, 0, 0,    0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(Erased(page, 48, 528 - 48));
    // A count of zero is accepted even with a record pointer given. The page is reused from the
    // first call, so the comparison is limited to the version and count fields.
    gbbm::PartitionPageWrite(page.data(), gbbm::kXsrPartitionVersion, r, 0);
    EXPECT_EQ(Slice(page, 8, 8), (Bytes{0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0}));
}

// With the address, its three bytes come first and push the mark and the code back by three: the
// code starts at byte 6, and without the address at byte 3. The rest is filled with 0xFF.
TEST(GbbmControlPage, SmallPageSpareCarriesTheAddressOrNotAndTheCode) {
    Bytes main(512, 0xFF);
    main[0] = 0x01;  // EccGen3 (not inverted) of this sector: 55 55 55
    // The fill differs from all expected bytes, so a spare byte that the writer missed would show.
    Bytes spare(16, 0xAB);
    gbbm::SmallSpareWrite(main.data(), spare.data(), true, 0x123456);
    EXPECT_EQ(spare,
              (Bytes{0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0x55, 0x55, 0x55, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    gbbm::SmallSpareWrite(main.data(), spare.data(), false, 0);
    EXPECT_EQ(spare,
              (Bytes{0xFE, 0xFF, 0xFF, 0x55, 0x55, 0x55, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The all-zero and the all-0xFF sector share one code, so an erased sector can't be told from a
// zeroed one by it. A single set bit in byte 0 changes it to AA AA AA A0.
TEST(GbbmControlPage, PiaSectorCodeGivesTheKnownVectors) {
    Bytes code(4);
    const struct {
        Bytes data;
        Bytes code;
    } cases[] = {
        {Bytes(512, 0x00), {0xFF, 0xFF, 0xFF, 0xF0}},
        {Bytes(512, 0xFF), {0xFF, 0xFF, 0xFF, 0xF0}},
        {Cat({0x01}, Bytes(511, 0x00)), {0xAA, 0xAA, 0xAA, 0xA0}},
        {Cat({'a', 'b', 'c'}, Bytes(509, 0xFF)), {0xFC, 0xFF, 0xC3, 0xF0}},
    };
    for (const auto& c : cases) {
        gbbm::PiaGetECC(c.data.data(), code.data());
        EXPECT_EQ(code, c.code);
    }
}

// The buffer is reused through the forms on purpose. Byte 11 holds 0xF0 after the PIA form and
// must be 0xFF after the XSR form, whose code has three bytes and not four, so a call has to
// refill what an earlier one left.
TEST(GbbmControlPage, LargeSpareMarksByteFiveAndCarriesItsFormsCode) {
    Bytes main = Cat({'a', 'b', 'c'}, Bytes(509, 0xFF));
    Bytes spare(64, 0x00);
    gbbm::LargeSpareWrite(main.data(), spare.data(), gbbm::LARGE_SPARE_PLAIN, 2);
    EXPECT_EQ(Slice(spare, 0, 16),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(spare, 16, 4), (Bytes{0, 0, 0, 0}));  // beyond the first group: the caller's
    gbbm::LargeSpareWrite(main.data(), spare.data(), gbbm::LARGE_SPARE_PIA, 2);
    EXPECT_EQ(Slice(spare, 8, 8), (Bytes{0xFC, 0xFF, 0xC3, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (u32 wordSize : {1u, 2u}) {
        Bytes xsr(3);
        // The expected code comes from XsrEcc itself. What is tested here is its place in the
        // group and that the word size reaches the calculation.
        XsrEcc::GetECC(main.data(), xsr.data(), wordSize);
        gbbm::LargeSpareWrite(main.data(), spare.data(), gbbm::LARGE_SPARE_XSR, wordSize);
        EXPECT_EQ(Slice(spare, 8, 4), Cat(xsr, {0xFF})) << wordSize;
    }
}

// The first source serves sectors 0 and 1 with their spare groups, the second one sectors 2 and 3.
// The base is a byte ramp, so bytes kept from it differ from an erased fill.
TEST(GbbmControlPage, LargePageTakesEachHalfFromItsSourceOverTheBase) {
    Bytes base(2112);
    for (size_t k = 0; k < base.size(); ++k) base[k] = static_cast<u8>(k);
    Bytes ctl(2112, 0xFF);
    ctl[0] = 0x01;
    ctl[2048] = 0x11;  // first spare group of the control page
    ctl[2064] = 0x22;  // its second group: never taken
    Bytes page(2112);
    const gbbm::SECTOR_SOURCE withCode = gbbm::SectorFromPage(ctl.data(), 2048, true);
    // Four data bytes and no code: the sectors built from this source are 0xFF behind byte 3, not
    // the base's bytes.
    const gbbm::SECTOR_SOURCE head{ctl.data(), ctl.data() + 2048, 4, false};
    gbbm::LargePageAssemble(page.data(), base.data(), &withCode, &head);
    Bytes group = Cat({0x11}, Bytes(15, 0xFF));
    EccGen3(ctl.data(), true);
    // EccGen3 leaves its result in the shared ecc_gen, so it is copied before another call can
    // overwrite it.
    std::copy(ecc_gen, ecc_gen + 3, group.begin() + 8);
    for (u32 c = 0; c < 2; ++c) {
        EXPECT_EQ(Slice(page, 512 * c, 512), Slice(ctl, 0, 512)) << c;
        EXPECT_EQ(Slice(page, 2048 + 16 * c, 16), group) << c;
    }
    for (u32 c = 2; c < 4; ++c) {
        EXPECT_EQ(Slice(page, 512 * c, 4), Slice(ctl, 0, 4)) << c;
        EXPECT_TRUE(Erased(page, 512 * c + 4, 508)) << c;
        EXPECT_EQ(Slice(page, 2048 + 16 * c, 16), Cat({0x11}, Bytes(15, 0xFF))) << c;
    }
    // A half without a source keeps the base; an erased source gives 0xFF and an erased group.
    gbbm::LargePageAssemble(page.data(), base.data(), &gbbm::kSectorErased, nullptr);
    EXPECT_TRUE(Erased(page, 0, 1024));
    EXPECT_TRUE(Erased(page, 2048, 32));
    // The page still holds the second half of the first assembly. It equals the base here because
    // a null source makes the call copy the base anew.
    EXPECT_EQ(Slice(page, 1024, 1024), Slice(base, 1024, 1024));
    EXPECT_EQ(Slice(page, 2080, 32), Slice(base, 2080, 32));
}

}  // namespace
