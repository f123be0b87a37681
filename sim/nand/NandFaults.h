// Faults a simulated NAND device can be given. Blocks are physical block numbers of the
// device (0 .. blocks - 1, across dies); pages are pages of the block.
#pragma once
#include <optional>
#include <vector>

#include "basetypes.h"
#include "sim/nand/NandDescription.h"

namespace sim {

constexpr u32 kAnyPage = 0xFFFFFFFFu;
constexpr u32 kAllWords = 0xFFFFFFFFu;

// How much of a factory bad block holds the mark value. Factories of this device class write
// at least the mark word and in practice much more: often the whole spare area of the mark
// pages, or the whole block, reads 0x0000.
enum class MarkExtent : u8 {
    Word,   // the mark word (the description's markWord) of each mark page
    Spare,  // every spare word of each mark page
    Block,  // every word of every page; the mark pages do not matter
};

// A block the factory marked bad: the cells FactoryMarkCells names hold `mark`, the rest of the
// block is erased.
struct FactoryBadBlock {
    u32 block = 0;
    u16 mark = 0x0000;
    std::vector<u32> markPages{0, 1};
    MarkExtent extent = MarkExtent::Spare;
    // true: an erase succeeds and removes the mark; false: it reports FAIL and the block
    // keeps its content, mark included.
    bool erasable = false;
    // true: programs succeed (bits are cleared as usual); false: they report FAIL and change
    // nothing.
    bool programmable = false;
};

// Cells [first, first + count) of a page.
struct CellSpan {
    u32 first = 0;
    u32 count = 0;
};

// The cells of `page` that the factory wrote with the mark (count 0: none). The device writes
// its factory bad blocks from this, and whoever checks what such a block holds reads it here.
CellSpan FactoryMarkCells(const NandDescription& desc, const FactoryBadBlock& bb, u32 page);

// Program failure of a page (or of every page of the block with kAnyPage): status FAIL after
// the 10h. The first `wordsProgrammed` words of the page register still reach the array
// (0: nothing, kAllWords: the whole page). The first `succeedFirst` matching programs still
// pass; from then on every one fails (a grown bad block).
struct ProgramFailure {
    u32 block = 0;
    u32 page = kAnyPage;
    u32 wordsProgrammed = 0;
    u32 succeedFirst = 0;
};

// Erase failure of a block: status FAIL after D0h, the block keeps its content. The first
// `succeedFirst` erases still pass.
struct EraseFailure {
    u32 block = 0;
    u32 succeedFirst = 0;
};

// Bit `bit` of word `word` of the page reads inverted every time the page is read from the
// array (the stored data stay as they are). Several entries make several flipped bits.
// With `onlyOnceProgrammed` the flip shows only while the page has received a program through
// the bus since its last successful erase (cells that were written and then lose or gain
// charge): an erased page reads clean, so it still passes a blank check. Raw preloading does
// not count as a program.
struct ReadBitFlip {
    u32 block = 0;
    u32 page = 0;
    u32 word = 0;
    u8 bit = 0;
    bool onlyOnceProgrammed = false;
};

// When a die sticks busy: once the event happens it never becomes ready again until the next
// power-off. Bits may be combined.
enum StuckBusy : u32 {
    kStuckNever = 0,
    kStuckAtPowerOn = 1u << 0,
    kStuckOnReset = 1u << 1,
    kStuckOnRead = 1u << 2,
    kStuckOnProgram = 1u << 3,
    kStuckOnErase = 1u << 4,
};

// What a device last did wrong, as the device itself saw it: the cause behind a failure that the
// algorithm reports in its own terms (image block, pipelined page). Rows are physical.
struct DeviceFault {
    enum Kind : u8 { kNone, kAbsent, kProgramFail, kEraseFail, kStuckBusy, kFlippedBits, kWrongId };
    Kind kind = kNone;
    std::optional<u32> block;  // none where the fault has no row (an ID, a reset)
    std::optional<u32> page;   // none also for an erase
    u32 bits = 0;              // kFlippedBits: how many
    const char* during = "";   // kStuckBusy: "read", "program", "erase", "reset" or "power-on"

    static DeviceFault Of(Kind kind, std::optional<u32> block = {}, std::optional<u32> page = {}, u32 bits = 0) {
        DeviceFault f;
        f.kind = kind;
        f.block = block;
        f.page = page;
        f.bits = bits;
        return f;
    }
};

struct NandFaults {
    // Empty socket: no device. Every read gives 0xFFFF (the data lines' pull-ups), R/B# reads
    // ready (its pull-up), every other cycle is lost, and nothing is recorded.
    bool absent = false;
    std::vector<FactoryBadBlock> badBlocks;
    std::vector<ProgramFailure> programFailures;
    std::vector<EraseFailure> eraseFailures;
    std::vector<ReadBitFlip> bitFlips;
    u32 stuckBusy = kStuckNever;
    // Replaces every die's ID bytes (wrong ID).
    std::optional<std::vector<u8>> idBytes;
};

}  // namespace sim
