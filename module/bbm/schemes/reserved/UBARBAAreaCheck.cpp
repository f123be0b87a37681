#include "bbm/schemes/reserved/UBARBAAreaCheck.h"

#include <cstdio>

namespace {

struct CHECK_ROW {
    u32 bit;
    const char* text;
};

// In the order they run: the first failure is the one the operator sees.
const CHECK_ROW kChecks[] = {
    {UBARBA_C1_IMAGE_IN_DEVICE, "Image blks exceed device blks"},
    {UBARBA_C2_UBA_IN_DEVICE, "UBA area exceeds device size."},
    {UBARBA_C3_RBA_IN_DEVICE, "RBA area exceeds device size."},
    {UBARBA_C4_RBA_AT_END, "RBA area is not at the end of the device"},
    {UBARBA_C5_UBA_OUTSIDE_RBA, "UBA start block is in RBA area."},
    {UBARBA_C6_UNLOCKED_ABOVE_UBA, "Start of second partition is below UBA start"},
    {UBARBA_C7_UNLOCKED_BELOW_RBA, "Start of second partition overlaps with RBA area"},
};

bool Fails(u32 bit, const UBARBA_LAYOUT& a) {
    const u64 rbaEnd = static_cast<u64>(a.rbaStart) + a.rbaBlocks;
    switch (bit) {
    case UBARBA_C1_IMAGE_IN_DEVICE: return a.imageBlocks > a.devBlocks;
    case UBARBA_C2_UBA_IN_DEVICE: return a.ubaStart >= a.devBlocks;
    case UBARBA_C3_RBA_IN_DEVICE: return rbaEnd > a.devBlocks;
    case UBARBA_C4_RBA_AT_END: return rbaEnd != a.devBlocks;
    case UBARBA_C5_UBA_OUTSIDE_RBA: return a.rbaStart <= a.ubaStart && a.ubaStart <= rbaEnd;
    case UBARBA_C6_UNLOCKED_ABOVE_UBA: return a.unlockedStart < a.ubaStart;
    case UBARBA_C7_UNLOCKED_BELOW_RBA: return a.unlockedStart >= a.rbaStart;
    }
    return false;
}

}  // namespace

void UBARBAAreaCheck(FlashProgAPI* api, const UBARBA_LAYOUT& area, u32 checks, u16 line, const char* file) {
    for (const CHECK_ROW& c : kChecks)
        if ((checks & c.bit) && Fails(c.bit, area)) api->ErrorThrow(ERR_ALGO_JOB, line, file, c.text);
}

u32 UBARBABadBlockMax(FlashProgAPI* api, u32 rbaBlocks, u32 controlBlocks, u16 line, const char* file) {
    if (rbaBlocks < controlBlocks) {
        char text[96];
        std::snprintf(text, sizeof text, "RBA area: Number of blocks is below the control blocks of the scheme (%u)",
                      controlBlocks);
        api->ErrorThrow(ERR_ALGO_JOB, line, file, text);
    }
    return rbaBlocks - controlBlocks;
}

u32 UBARBAImageBlocksPlaced(FlashProgAPI* api, const UBARBA_LAYOUT& area, u16 line, const char* file) {
    const u64 below = static_cast<u64>(area.ubaStart) + area.rbaBlocks;
    if (area.imageBlocks < below) api->ErrorThrow(ERR_ALGO_JOB, line, file, "Image blks below UBA start plus RBA size");
    return static_cast<u32>(area.imageBlocks - below);
}
