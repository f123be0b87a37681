/*
 * Checks a device description for contradictions and builds ready-made descriptions and timing
 * presets. Validate throws std::invalid_argument at the first rule broken, and its later checks
 * rely on the earlier ones having passed. The factories start from default member values and
 * change only some fields, without calling Validate themselves.
 */
#include "sim/nand/NandDescription.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sim/nand/NandCommands.h"

namespace sim {

namespace {

void Require(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("NAND description: ") + what);
}

// Command bytes whose meaning the device decides by the command alone; an OTP entry byte or
// confirm must not be one of them, or the device could not tell the two apart.
bool IsSetupCommand(u8 c) {
    // The confirm bytes 30h, 10h and D0h are left out because an OTP confirm may reuse them, as
    // TestTwoDieOtp does with two of them.
    return c == kCmdRead || c == kCmdProgram || c == kCmdErase || c == kCmdReadId ||
           c == kCmdStatus || c == kCmdReset;
}

// Counts the addresses that fit in the given number of 8-bit cycles: 2 cycles give 65536. Four
// cycles give 2^32, which needs the 64-bit type.
u64 CycleRange(u32 cycles) { return u64{1} << (8 * cycles); }

}  // namespace

void NandDescription::Validate() const {
    Require(busWidth == 8 || busWidth == 16, "bus width must be 8 or 16");
    Require(mainWords > 0 && pagesPerBlock > 0 && blocks > 0, "empty geometry");
    Require(colCycles >= 1 && colCycles <= 2, "column cycles must be 1 or 2");
    Require(rowCycles >= 1 && rowCycles <= 4, "row cycles must be 1 to 4");
    Require(PageWords() <= CycleRange(colCycles), "page does not fit the column cycles");
    Require(markWord < spareWords, "mark word lies past the spare area");
    Require(!dies.empty(), "no die");

    std::vector<const NandDieDesc*> order;
    for (const NandDieDesc& d : dies) {
        Require(!d.idBytes.empty(), "die without ID bytes");
        Require(d.firstBlk <= d.lastBlk && d.lastBlk < blocks, "die block range outside the device");
        // A die with localBlocks counts rows from its own first block: for blocks 4096 to 8191 the
        // last address block is 4095, otherwise 8191. The u64 type also keeps the row product
        // below from overflowing 32 bits.
        const u64 lastAddrBlk = d.localBlocks ? d.lastBlk - d.firstBlk : d.lastBlk;
        Require((lastAddrBlk + 1) * pagesPerBlock <= CycleRange(rowCycles),
                "die's rows do not fit the row cycles");
        order.push_back(&d);
    }
    // Sorting pointers lets the dies be listed in any order and leaves the description unchanged.
    std::sort(order.begin(), order.end(),
              [](const NandDieDesc* a, const NandDieDesc* b) { return a->firstBlk < b->firstBlk; });
    u32 next = 0;
    for (const NandDieDesc* d : order) {
        // A gap and an overlap both show up as a first block other than next. For 0-4095 and
        // 4096-8191, next goes 0, 4096, 8192.
        Require(d->firstBlk == next, "die block ranges must cover the device without overlap");
        next = d->lastBlk + 1;
    }
    // Catches blocks left uncovered after the last die.
    Require(next == blocks, "die block ranges must cover the device without overlap");

    // Both must be given or both left out.
    Require(otp.entry.empty() == (otp.pages == 0), "OTP area needs both an entry sequence and pages");
    for (u8 c : otp.entry)
        Require(!IsSetupCommand(c) && c != kCmdReadConfirm && c != kCmdProgramConfirm &&
                    c != kCmdEraseConfirm,
                "OTP entry byte is a standard command");
    for (const std::optional<u8>& c : {otp.readConfirm, otp.progConfirm}) {
        // An unset confirm is allowed and has nothing to check.
        if (!c) continue;
        Require(!IsSetupCommand(*c), "OTP confirm is a setup command");
        Require(std::find(otp.entry.begin(), otp.entry.end(), *c) == otp.entry.end(),
                "OTP confirm is also an entry byte");
    }
    Require(!(otp.readConfirm && otp.progConfirm && *otp.readConfirm == *otp.progConfirm),
            "OTP confirms must differ");
    Require(otp.pages <= CycleRange(rowCycles), "OTP pages do not fit the row cycles");
}

NandTiming NandTiming::Fast() {
    NandTiming t;
    t.preset = "fast";
    // Max keeps the default unit, so its numbers cannot be compared with these.
    t.unit = Unit::Polls;
    t.read = 2;
    t.program = 4;
    t.erase = 8;
    t.reset = t.resetProgram = t.resetErase = 1;
    t.cycle = 0;
    return t;
}

NandTiming NandTiming::Max() {
    NandTiming t;
    t.preset = "max";
    t.program = 700'000;
    t.erase = 10'000'000;
    return t;
}

bool NandTiming::Preset(const std::string& name, NandTiming& out) {
    // The name must match exactly; with no match, out is left untouched.
    for (const NandTiming& t : {Fast(), Typical(), Max()}) {
        if (name != t.preset) continue;
        out = t;
        return true;
    }
    return false;
}

NandDescription NandDescription::ThisDevice(const NandTiming& timing) {
    NandDescription d;
    d.timing = timing;
    return d;
}

NandDescription NandDescription::TestTwoDieOtp(const NandTiming& timing) {
    NandDescription d = ThisDevice(timing);
    NandDieDesc die0;
    die0.idBytes = {0xAD, 0xB3};
    die0.cePin = 8;
    die0.firstBlk = 0;
    die0.lastBlk = 4095;
    die0.localBlocks = true;
    // The copy carries localBlocks over, so device block 4096 is addressed as block 0 of the
    // second die. Validate accepts the two ranges only if the device has 8192 blocks.
    NandDieDesc die1 = die0;
    die1.idBytes = {0xAD, 0xB4};
    die1.cePin = 15;
    die1.firstBlk = 4096;
    die1.lastBlk = 8191;
    d.dies = {die0, die1};
    d.otp.entry = {0xA5, 0x5A};
    d.otp.pages = 4;
    d.otp.readConfirm = kCmdReadConfirm;
    d.otp.progConfirm = kCmdProgramConfirm;
    return d;
}

}  // namespace sim
