/*
 * Checks the 3-byte code of XsrEcc::GetECC over 512-byte sectors, first with fixed vectors and
 * then against a reference that places the even and odd parity of each of the 12 bit-address bits
 * by the kCells table. The tests run it for word sizes 1 and 2.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bbm/codes/XsrEcc.h"
#include "module/bbm/codes/test_hamming_reference.h"

namespace {

// The cells of the code, bit 7-6 first, each naming the address bit x whose q(x) it holds.
const int kCells[3][4] = {{8, 7, 6, 5}, {0, 11, 10, 9}, {4, 3, 2, 1}};

std::vector<u8> RefGetEcc(const u8* d, u32 wordSize) {
    const int shift = wordSize == 2 ? 1 : 0;
    const hamming_ref::AddressParities p = hamming_ref::ByteAddressParities(d, 512, 12);
    std::array<hamming_ref::BitSource, 24> layout{};
    for (int byte = 0; byte < 3; ++byte) {
        for (int cell = 0; cell < 4; ++cell) {
            // Word mode moves each cell one address bit up, and the modulo wraps 11 to 0, so the
            // 12 address bits still fill the 24 places once each.
            const int q = (kCells[byte][cell] + shift) % 12;
            const int low = 8 * byte + 6 - 2 * cell;  // P0 below P1
            layout[low] = hamming_ref::Even(q);
            layout[low + 1] = hamming_ref::Odd(q);
        }
    }
    return hamming_ref::CodeBytes(p, layout, true);
}

std::vector<u8> GetEcc(const std::vector<u8>& d, u32 wordSize) {
    std::vector<u8> e(3);
    XsrEcc::GetECC(d.data(), e.data(), wordSize);
    return e;
}

TEST(XsrEcc, GetEccGivesTheKnownVectorsOnBothBusWidths) {
    using V = std::vector<u8>;
    V bit0(512, 0x00);
    bit0[0] = 0x01;
    for (u32 wordSize : {1u, 2u}) {
        EXPECT_EQ(GetEcc(V(512, 0x00), wordSize), (V{0xFF, 0xFF, 0xFF})) << wordSize;
        EXPECT_EQ(GetEcc(V(512, 0xFF), wordSize), (V{0xFF, 0xFF, 0xFF})) << wordSize;
        // Address 0 counts in each even parity and no odd one: 0x55 per byte before inversion,
        // 0xAA after. Shifting the cells changes nothing here.
        EXPECT_EQ(GetEcc(bit0, wordSize), (V{0xAA, 0xAA, 0xAA})) << wordSize;
    }
    V abc(512, 0xFF);
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    EXPECT_EQ(GetEcc(abc, 1), (V{0xFF, 0x3F, 0xCC}));
    EXPECT_NE(GetEcc(abc, 2), GetEcc(abc, 1));
}

TEST(XsrEcc, GetEccMatchesTheBitAddressDefinition) {
    for (const auto& d : hamming_ref::SampleBlocks(512, 7105)) {
        for (u32 wordSize : {1u, 2u}) EXPECT_EQ(GetEcc(d, wordSize), RefGetEcc(d.data(), wordSize)) << wordSize;
    }
}

}  // namespace
