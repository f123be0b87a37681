// What the Monahans family writes into the last page of block 0, as the target reads it: the
// relocation table over the image's own page, and the spare codes of each form. The codes
// themselves are tested against their vectors; this puts them where each form stores them.
#pragma once
#include <algorithm>
#include <vector>

#include "bbm/codes/BootRomBch.h"
#include "bbm/codes/MonahansEcc.h"
#include "byteorder.h"

namespace montable {

using Bytes = std::vector<u8>;

// One relocation entry: bad block and the replacement field (0xFFFF for a block of the pool).
struct Entry {
    u32 bad;
    u32 repl;
};

// The first 4 + 4 x reserved bytes of a table page with these entries: each field the
// little-endian value the target reads, high byte first in the buffer of a 16-bit device.
inline Bytes TableBytes(u32 reserved, const std::vector<Entry>& entries, bool wide) {
    Bytes t(4 + 4 * static_cast<size_t>(reserved), 0xFF);
    auto store = [&](size_t at, u32 v) {
        if (wide)
            Be16Store(&t[at], static_cast<u16>(v));
        else
            Le16Store(&t[at], static_cast<u16>(v));
    };
    store(0, 0x524E);
    store(2, static_cast<u32>(entries.size()));
    for (size_t j = 0; j < entries.size(); ++j) {
        store(4 + 4 * j, entries[j].bad);
        store(6 + 4 * j, entries[j].repl);
    }
    return t;
}

// What the spare of the table page receives.
enum class Spare {
    None,          // the image's spare
    SixByte,       // the 6-byte code at 40 + 6j, pairs swapped on a 16-bit device
    AtmelSwapped,  // the pair of 3-byte codes at 40 + 6j, pairs swapped
    AtmelInOrder,  // the same in order
    OnChip,        // bytes 16j + 8 .. 16j + 15 erased for the on-chip ECC
    BootRomBch,    // the 30-byte parity of bytes 0 .. 2079, reversed, at 32 .. 61
};

inline void SpareApply(Bytes& page, u32 main, bool wide, Spare form) {
    static const int kInOrder[6] = {0, 1, 2, 3, 4, 5};
    static const int kSwapped[6] = {1, 0, 3, 2, 5, 4};
    auto place = [&](const int* order, bool atmel) {
        for (u32 j = 0; j < main / 512; ++j) {
            u8 e[6];
            if (atmel)
                ECC_Monahans_2_3BByte(&page[512 * j], e);
            else
                ECC_Monahans_6BYTE(&page[512 * j], e, wide ? 2 : 1);
            for (u32 i = 0; i < 6; ++i) page[main + 40 + 6 * j + i] = e[order[i]];
        }
    };
    switch (form) {
        case Spare::None: break;
        case Spare::SixByte: place(wide ? kSwapped : kInOrder, false); break;
        case Spare::AtmelSwapped: place(kSwapped, true); break;
        case Spare::AtmelInOrder: place(kInOrder, true); break;
        case Spare::OnChip:
            for (u32 j = 0; j < main / 512; ++j) std::fill_n(page.begin() + main + 16 * j + 8, 8, 0xFF);
            break;
        case Spare::BootRomBch: {
            u8 parity[30];
            CalBootRomEcc(page.data(), parity);
            for (u32 k = 0; k < 30; ++k) page[main + 32 + k] = parity[wide ? 29 - (k ^ 1) : 29 - k];
            break;
        }
    }
}

// The table page over the image's page: the table, the image's bytes behind it, the codes.
inline Bytes TablePage(Bytes imagePage, u32 main, u32 reserved, const std::vector<Entry>& entries, bool wide,
                       Spare form) {
    const Bytes t = TableBytes(reserved, entries, wide);
    std::copy(t.begin(), t.end(), imagePage.begin());
    SpareApply(imagePage, main, wide, form);
    return imagePage;
}

}  // namespace montable
