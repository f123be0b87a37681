/*
 * Checks the shared NAND ECC routines against fixed vectors and against slow references that
 * derive each parity bit by bit. Bit and ParityOf feed both SectorParitiesOf, for the 3-byte
 * codes, and RefYaffsColumn, for the YAFFS code; RefStreamSplit supplies the two 256-byte streams
 * expected of the split variant. EccGen3 and make_ecc_512 leave their result in the global
 * ecc_gen, so a test must copy it out through EccGenNow before the next call replaces it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "bbm/codes/SharedEcc.h"
#include "module/bbm/codes/test_hamming_reference.h"

namespace {

using Bytes3 = std::array<u8, 3>;

// Yields exactly 0 or 1, so callers can use it as an array offset; k must stay below 32.
int Bit(u32 v, unsigned k) { return static_cast<int>((v >> k) & 1u); }

int ParityOf(u32 v) {
    int p = 0;
    for (unsigned k = 0; k < 8; ++k) p ^= Bit(v, k);
    return p;
}

// The line and column parities exactly as defined: LP(2n)/LP(2n+1) over the byte parities of
// the bytes whose index has bit n clear/set, CP0..CP5 from the listed bits of the XOR of all
// bytes.
struct SectorParities {
    int lp[18] = {};
    int cp[6] = {};
};

SectorParities SectorParitiesOf(const u8* d) {
    SectorParities s;
    u32 x = 0;
    for (u32 a = 0; a < 512; ++a) {
        x ^= d[a];
        // For index bit n the byte's parity goes to one entry of the pair, the even-numbered one
        // when the bit is clear. An odd-parity byte at index 0 thus flips LP0, LP2 up to LP16, and
        // one at 511 flips LP1 up to LP17.
        for (unsigned n = 0; n < 9; ++n) s.lp[2 * n + Bit(a, n)] ^= ParityOf(d[a]);
    }
    s.cp[0] = Bit(x, 0) ^ Bit(x, 2) ^ Bit(x, 4) ^ Bit(x, 6);
    s.cp[1] = Bit(x, 1) ^ Bit(x, 3) ^ Bit(x, 5) ^ Bit(x, 7);
    s.cp[2] = Bit(x, 0) ^ Bit(x, 1) ^ Bit(x, 4) ^ Bit(x, 5);
    s.cp[3] = Bit(x, 2) ^ Bit(x, 3) ^ Bit(x, 6) ^ Bit(x, 7);
    s.cp[4] = Bit(x, 0) ^ Bit(x, 1) ^ Bit(x, 2) ^ Bit(x, 3);
    s.cp[5] = Bit(x, 4) ^ Bit(x, 5) ^ Bit(x, 6) ^ Bit(x, 7);
    return s;
}

Bytes3 RefEccGen3(const u8* d, bool invert) {
    const SectorParities s = SectorParitiesOf(d);
    Bytes3 out{};
    for (unsigned k = 0; k < 8; ++k) {
        out[0] |= static_cast<u8>(s.lp[k] << k);
        out[1] |= static_cast<u8>(s.lp[8 + k] << k);
    }
    // This plain assignment has to come before the loop that ORs the column parities in from bit 2
    // up. For d[0] = 01, LP16, CP0, CP2 and CP4 are set, giving 0x55.
    out[2] = static_cast<u8>(s.lp[16] | s.lp[17] << 1);
    for (unsigned k = 0; k < 6; ++k) out[2] |= static_cast<u8>(s.cp[k] << (2 + k));
    if (invert)
        for (u8& b : out) b = static_cast<u8>(~b);
    return out;
}

Bytes3 RefMakeEcc512(const u8* d) {
    const SectorParities s = SectorParitiesOf(d);
    Bytes3 out = RefEccGen3(d, false);
    // bit 7 first: LP07 LP06 LP05 LP04 LP02 LP03 LP00 LP01
    const int order[8] = {1, 0, 3, 2, 4, 5, 6, 7};  // parity in bit k
    // Cleared first because the loop ORs into it; bytes 1 and 2 stay as RefEccGen3 packed them.
    // With LP0, LP2, LP4 and LP6 set, the first two land in bits 1 and 3 and the others keep bits
    // 4 and 6, so 0x55 becomes 0x5A.
    out[0] = 0;
    for (unsigned k = 0; k < 8; ++k) out[0] |= static_cast<u8>(s.lp[order[k]] << k);
    return out;
}

Bytes3 EccGenNow() { return {ecc_gen[0], ecc_gen[1], ecc_gen[2]}; }

// Indices in set must be below 512, as nothing checks them; a repeated index keeps its last value.
std::vector<u8> Sector(u8 fill, std::initializer_list<std::pair<u32, u8>> set = {}) {
    std::vector<u8> d(512, fill);
    for (const auto& [i, v] : set) d[i] = v;
    return d;
}

struct EccGen3Vector {
    const char* name;
    std::vector<u8> sector;
    Bytes3 plain;     // EccGen3(invert false)
    Bytes3 wordwise;  // make_ecc_512
};

// An all-FF sector codes to zero like a blank one, since each parity then covers an even number of
// set bits.
TEST(SharedEcc, EccGen3AndMakeEcc512GiveTheKnownVectors) {
    const EccGen3Vector vectors[] = {
        {"erased", Sector(0xFF), {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}},
        {"blank", Sector(0x00), {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}},
        {"d[0] = 01", Sector(0x00, {{0, 0x01}}), {0x55, 0x55, 0x55}, {0x5A, 0x55, 0x55}},
        // make_ecc_512's byte 0 of AA: LP02/LP03 and LP00/LP01 exchanged.
        {"d[511] = 80", Sector(0x00, {{511, 0x80}}), {0xAA, 0xAA, 0xAA}, {0xA5, 0xAA, 0xAA}},
    };
    for (const auto& v : vectors) {
        EccGen3(v.sector.data(), false);
        EXPECT_EQ(EccGenNow(), v.plain) << v.name;
        EccGen3(v.sector.data(), true);
        EXPECT_EQ(EccGenNow(), (Bytes3{static_cast<u8>(~v.plain[0]), static_cast<u8>(~v.plain[1]),
                                      static_cast<u8>(~v.plain[2])}))
            << v.name;
        make_ecc_512(v.sector.data());
        EXPECT_EQ(EccGenNow(), v.wordwise) << v.name;
    }
}

TEST(SharedEcc, CodesMatchTheParityDefinitionOnSampleSectors) {
    for (const auto& d : hamming_ref::SampleBlocks(512, 2104)) {
        for (bool invert : {false, true}) {
            EccGen3(d.data(), invert);
            EXPECT_EQ(EccGenNow(), RefEccGen3(d.data(), invert));
        }
        make_ecc_512(d.data());
        EXPECT_EQ(EccGenNow(), RefMakeEcc512(d.data()));

        // EccGen_S writes the complemented code to its own buffer and leaves ecc_gen alone.
        const Bytes3 before = EccGenNow();
        Bytes3 out{};
        // ecc_gen still holds make_ecc_512's uncomplemented code here, so if EccGen_S stored its
        // own result there, bytes 1 and 2 would differ from the saved copy.
        EccGen_S(d.data(), out.data());
        EXPECT_EQ(out, RefEccGen3(d.data(), true));
        EXPECT_EQ(EccGenNow(), before);
    }
}

// stream_split as its bit lists define it: a takes word bits 15,13,..,1 into bits 7..0, b the
// bits 14,12,..,0.
void RefStreamSplit(const u8* words, u8* a, u8* b) {
    const int oddFrom[8] = {1, 3, 5, 7, 9, 11, 13, 15};
    const int evenFrom[8] = {0, 2, 4, 6, 8, 10, 12, 14};
    for (u32 i = 0; i < 256; ++i) {
        const u32 w = words[2 * i] | words[2 * i + 1] << 8;
        a[i] = b[i] = 0;
        for (unsigned c = 0; c < 8; ++c) {
            a[i] |= static_cast<u8>(Bit(w, oddFrom[c]) << c);
            b[i] |= static_cast<u8>(Bit(w, evenFrom[c]) << c);
        }
    }
}

TEST(SharedEcc, StreamSplitSeparatesOddAndEvenBitsOfLittleEndianWords) {
    std::vector<u8> words(512, 0);
    // The first word is 0x0201, with bits 0 and 9 set. Bit 9 is the fifth odd bit and becomes bit
    // 4 of a[0], 0x10; bit 0 becomes bit 0 of b[0].
    words[0] = 0x01;
    words[1] = 0x02;
    // The nonzero fill makes the zero checks below prove that those bytes were written.
    std::vector<u8> a(256, 0xEE), b(256, 0xEE);
    EXPECT_EQ(stream_split(words.data(), a.data(), b.data()), 0);
    EXPECT_EQ(a[0], 0x10);
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(a[1], 0x00);
    EXPECT_EQ(b[255], 0x00);

    for (const auto& d : hamming_ref::SampleBlocks(512, 55, 6)) {
        std::vector<u8> ra(256), rb(256);
        RefStreamSplit(d.data(), ra.data(), rb.data());
        stream_split(d.data(), a.data(), b.data());
        EXPECT_EQ(a, ra);
        EXPECT_EQ(b, rb);
    }
}

// The YAFFS column-parity table from its definition: bit 0 the byte's parity, bit 1 clear,
// bits 2..7 CP0..CP5 of the byte.
u8 RefYaffsColumn(u32 v) {
    const int cp[6] = {Bit(v, 0) ^ Bit(v, 2) ^ Bit(v, 4) ^ Bit(v, 6), Bit(v, 1) ^ Bit(v, 3) ^ Bit(v, 5) ^ Bit(v, 7),
                       Bit(v, 0) ^ Bit(v, 1) ^ Bit(v, 4) ^ Bit(v, 5), Bit(v, 2) ^ Bit(v, 3) ^ Bit(v, 6) ^ Bit(v, 7),
                       Bit(v, 0) ^ Bit(v, 1) ^ Bit(v, 2) ^ Bit(v, 3), Bit(v, 4) ^ Bit(v, 5) ^ Bit(v, 6) ^ Bit(v, 7)};
    // Starting from the parity leaves bit 1 clear, since the CP bits begin at bit 2. The value 3
    // has even parity and sets just CP0 and CP1, giving 0x0C.
    u8 t = static_cast<u8>(ParityOf(v));
    for (unsigned k = 0; k < 6; ++k) t |= static_cast<u8>(cp[k] << (2 + k));
    return t;
}

TEST(SharedEcc, YaffsColumnTableFromItsDefinitionMatchesThePublishedStart) {
    const u8 published[16] = {0x00, 0x55, 0x59, 0x0C, 0x65, 0x30, 0x3C, 0x69,
                              0x69, 0x3C, 0x30, 0x65, 0x0C, 0x59, 0x55, 0x00};
    for (u32 v = 0; v < 16; ++v) EXPECT_EQ(RefYaffsColumn(v), published[v]) << v;
    EXPECT_EQ(RefYaffsColumn(255), 0x00);
}

// lp XORs the indices of the odd-parity bytes, lpInv their 8-bit complements, and col the column
// entries of the whole stream. One odd byte at index 5 gives lp 0x05 and lpInv 0xFA; a second odd
// byte makes the two equal.
struct YaffsStream {
    u32 lp = 0, lpInv = 0, col = 0;
};

YaffsStream RefYaffsStream(const u8* d) {
    YaffsStream s;
    for (u32 i = 0; i < 256; ++i) {
        const u8 t = RefYaffsColumn(d[i]);
        s.col ^= t;
        if (t & 1u) {
            s.lp ^= i;
            s.lpInv ^= ~i & 0xFFu;
        }
    }
    return s;
}

std::vector<u8> RefYaffs(const u8* s1, const u8* s2) {
    enum Q { LP, LPI, COL, ZERO };
    struct Cell {
        Q q;
        int stream;
        unsigned bit;
    };
    // Bytes 8..13, bit 7 first.
    const Cell layout[6][8] = {
        {{LPI, 1, 4}, {LPI, 2, 4}, {LPI, 1, 3}, {LPI, 2, 3}, {LPI, 1, 2}, {LPI, 2, 2}, {LPI, 1, 1}, {LPI, 2, 1}},
        {{LPI, 1, 0}, {LPI, 2, 0}, {COL, 1, 6}, {COL, 2, 6}, {COL, 1, 4}, {COL, 2, 4}, {COL, 1, 2}, {COL, 2, 2}},
        {{LP, 1, 1}, {LP, 2, 1}, {LP, 1, 0}, {LP, 2, 0}, {COL, 1, 7}, {COL, 2, 7}, {COL, 1, 5}, {COL, 2, 5}},
        {{COL, 1, 3}, {COL, 2, 3}, {LPI, 1, 7}, {LPI, 2, 7}, {LPI, 1, 6}, {LPI, 2, 6}, {LPI, 1, 5}, {LPI, 2, 5}},
        {{ZERO, 1, 0}, {ZERO, 1, 0}, {ZERO, 1, 0}, {ZERO, 1, 0}, {LP, 1, 7}, {LP, 2, 7}, {LP, 1, 6}, {LP, 2, 6}},
        {{LP, 1, 5}, {LP, 2, 5}, {LP, 1, 4}, {LP, 2, 4}, {LP, 1, 3}, {LP, 2, 3}, {LP, 1, 2}, {LP, 2, 2}},
    };
    const YaffsStream st[2] = {RefYaffsStream(s1), RefYaffsStream(s2)};
    std::vector<u8> out(16, 0xFF);
    for (unsigned b = 0; b < 6; ++b) {
        u8 v = 0;
        for (unsigned c = 0; c < 8; ++c) {
            const Cell& cell = layout[b][c];
            // Streams count from 1 in the layout. The lookup happens even for ZERO cells, so they
            // too need a valid stream number.
            const YaffsStream& s = st[cell.stream - 1];
            const u32 src = cell.q == LP ? s.lp : cell.q == LPI ? s.lpInv : cell.q == COL ? s.col : 0;
            v |= static_cast<u8>(Bit(src, cell.bit) << (7 - c));
        }
        out[8 + b] = v;
    }
    return out;
}

TEST(SharedEcc, YaffsCodeMatchesItsDefinitionAndTheSplitVariantComposesIt) {
    const auto blocks = hamming_ref::SampleBlocks(512, 606, 24);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const u8* s1 = blocks[i].data();
        // The modulo pairs the last block with block 0; the offset takes that block's upper half
        // as the second stream.
        const u8* s2 = blocks[(i + 1) % blocks.size()].data() + 256;
        // Filled with 0x00 so that the 0xFF expected outside bytes 8 to 13 has to come from the
        // call.
        std::vector<u8> out(16, 0x00);
        yaffs_ECCCalculate(s1, s2, out.data());
        EXPECT_EQ(out, RefYaffs(s1, s2)) << "block " << i;
        EXPECT_EQ(out[12] & 0xF0, 0);

        std::vector<u8> a(256), b(256);
        // Splitting with the reference keeps the expected code independent of stream_split.
        RefStreamSplit(blocks[i].data(), a.data(), b.data());
        EccGen_OSA6B(blocks[i].data(), out.data());
        EXPECT_EQ(out, RefYaffs(a.data(), b.data())) << "block " << i;
    }
}

}  // namespace
