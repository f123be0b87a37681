#include "bbm/codes/ImxSpareEcc.h"

#include "bbm/codes/HammingParity.h"

namespace {

// The controller's pair order starts at the second row address bit (LP2) and wraps round
// to the columns and then LP0/LP1; every parity is inverted.
int ControllerCode(const u8* data, u32 n, unsigned addressBits) {
    const Hamming::Sums s = Hamming::SumsGet(data, n);
    const u32 packed = Hamming::PairsPack(Hamming::EvenParities(s, addressBits),
                                          Hamming::OddParities(s), 4, addressBits);
    const u32 mask = (1u << (2 * addressBits)) - 1u;
    return static_cast<int>(~packed & mask);
}

}  // namespace

void parity_code(char c, int out[9]) {
    const u8 v = static_cast<u8>(c);
    for (unsigned k = 0; k < 8; ++k) out[k] = (v >> k) & 1;
    out[8] = Hamming::kByteParity[v];
}

int make_ecc_512byte(const u8* data) { return ControllerCode(data, 512, 12); }

int make_ecc_3byte(const u8* data) { return ControllerCode(data, 3, 5); }

void ImxSpareEccSet(const u8* main, u8* spare) {
    const u32 mainCode = static_cast<u32>(make_ecc_512byte(main));
    const u32 spareCode = static_cast<u32>(make_ecc_3byte(spare));
    spare[6] = static_cast<u8>(mainCode);
    spare[7] = static_cast<u8>(mainCode >> 8);
    spare[8] = static_cast<u8>(mainCode >> 16);
    spare[9] = static_cast<u8>(spareCode);
    spare[10] = static_cast<u8>(spareCode >> 8);
}
