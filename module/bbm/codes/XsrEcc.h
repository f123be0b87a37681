// The 3-byte Hamming code that the XSR format keeps in the spare of its large-page control
// pages, over one 512-byte sector. It follows the bus width: on a 16-bit device the parity
// pairs are placed one address bit further on, so the same sector gives another code.
//
// P1(x) / P0(x) are the XOR of the data bits whose bit address (8 x byte + bit) has bit x set /
// clear. With q(x) = (x + shift) mod 12 (shift 0 on an 8-bit, 1 on a 16-bit bus) the bytes
// hold, from bit 7 down, two bits per address bit (P1 the higher, P0 the lower):
//   byte 0: q(8) q(7) q(6) q(5);  byte 1: q(0) q(11) q(10) q(9);  byte 2: q(4) q(3) q(2) q(1)
// and every bit is stored inverted.
#pragma once
#include "basetypes.h"

namespace XsrEcc {

// Code of data[0..511] into ecc[0..2]. wordSize is the device's bytes per bus word: 2 for a
// 16-bit bus; any other value counts as an 8-bit bus.
void GetECC(const u8* data, u8* ecc, u32 wordSize);

}  // namespace XsrEcc
