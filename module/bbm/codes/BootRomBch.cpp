#include "bbm/codes/BootRomBch.h"

#include <vector>

#include "bbm/codes/BchCore.h"
#include "ose.h"

namespace {

constexpr int kFieldPoly = 0x8003;  // x^15 + x + 1

constexpr std::array<int, BCH::kFieldSize> ExpTableMake() {
    std::array<int, BCH::kFieldSize> t{};
    int x = 1;
    for (int i = 0; i < BCH::kOrder; ++i) {
        t[i] = x;
        x <<= 1;
        if (x & 0x8000) x ^= kFieldPoly;
    }
    t[BCH::kOrder] = 0;
    return t;
}

// Marks the conjugates i * 2^j mod 32767 of the odd i = 1 .. 31: the exponents of alpha^1 ..
// alpha^32 and of their conjugates, the roots of the code's generator.
constexpr std::array<bool, BCH::kOrder> RootMarksMake() {
    std::array<bool, BCH::kOrder> marks{};
    for (int i = 1; i < 32; i += 2) {
        long c = i;
        for (int j = 0; j < 15; ++j) {
            marks[c] = true;
            c = (2 * c) % BCH::kOrder;
        }
    }
    return marks;
}

constexpr int RootCount() {
    const std::array<bool, BCH::kOrder> marks = RootMarksMake();
    int n = 0;
    for (bool m : marks) n += m ? 1 : 0;
    return n;
}
static_assert(RootCount() == kBootRomParityBits, "the 16 cosets are disjoint, 15 roots each");

constexpr std::array<int, kBootRomParityBits> RootTableMake() {
    const std::array<bool, BCH::kOrder> marks = RootMarksMake();
    std::array<int, kBootRomParityBits> roots{};
    int n = 0;
    for (int e = 0; e < BCH::kOrder && n < kBootRomParityBits; ++e) {
        if (marks[e]) roots[n++] = e;
    }
    return roots;
}

constexpr std::array<int, BCH::kFieldSize> kExpTable = ExpTableMake();
constexpr std::array<int, kBootRomParityBits> kRootTable = RootTableMake();

bool LogValid(int v) { return v >= 0 && v <= BCH::kZero; }

}  // namespace

const std::array<int, BCH::kFieldSize> BCH::exp2IntConversionTable = kExpTable;
const std::array<int, kBootRomParityBits> BCH::root = kRootTable;

BCH::BCH() {
    for (int i = 0; i < kFieldSize; ++i) m_log[exp2IntConversionTable[i]] = i;

    // g := product of (alpha^root[k] + x), in log form.
    int g[kBootRomParityBits + 1];
    int product[kBootRomParityBits + 1];
    g[0] = 0;
    for (int i = 1; i <= kBootRomParityBits; ++i) g[i] = kZero;
    for (int k = 0; k < kBootRomParityBits; ++k) {
        const int factor[2] = {root[k], 0};
        polyMult(g, k, factor, 1, product);
        for (int i = 0; i <= k + 1; ++i) g[i] = product[i];
    }
    for (int i = 0; i <= kBootRomParityBits; ++i) {
        if (g[i] == 0) {
            m_generator[i] = 1;
        } else if (g[i] == kZero) {
            m_generator[i] = 0;
        } else {
            m_generator[i] = g[i];
            m_bGeneratorValid = false;
        }
    }
    if (!m_bGeneratorValid) dbgprintf("BCH constructor error!\n");
}

int BCH::multiply(int a, int b) const {
    if (!LogValid(a) || !LogValid(b) || a == kZero || b == kZero) return kZero;
    return (a + b) % kOrder;
}

int BCH::add(int a, int b) const {
    const int x = LogValid(a) ? exp2IntConversionTable[a] : 0;
    const int y = LogValid(b) ? exp2IntConversionTable[b] : 0;
    return m_log[x ^ y];
}

int BCH::polyMult(const int* a, int degA, const int* b, int degB, int* out) const {
    if (degA < 0 || degB < 0) return -1;
    for (int i = 0; i <= degA + degB; ++i) out[i] = kZero;
    for (int i = 0; i <= degA; ++i) {
        for (int n = 0; n <= degB; ++n) out[i + n] = add(out[i + n], multiply(a[i], b[n]));
    }
    return 0;
}

int BCH::findRemainderGF2(const int* src, int degSrc, const int* div, int degDiv, int* rem) const {
    if (degSrc < 0 || degDiv < 1 || div[degDiv] == 0) return -1;
    // Long division from the highest power down: r := r * x + next coefficient, and g is
    // subtracted whenever a term of degree degDiv appears.
    std::vector<u8> r(static_cast<std::size_t>(degDiv), 0);
    for (int i = degSrc; i >= 0; --i) {
        const bool carry = r[degDiv - 1] != 0;
        for (int k = degDiv - 1; k > 0; --k) r[k] = r[k - 1];
        r[0] = src[i] != 0 ? 1 : 0;
        if (carry) {
            for (int k = 0; k < degDiv; ++k) r[k] = static_cast<u8>(r[k] ^ (div[k] != 0 ? 1 : 0));
        }
    }
    for (int k = 0; k < degDiv; ++k) rem[k] = r[k];
    return 0;
}

void BCH::encode(int* msg, int* parity) const {
    for (int i = 0; i < kBootRomParityBits; ++i) msg[i] = 0;
    findRemainderGF2(msg, kBootRomCodeBits - 1, m_generator, kBootRomParityBits, parity);
}

namespace {

using Remainder240 = Bch::Gf2Remainder<kBootRomParityBits>;

Bch::Gf2Poly<Remainder240::kLimbs> GeneratorPoly(const BCH& bch) {
    Bch::Gf2Poly<Remainder240::kLimbs> g{};
    for (int i = 0; i < kBootRomParityBits; ++i) {
        if (bch.GeneratorGet()[i] == 1) g[i / 64] |= u64{1} << (i % 64);
    }
    return g;
}

// The shared code object: built on the first call, kept for the life of the module.
struct BootRomCode {
    BCH bch;
    Remainder240 remainder;
    BootRomCode() : bch(), remainder(GeneratorPoly(bch)) {}
};

}  // namespace

void CalBootRomEcc(const u8* data, u8* parity) {
    static const BootRomCode code;
    Remainder240::Reg r{};
    // Bit 0 of each byte is its highest power, so the bytes enter bit-reversed; the output
    // bytes are bit-reversed again (bit 7 = the lowest power of the eight).
    code.remainder.FeedBytesLsbFirst(r, data, kBootRomDataBytes);
    for (unsigned j = 0; j < kBootRomParityBytes; ++j) {
        parity[j] = Bch::kBitReverse8[Remainder240::RegByte(r, j + Remainder240::kPad / 8)];
    }
}
