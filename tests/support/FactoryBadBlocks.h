// What a factory bad block holds before a job touches it, as the device's raw reads give it
// (pages main then spare, each bus word high byte first; one byte a cell on an 8-bit bus). The
// extent a factory bad block gets by default changes what every test of one sees; tests that
// compare such a block's contents ask here, so that they follow the setting.
#pragma once
#include <vector>

#include "byteorder.h"
#include "sim/nand/NandDescription.h"
#include "sim/nand/NandFaults.h"

namespace testsupport {

inline std::vector<u8> FactoryPage(const sim::NandDescription& d, const sim::FactoryBadBlock& bb, u32 page) {
    std::vector<u8> out(d.PageBytes(), 0xFF);
    const sim::CellSpan cells = sim::FactoryMarkCells(d, bb, page);
    for (u32 k = cells.first; k < cells.first + cells.count; ++k) {
        if (d.busWidth == 16)
            Be16Store(&out[2 * k], bb.mark);
        else
            out[k] = static_cast<u8>(bb.mark);
    }
    return out;
}

inline std::vector<u8> FactoryBlock(const sim::NandDescription& d, const sim::FactoryBadBlock& bb) {
    std::vector<u8> out;
    out.reserve(d.BlockBytes());
    for (u32 p = 0; p < d.pagesPerBlock; ++p) {
        const std::vector<u8> page = FactoryPage(d, bb, p);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

}  // namespace testsupport
