// Test-only devices for whole jobs of the schemes that refuse this device's geometry: a device
// description for the stand-in and the device records the algorithm is built from, both of the
// same geometry.
#pragma once
#include "algorithm/stdnand/StdNand.h"
#include "frame/DeviceTables.h"
#include "sim/nand/NandDescription.h"

namespace progtest {

struct TestGeometry {
    u8 busWidth;
    u32 mainWords, spareWords, pagesPerBlock, blocks, blkBadMax;
    u32 PageBytes() const { return (mainWords + spareWords) * busWidth / 8; }
    u32 MainBytes() const { return mainWords * busWidth / 8; }
    u32 BlockBytes() const { return PageBytes() * pagesPerBlock; }
};

// 8-bit, 2048 + 64 bytes a page (the same page and block bytes as this device), 1024 blocks of
// which 20 may be bad.
constexpr TestGeometry kTestLargePage8 = {8, 2048, 64, 64, 1024, 20};

inline sim::NandDescription TestDevice(const TestGeometry& g) {
    sim::NandDescription d = sim::NandDescription::ThisDevice();
    d.busWidth = g.busWidth;
    d.mainWords = g.mainWords;
    d.spareWords = g.spareWords;
    d.pagesPerBlock = g.pagesPerBlock;
    d.blocks = g.blocks;
    d.dies[0].lastBlk = g.blocks - 1;
    return d;
}

// The device records of a test-only device.
struct TestDeviceRecords {
    explicit TestDeviceRecords(const TestGeometry& g = kTestLargePage8) {
        parms.dataWidth = g.busWidth;
        params.devBlocks = g.blocks;
        params.imageBlocks = g.blocks;
        params.pagesPerBlock = g.pagesPerBlock;
        params.blkBadMax = g.blkBadMax;
        params.mainWords = g.mainWords;
        params.spareWords = g.spareWords;
    }
    KSAlgorithm* Create() { return StdNand::CreateObj(&parms, _pins, _sects, &params, 0, 0, 0, 0, 0, false); }

    DEVPARMS parms = _parms;
    StdNandParamsPins params = alg_params;
};

}  // namespace progtest
