// The reserved-area layout that several schemes share: a user block area (UBA) from block U, into
// which the image is laid block for block, and a reserved block area (RBA) of A blocks from
// block R, which holds a scheme's control blocks and the good blocks that replace bad ones.
// GBBM-style schemes split the UBA further at S: blocks below S are the locked area, S to R - 1
// the unlocked area.
//
// How a scheme uses it (every refusal ends the job with 553; the report carries the line and
// source-file name the scheme passes, as its other errors do):
//   1. Before BadBlockMgr::Initialize, which sizes each socket's bad-block list from
//      m_blk_bad_max, take the limit from the RBA size:
//          m_blk_bad_max = UBARBABadBlockMax(m_api_p, A, kControlBlocks, 120, kFile);
//   2. Fill a UBARBA_LAYOUT with D, I, U, R, A (and S) and run the checks its format asks for,
//      at the end of its Initialize:
//          UBARBAAreaCheck(m_api_p, layout, kUBARBAChecksGBBM, 130, kFile);
//   3. Where the scheme lays I - U - A image blocks, take that count from UBARBAImageBlocksPlaced,
//      which refuses a layout that leaves a negative count instead of letting it wrap round.
// Nothing here reads special features or allocates; the scheme decides where the numbers come
// from.
#pragma once
#include "ProgAPI.h"
#include "basetypes.h"

struct UBARBA_LAYOUT {
    u32 devBlocks;      // D, m_dev_blocks
    u32 imageBlocks;    // I, m_image_blocks
    u32 ubaStart;       // U, m_usUBAStartNo
    u32 rbaStart;       // R, m_usRBAStartNo
    u32 rbaBlocks;      // A, m_usRBABlkAmount
    u32 unlockedStart;  // S, m_UnlockedAreaStartBlk; read only by checks C6 and C7
};

// One bit per check; a set of them runs in the order C1 to C7 whatever order the bits are given in.
enum UBARBA_CHECK_E : u32 {
    UBARBA_C1_IMAGE_IN_DEVICE = 1u << 0,   // I > D: "Image blks exceed device blks"
    UBARBA_C2_UBA_IN_DEVICE = 1u << 1,     // U >= D: "UBA area exceeds device size."
    UBARBA_C3_RBA_IN_DEVICE = 1u << 2,     // R + A > D: "RBA area exceeds device size."
    UBARBA_C4_RBA_AT_END = 1u << 3,        // R + A != D: "RBA area is not at the end of the device"
    UBARBA_C5_UBA_OUTSIDE_RBA = 1u << 4,   // R <= U <= R + A: "UBA start block is in RBA area."
    UBARBA_C6_UNLOCKED_ABOVE_UBA = 1u << 5,  // S < U: "Start of second partition is below UBA start"
    UBARBA_C7_UNLOCKED_BELOW_RBA = 1u << 6,  // S >= R: "Start of second partition overlaps with RBA area"
};

// The sets the formats use.
constexpr u32 kUBARBAChecksGBBM = 0x7Fu;  // C1 to C7: the GBBM2 and GBBM v2.2 families
constexpr u32 kUBARBAChecksRBAAtEnd = UBARBA_C1_IMAGE_IN_DEVICE | UBARBA_C2_UBA_IN_DEVICE |
                                      UBARBA_C3_RBA_IN_DEVICE | UBARBA_C4_RBA_AT_END |
                                      UBARBA_C5_UBA_OUTSIDE_RBA;  // C1 to C5
constexpr u32 kUBARBAChecksRBAAnywhere = UBARBA_C1_IMAGE_IN_DEVICE | UBARBA_C2_UBA_IN_DEVICE |
                                         UBARBA_C3_RBA_IN_DEVICE | UBARBA_C5_UBA_OUTSIDE_RBA;  // C1, C2, C3, C5

// Runs the checks of `checks` in the order C1 to C7; the first that fails ends the job with 553.
// Sums are formed without wrapping, so a layout near the top of the 32-bit range is not taken for
// a small one.
void UBARBAAreaCheck(FlashProgAPI* api, const UBARBA_LAYOUT& area, u32 checks, u16 line, const char* file);

// Bad blocks a socket may have: the RBA's blocks less the scheme's control blocks. An RBA smaller
// than its control blocks is refused with 553 "RBA area: Number of blocks is below the control
// blocks of the scheme (<k>)" before any list is sized from it.
u32 UBARBABadBlockMax(FlashProgAPI* api, u32 rbaBlocks, u32 controlBlocks, u16 line, const char* file);

// N = I - U - A: the image blocks laid into the UBA (the image is taken to cover the device, so
// the part of it that lies over the RBA is not laid). An image smaller than U + A is refused with
// 553 "Image blks below UBA start plus RBA size" instead of a count that wraps round.
u32 UBARBAImageBlocksPlaced(FlashProgAPI* api, const UBARBA_LAYOUT& area, u16 line, const char* file);
