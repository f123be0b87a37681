// The 4-error-correcting BCH sector code over GF(2^13) of the PJN V310 controller: each
// 528-byte sector (512 data bytes, 8 FDM bytes, 8 more spare bytes, in device byte order)
// carries 52 parity bits over its first 520 bytes in bytes 520..526.
//
// The controller feeds every byte least significant bit first, the first bit being the
// highest power, and stores the parity in the same serial order right after the message:
// r_51 .. r_0 fill byte 520 from bit 0 up, then bytes 521..525, then bits 0..3 of byte 526.
// Bits 4..7 of byte 526 and byte 527 are left as they are.
//
// make_ecc_512_4bit_v31 is the encoder the scheme uses. The rest is the controller's
// bit-array form (one 0/1 entry per bit, an LFSR of single-bit stages): it gives the same
// parity, serves the other strengths of the controller (t = 6 .. 12) and is the reference the
// byte-wise encoder is checked against.
#pragma once
#include "basetypes.h"

constexpr int kV31SectorBytes = 528;
constexpr int kV31BitEntries = 8 * kV31SectorBytes;  // 4224
constexpr int kBchHwStages = 156;                    // 13 x 12: enough for t = 12

// Computes and places the parity of one 528-byte sector in place.
void make_ecc_512_4bit_v31(u8* sector);

// 528 sector bytes <-> 4224-entry bit array: bit j of byte i is entry 4223 - 8i - j, so the
// array begins with byte 527's bit 7 and ends with byte 0's bit 0. Entries are 0 or 1; any
// nonzero entry counts as 1 on the way back.
void TransferByteToBitStream(const u8* bytes, char* bits);
void TransferBitStreamToByte(const char* bits, u8* bytes);

// The encoder core: clears stages[0 .. 155] and runs the message msg[0 .. msgBits-1] through
// the LFSR of the code that corrects t errors, from its last entry to its first, bitsPerStep
// bits per step. Afterwards stage 156 - 13t + j holds r_j, the coefficient of x^j of
// x^(13t) * m(x) mod g_t(x), msg[msgBits - 1] being the highest power of m. Returns 0, or -1
// (nothing touched) unless t is 4, 6, 8, 10 or 12, msgBits >= 0, bitsPerStep >= 1 and the
// message is a whole number of steps.
int bch_encoder_hw(const char* msg, int msgBits, int t, int bitsPerStep, u8* stages);

// The parameter set and working stages of the bit-array encoder.
class BchEccV31 {
public:
    // Sets t, the sector geometry and the derived bit counts. The bit array that
    // BCHECC_Encode takes then holds (dataBytes + spareBytes) * 8 entries (at most 4224),
    // of which the last (dataBytes + fdmBytes) * 8 are the message. Returns 0, or -1 (and the
    // encoder is not ready) for a t the core has no generator for, a negative count, FDM
    // bytes beyond the spare, an array above 4224 entries or a codeword that does not fit it.
    int BCHECC_Init(int t, int dataBytes, int spareBytes, int fdmBytes);
    // Encodes a bit array in place: the parity r_0 .. r_(13t-1) goes to the entries right
    // before the message, the message and the entries before the parity stay. Returns 0, or
    // -1 when the encoder is not set up.
    int BCHECC_Encode(char* bits);
    void BCHECC_DeInit();

    int MessageBitsGet() const { return m_msgBits; }
    int ParityBitsGet() const { return m_parityBits; }
    int CodewordBitsGet() const { return m_codewordBits; }
    int PadBitsGet() const { return m_padBits; }

private:
    bool m_bReady = false;
    int m_t = 0;
    int m_arrayBits = 0;
    int m_msgBits = 0;
    int m_parityBits = 0;
    int m_codewordBits = 0;
    int m_padBits = 0;
    // Kept in the object, so that encoding a sector needs no allocation.
    u8 m_stages[kBchHwStages] = {};
};
