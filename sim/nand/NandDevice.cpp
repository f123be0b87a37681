/*
 * Simulates a NAND package one bus cycle at a time. Command, address and data cycles go to the
 * dies whose CE# is enabled, and each die runs its own state machine around a page register. A
 * read copies the page into the register and then starts a busy period; a confirmed program or
 * erase is left pending and reaches the shared cell array when the die settles, or in part when a
 * reset or power-off cuts it off. Broken sequences are recorded as violations rather than thrown,
 * while bad indexes and fault lists throw. The raw functions at the end reach the cells without
 * the bus or the state machine.
 */
#include "sim/nand/NandDevice.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "byteorder.h"
#include "sim/nand/NandCells.h"
#include "sim/nand/NandCommands.h"

namespace sim {

namespace {

// What the data lines read when no die drives them. ReadDataCycle also starts from it and ANDs in
// the output of the selected dies.
constexpr u16 kPulledUp = 0xFFFF;

// Runs inside the constructor's initializer list, so a bad description throws before the array is
// sized from it. desc_ has to be initialised ahead of the members computed from it.
NandDescription Validated(NandDescription d) {
    d.Validate();
    return d;
}

void RequireFault(bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(std::string("NAND fault: ") + what);
}

// The first entry that matches decides; it lets its remaining "succeed first" operations pass.
template <class Failure, class Match>
const Failure* Triggered(std::vector<Failure>& list, Match match) {
    for (Failure& f : list) {
        if (!match(f)) continue;
        // With succeedFirst 2, the first two matching operations return null here; the third and
        // later ones get the entry, which is not removed from the list. Returning null instead of
        // going on also keeps a later entry for the same place from firing in the meantime.
        if (f.succeedFirst > 0) {
            --f.succeedFirst;
            return nullptr;
        }
        return &f;
    }
    return nullptr;
}

}  // namespace

// Gives the cells of one page that carry the factory mark. With 1024 + 32 words, a Block extent
// yields cells 0 to 1055 of any page and ignores markPages; on a listed page, Spare yields the 32
// cells from 1024, and the remaining case the single cell 1024 + markWord.
CellSpan FactoryMarkCells(const NandDescription& desc, const FactoryBadBlock& bb, u32 page) {
    if (bb.extent == MarkExtent::Block) return {0, desc.PageWords()};
    if (std::find(bb.markPages.begin(), bb.markPages.end(), page) == bb.markPages.end()) return {};
    if (bb.extent == MarkExtent::Spare) return {desc.mainWords, desc.spareWords};
    return {desc.mainWords + desc.markWord, 1};
}

// The OTP array gets at least one page even when the description has no OTP area, so that it can
// always be built. That spare page stays out of reach because ResolveRow and OtpArea compare with
// desc_.otp.pages.
NandDevice::Die::Die(u32 idx, const NandDescription& d)
    : index(idx), reg(d.PageWords(), d.ErasedWord()),
      otpArea(d.PageWords(), std::max<u32>(d.otp.pages, 1), 1, d.ErasedWord()) {}

// On an 8-bit bus the upper data lines are not driven, so driveHigh_ is ORed into the output: a
// cell of 0x3C is read as 0xFF3C.
NandDevice::NandDevice(NandDescription desc, const NandFaults& faults)
    : desc_(Validated(std::move(desc))),
      pageWords_(desc_.PageWords()),
      erased_(desc_.ErasedWord()),
      array_(desc_.PageWords(), desc_.pagesPerBlock, desc_.blocks, desc_.ErasedWord()),
      driveHigh_(desc_.busWidth == 16 ? 0 : 0xFF00),
      pollUnit_(desc_.timing.unit == NandTiming::Unit::Polls) {
    for (u32 i = 0; i < desc_.dies.size(); ++i) dies_.emplace_back(i, desc_);
    Inject(faults);
}

// Adds faults to those already present; several calls accumulate. All entries are checked before
// anything is changed, so a list that throws leaves the device as it was.
void NandDevice::Inject(const NandFaults& faults) {
    const auto blockOk = [&](u32 b) { return b < desc_.blocks; };
    const auto pageOk = [&](u32 p) { return p < desc_.pagesPerBlock; };
    for (const FactoryBadBlock& bb : faults.badBlocks) {
        RequireFault(blockOk(bb.block), "bad block outside the device");
        for (u32 p : bb.markPages) RequireFault(pageOk(p), "mark page outside the block");
    }
    for (const ProgramFailure& f : faults.programFailures)
        RequireFault(blockOk(f.block) && (f.page == kAnyPage || pageOk(f.page)),
                     "program failure outside the device");
    for (const EraseFailure& f : faults.eraseFailures)
        RequireFault(blockOk(f.block), "erase failure outside the device");
    for (const ReadBitFlip& f : faults.bitFlips)
        RequireFault(blockOk(f.block) && pageOk(f.page) && f.word < desc_.PageWords() && f.bit < desc_.busWidth,
                     "bit flip outside the device");
    RequireFault(!faults.idBytes || !faults.idBytes->empty(), "empty ID");

    absent_ = absent_ || faults.absent;
    UpdateSelection();
    std::vector<u16> marks;
    // A second entry for the same block replaces the first in badBlocks_, but cells the first one
    // marked outside the new span keep their mark.
    for (const FactoryBadBlock& bb : faults.badBlocks) {
        badBlocks_[bb.block] = bb;
        for (u32 p = 0; p < desc_.pagesPerBlock; ++p) {
            const CellSpan cells = FactoryMarkCells(desc_, bb, p);
            marks.assign(cells.count, bb.mark);
            array_.Write(bb.block, p, cells.first, marks.data(), cells.count);
        }
    }
    programFailures_.insert(programFailures_.end(), faults.programFailures.begin(), faults.programFailures.end());
    eraseFailures_.insert(eraseFailures_.end(), faults.eraseFailures.begin(), faults.eraseFailures.end());
    // The two maps hold positions in bitFlips_ rather than pointers, because the vector may move
    // when more flips are added. By row serves page loads and programs, by block serves erases.
    for (const ReadBitFlip& f : faults.bitFlips) {
        const u32 i = static_cast<u32>(bitFlips_.size());
        bitFlips_.push_back(f);
        bitFlipsByRow_[RowKey(f.block, f.page)].push_back(i);
        bitFlipsByBlock_[f.block].push_back(i);
    }
    // Growing with false keeps the armed state of earlier flips and starts the new ones disarmed.
    bitFlipArmed_.resize(bitFlips_.size(), false);
    stuckBusy_ |= faults.stuckBusy;
    if (faults.idBytes) {
        idOverridden_ = true;
        idOverride_ = *faults.idBytes;
    }
}

// ---- Bus side ---------------------------------------------------------------------------------

void NandDevice::SetCE(u32 die, bool enabled) {
    dies_[DieIndex(die)].ce = enabled;
    UpdateSelection();
}

// Must run after any change to CE#, power or presence, since the fast data paths rely on soloDie_
// instead of checking these again. The pointer is set when exactly one die is selected on a
// powered, present device; with dies 0 and 1 both enabled selected_ is 2 and there is no solo die.
void NandDevice::UpdateSelection() {
    EndRuns();
    selected_ = 0;
    u32 last = kNoDie;
    for (const Die& d : dies_) {
        if (!d.ce) continue;
        ++selected_;
        last = d.index;
    }
    solo_ = !absent_ && powered_ && selected_ == 1 ? last : kNoDie;
    soloDie_.p = solo_ != kNoDie ? &dies_[solo_] : nullptr;
}

bool NandDevice::CE(u32 die) const { return dies_[DieIndex(die)].ce; }

// Does nothing to the dies if the power is already on. Otherwise they start idle and ready with an
// erased register, unless the power-on fault hangs them; such a hang lasts until PowerOff, as an
// FFh does not clear it.
void NandDevice::PowerOn() {
    EndRuns();
    if (powered_) return;
    powered_ = true;
    for (Die& d : dies_) {
        ResetState(d);
        d.readyAt = Now();
        d.stuck = (stuckBusy_ & kStuckAtPowerOn) != 0;
        if (d.stuck) {
            lastFault_ = DeviceFault::Of(DeviceFault::kStuckBusy);
            lastFault_.during = "power-on";
        }
        cells::Fill(d.reg.data(), pageWords_, erased_);
    }
    UpdateSelection();
}

// Work still pending after Settle is cut off part way. The live flag decides merely whether this
// and lost results are recorded; the cells end up the same either way.
void NandDevice::PowerOff(bool live) {
    EndRuns();
    if (powered_) {
        for (Die& d : dies_) {
            Settle(d);
            if (d.work != Die::Work::None) {
                if (live) Record(&d, "power-off while %s: left indeterminate", d.work == Die::Work::Program ? "programming" : "erasing");
                CutOff(d);
            } else if (live) {
                ResultLost(d, "power-off");
            }
            d.resultUnread = false;
        }
    }
    powered_ = false;
    // Power-off ends a hang. A reset does not, because ResetState and StartBusy leave stuck set.
    for (Die& d : dies_) {
        d.stuck = false;
        d.readyAt = 0;
    }
    UpdateSelection();
}

// One ready state for the whole package: a single busy die makes it busy, whether or not that die
// is selected. An absent or unpowered device counts as ready.
bool NandDevice::Ready() const {
    if (absent_ || !powered_) return true;
    return std::none_of(dies_.begin(), dies_.end(), [this](const Die& d) { return Busy(d); });
}

// Predicts how many samples, taken step apart and starting now, would still see the package busy;
// the slowest die decides. With 100 left and a step of 30, (100 + 29) / 30 = 4: the samples at 0,
// 30, 60 and 90 see busy and the one at 120 sees ready. A step of 0 would sample the same instant
// for ever, hence kNeverReady.
u64 NandDevice::SamplesBusy(u64 step) const {
    if (absent_ || !powered_) return 0;
    u64 samples = 0;
    const u64 now = Now();
    for (const Die& d : dies_) {
        if (d.stuck) return kNeverReady;
        // Sample k (from 0) comes at now + k * step; the first at or after readyAt sees ready.
        if (d.readyAt > now) samples = std::max(samples, step ? (d.readyAt - now + step - 1) / step : kNeverReady);
    }
    return samples;
}

// The state is sampled before the clock ticks. Ticking first would cost one busy poll: a busy time
// of 3 polls has to show busy three times and ready on the fourth.
bool NandDevice::PollReady() {
    const bool ready = Ready();
    OwnTick();
    return ready;
}

// The amount is in the unit of the timing preset, polls or nanoseconds. When polls are counted,
// the nanosecond clock moves along by one data cycle per poll. With an external clock the device's
// own one is left alone.
void NandDevice::Elapse(u64 amount) {
    if (external_) return;
    if (pollUnit_) {
        ownClock_.polls += amount;
        ownClock_.ns += amount * desc_.timing.cycle;
    } else {
        ownClock_.ns += amount;
    }
    if (powered_)
        for (Die& d : dies_) Settle(d);
}

// Tells whether a write cycle arrives at any die. The order matters: an absent device swallows
// cycles silently, while an unpowered or unselected one leaves a violation naming the cycle.
bool NandDevice::WriteCycleReaches(const char* kind, u32 value) {
    if (absent_) return false;
    if (!powered_) {
        Record(nullptr, "%s %02Xh while powered off", kind, value);
        return false;
    }
    if (selected_ == 0) {
        Record(nullptr, "%s %02Xh with CE# high", kind, value);
        return false;
    }
    return true;
}

void NandDevice::Command(u8 cmd) {
    EndRuns();
    if (!WriteCycleReaches("command", cmd)) return;
    for (Die& d : dies_)
        if (d.ce) DieCommand(d, cmd);
}

void NandDevice::Address(u8 addr) {
    EndRuns();
    if (!WriteCycleReaches("address", addr)) return;
    for (Die& d : dies_)
        if (d.ce) DieAddress(d, addr);
}

void NandDevice::WriteDataPath(u16 data) {
    EndRuns();
    if (Die* p = soloDie_.p) {
        Die& d = *p;
        // The shortcut covers the case where DieWrite would do no more than store the word and
        // advance. OTP mode is left out because there a word may have to be programmed as it
        // arrives.
        if (d.phase == Phase::ProgData && d.ptr < pageWords_ && !d.otp) {
            if (RunsAllowed()) {
                // Opens a run: a window from the current word to the end of the register, of which
                // this word is the first. d.ptr is not advanced here, so the bus functions call
                // EndRuns before they look at the die again.
                in_.Set(&d.reg[d.ptr], d.reg.data() + pageWords_);
                runDie_.p = &d;
                *in_.next++ = static_cast<u16>(data & erased_);
                return;
            }
            d.reg[d.ptr++] = static_cast<u16>(data & erased_);
            return;
        }
    }
    WriteDataCycle(data);
}

u16 NandDevice::ReadDataPath() {
    EndRuns();
    if (Die* p = soloDie_.p) {
        Die& d = *p;
        if (OutputPhase(d) && !d.status && d.out == Output::Page && d.ptr < pageWords_ && !Busy(d)) {
            // A run also requires that no work is pending on the die. Otherwise words go out one
            // at a time, and the clock ticks for each.
            if (RunsAllowed() && d.work == Die::Work::None) {
                out_.Set(&d.reg[d.ptr], d.reg.data() + pageWords_);
                runDie_.p = &d;
                return static_cast<u16>(*out_.next++ | driveHigh_);
            }
            const u16 value = Drive(d.reg[d.ptr++]);
            OwnTick();
            return value;
        }
    }
    return ReadDataCycle();
}

// Hands out n words at once as a pointer into the die's register and advances past them, so the
// words must be used before the register is loaded or filled again. Null means nothing was
// consumed and the caller has to use single cycles. The words are plain cells, without driveHigh_.
const u16* NandDevice::ReadPageWords(u32 n) {
    EndRuns();
    Die* d = soloDie_.p;
    // ptr comes from the column address and may lie beyond the page. Testing it first keeps
    // pageWords_ - ptr from wrapping to a huge unsigned value that would let any n through.
    if (!RunsAllowed() || !d || !PageOutputPlain(*d) || d->ptr > pageWords_ || n > pageWords_ - d->ptr) return nullptr;
    const u16* words = &d->reg[d->ptr];
    d->ptr += n;
    return words;
}

// Takes all n words or none: on false neither the register nor the position has changed, so the
// caller can repeat the same words with single cycles.
bool NandDevice::WritePageWords(const u16* words, u32 n) {
    EndRuns();
    Die* d = soloDie_.p;
    if (!RunsAllowed() || !d || d->phase != Phase::ProgData || d->otp || d->ptr > pageWords_ || n > pageWords_ - d->ptr)
        return false;
    u16* reg = &d->reg[d->ptr];
    for (u32 k = 0; k < n; ++k) reg[k] = static_cast<u16>(words[k] & erased_);
    d->ptr += n;
    return true;
}

void NandDevice::WriteDataCycle(u16 data) {
    if (!WriteCycleReaches("data", data)) return;
    const u16 cell = static_cast<u16>(data & erased_);
    for (Die& d : dies_)
        if (d.ce) DieWrite(d, cell);
}

u16 NandDevice::ReadDataCycle() {
    if (absent_ || !powered_) {
        OwnTick();
        return kPulledUp;
    }
    // Two dies driving the bus at once: each pulls its zero bits low.
    u16 value = kPulledUp;
    // Example: two dies answering their second ID byte together with 0xB3 and 0xB4 give 0xB0 on
    // the bus, plus a violation. With no die selected the loop leaves the pulled-up value and
    // nothing is recorded.
    u32 driving = 0;
    for (Die& d : dies_) {
        if (!d.ce) continue;
        value &= Drive(DieRead(d));
        ++driving;
    }
    if (driving > 1) Record(nullptr, "data read with %u dies selected", driving);
    OwnTick();
    return value;
}

// ---- Die state machine ------------------------------------------------------------------------

void NandDevice::ResetState(Die& d) {
    // Clears the command state and leaves OTP mode. It does not touch pending work, an unread
    // result or a hang, so callers deal with those themselves, before or after.
    d.phase = Phase::Idle;
    d.out = Output::None;
    d.status = false;
    d.fail = false;
    d.otp = false;
    d.otpMatch = 0;
    d.addrCycles = 0;
}

// Starts a busy period of the given length, in the timing's unit. busySince is kept so that CutOff
// can tell how far the work got. If the event is set to hang, the hang replaces any fault reported
// just before, such as a program failure; d.block and d.page must already be those of the
// operation.
void NandDevice::StartBusy(Die& d, u64 duration, u32 stuckEvent, const char* during) {
    d.busySince = Now();
    d.readyAt = d.busySince + duration;
    if ((stuckBusy_ & stuckEvent) && !d.stuck) {
        d.stuck = true;
        lastFault_ = DeviceFault::Of(DeviceFault::kStuckBusy);
        lastFault_.during = during;
        if (stuckEvent & (kStuckOnRead | kStuckOnProgram | kStuckOnErase)) lastFault_.block = d.block;
        if (stuckEvent & (kStuckOnRead | kStuckOnProgram)) lastFault_.page = d.page;
    }
}

// Carries pending work into the cells and clears it. The share counts words for a program and
// pages for an erase: a share of 20 in a 64-page block erases pages 0 to 19 and leaves the rest as
// they were.
void NandDevice::Finish(Die& d, u32 share) {
    if (d.work == Die::Work::Program) {
        array_.Program(d.block, d.page, 0, d.reg.data(), std::min(share, d.workWords));
    } else if (d.work == Die::Work::Erase) {
        if (share >= desc_.pagesPerBlock) {
            array_.Erase(d.block);
        } else {
            for (u32 p = 0; p < share; ++p) array_.ErasePage(d.block, p);
        }
        // Flips that wait for a programmed page are disarmed for the pages just erased; those on
        // pages beyond the share stay armed.
        const auto blk = bitFlipsByBlock_.find(d.block);
        if (blk != bitFlipsByBlock_.end())
            for (u32 i : blk->second)
                if (bitFlips_[i].page < share) bitFlipArmed_[i] = false;
    }
    d.work = Die::Work::None;
}

void NandDevice::CutOff(Die& d) {
    // As much of the work as the time passed allows: the page's words, or the block's pages, in
    // order. The die then knows nothing of it: its result is gone with it.
    const u64 total = d.readyAt - d.busySince;
    // A hung die may be cut off long after readyAt, so the elapsed time is capped at the total.
    // Stopping a 2 ms erase after 0.5 ms gives 64 * 500000 / 2000000 = 16 pages; a 250 us program
    // of 1056 words stopped after 100 us gives 422, rounded down. A total of 0 would divide by
    // zero and counts as complete.
    const u64 done = std::min(Now() - d.busySince, total);
    const u64 whole = d.work == Die::Work::Program ? d.workWords : desc_.pagesPerBlock;
    Finish(d, total ? static_cast<u32>(whole * done / total) : static_cast<u32>(whole));
    d.resultUnread = false;
}

// Records that a program or erase outcome was dropped before the host read it. The flag is cleared
// first, so the same result is reported once.
void NandDevice::ResultLost(Die& d, const char* by) {
    if (!d.resultUnread) return;
    d.resultUnread = false;
    if (d.resultOf == Die::Work::Program)
        Record(&d, "program result of block %u page %u never read, lost to %s", d.block, d.page, by);
    else
        Record(&d, "erase result of block %u never read, lost to %s", d.block, by);
}

// Decodes one command cycle, and the order of the tests matters. FFh is accepted in any state and
// 70h also while busy; other commands to a busy die are refused. After that come the OTP entry
// bytes, then the confirms that complete a pending setup, and last the commands that start
// something new.
void NandDevice::DieCommand(Die& d, u8 c) {
    Settle(d);
    if (c == kCmdReset) {
        u64 duration = desc_.timing.reset;
        if (d.work != Die::Work::None) {
            const bool program = d.work == Die::Work::Program;
            Record(&d, "FFh while %s block %u%s: left indeterminate", program ? "programming" : "erasing", d.block,
                   program ? (" page " + std::to_string(d.page)).c_str() : "");
            duration = program ? desc_.timing.resetProgram : desc_.timing.resetErase;
            // Has to come before StartBusy, which overwrites the busySince and readyAt from which
            // the finished share is computed.
            CutOff(d);
        } else {
            ResultLost(d, "a reset (FFh)");
        }
        ResetState(d);
        StartBusy(d, duration, kStuckOnReset, "reset");
        return;
    }
    // While the die is busy the result is not out yet and the command is about to be refused, so
    // nothing is lost in that case.
    if (d.resultUnread && c != kCmdStatus && !Busy(d)) {
        char by[8];
        std::snprintf(by, sizeof by, "%02Xh", c);
        ResultLost(d, by);
    }
    if (Busy(d) && c != kCmdStatus) {
        Record(&d, "command %02Xh while busy", c);
        // Rejected swallows the address and data cycles that follow without a record, and a
        // confirm then returns the die to Idle. One refused command thus gives one violation
        // instead of one for each later cycle.
        d.phase = Phase::Rejected;
        return;
    }
    // Tested ahead of normal decoding, so a byte that continues the OTP entry sequence is not also
    // carried out as an ordinary command.
    if (OtpEntryStep(d, c)) return;

    const NandOtpDesc& otp = desc_.otp;
    // OTP mode has confirm bytes of its own. Where the description gives none, no byte counts as a
    // confirm, and the normal one ends up in the switch below.
    const bool readConfirm = d.otp ? otp.readConfirm.has_value() && c == *otp.readConfirm
                                   : desc_.readConfirm && c == kCmdReadConfirm;
    const bool progConfirm = d.otp ? otp.progConfirm.has_value() && c == *otp.progConfirm
                                   : c == kCmdProgramConfirm;
    if (readConfirm) {
        if (d.phase == Phase::ReadAddr && d.addrCycles == desc_.colCycles + desc_.rowCycles) {
            LoadPage(d);
        } else if (d.phase == Phase::ReadAddr && d.addrCycles == 0) {
            // Data output again from where it was, without an array read.
            if (d.out != Output::Page) Record(&d, "%02Xh with no page to output", c);
            d.phase = Phase::Idle;
        } else if (d.phase == Phase::Rejected) {
            d.phase = Phase::Idle;
        } else {
            if (d.phase != Phase::ReadAddr) Record(&d, "%02Xh without a read address", c);
            EndSequence(d, c);
        }
        return;
    }
    if (progConfirm || c == kCmdEraseConfirm) {
        const Phase wanted = progConfirm ? Phase::ProgData : Phase::EraseAddr;
        // ProgData is entered only after a complete address, so the phase alone is enough for a
        // program. An erase stays in EraseAddr from the first cycle to the last, so its cycles
        // have to be counted.
        if (d.phase == wanted && (progConfirm || d.addrCycles == desc_.rowCycles)) {
            if (progConfirm)
                CommitProgram(d);
            else
                CommitErase(d);
        } else if (d.phase == Phase::Rejected) {
            d.phase = Phase::Idle;
        } else {
            // An incomplete setup of the same kind is reported once, by EndSequence.
            const bool sameKind = progConfirm ? d.phase == Phase::ProgAddr || d.phase == Phase::ProgData
                                              : d.phase == Phase::EraseAddr;
            if (!sameKind) Record(&d, "%02Xh without its %s setup", c, progConfirm ? "program" : "erase");
            EndSequence(d, c);
        }
        return;
    }

    // Any command that gets here drops a half-finished setup, 70h included; the host has to start
    // that setup again.
    EndSequence(d, c);
    switch (c) {
    case kCmdStatus:
        d.status = true;
        break;
    case kCmdRead:
        // Switches the die from status back to data output. The setup leaves d.out and d.ptr
        // alone, which is what lets 00h-30h resume a page where it stopped.
        d.status = false;
        StartSetup(d, Phase::ReadAddr);
        break;
    case kCmdProgram:
        StartSetup(d, Phase::ProgAddr);
        // Words the host does not send must hold ones, which program nothing. The page last loaded
        // for reading is lost from the register.
        cells::Fill(d.reg.data(), pageWords_, erased_);
        break;
    case kCmdErase:
        if (d.otp) {
            Record(&d, "erase in OTP mode");
            d.phase = Phase::Rejected;
        } else {
            StartSetup(d, Phase::EraseAddr);
        }
        break;
    case kCmdReadId:
        d.status = false;
        StartSetup(d, Phase::IdAddr);
        break;
    default:
        Record(&d, "unknown command %02Xh", c);
        d.phase = Phase::Rejected;
        break;
    }
}

void NandDevice::StartSetup(Die& d, Phase phase) {
    d.phase = phase;
    d.addrCycles = 0;
    // DieAddress ORs its bytes into col and row, so leftovers of the previous address would mix
    // into the new one.
    d.col = 0;
    d.row = 0;
}

// Follows the entry sequence and returns true if it consumed the byte. With the entry A5h 5Ah, A5h
// sets otpMatch to 1 and 5Ah completes the sequence and turns OTP mode on. A5h followed by 70h
// records a broken sequence and returns false, so 70h is still carried out.
bool NandDevice::OtpEntryStep(Die& d, u8 c) {
    const std::vector<u8>& entry = desc_.otp.entry;
    if (entry.empty()) return false;
    if (c != entry[d.otpMatch]) {
        if (d.otpMatch == 0) return false;
        Record(&d, "OTP entry sequence broken by %02Xh", c);
        d.otpMatch = 0;
        // The byte that breaks the sequence may itself begin a new one: after A5h A5h the second
        // A5h counts as the first match again.
        if (c != entry[0]) return false;
    }
    if (d.otpMatch == 0) EndSequence(d, c);
    if (++d.otpMatch == entry.size()) {
        d.otpMatch = 0;
        d.otp = true;
    }
    return true;
}

// A new command ends whatever sequence was pending; say so where the pending one was cut off.
void NandDevice::EndSequence(Die& d, u8 c) {
    // Leaves the die in Idle whatever was pending, so a caller that starts a new phase must set it
    // after this call.
    switch (d.phase) {
    case Phase::ReadAddr:
        // A complete address left without 30h is the reset sequence's habit and harmless.
        if (d.addrCycles > 0 && d.addrCycles < desc_.colCycles + desc_.rowCycles)
            Record(&d, "read address cut off after %u cycles by %02Xh", d.addrCycles, c);
        break;
    case Phase::ProgAddr:
    case Phase::ProgData:
        // Without a program confirm the OTP data are already stored word by word.
        if (!(d.otp && !desc_.otp.progConfirm && d.phase == Phase::ProgData))
            Record(&d, "program sequence abandoned by %02Xh, nothing programmed", c);
        break;
    case Phase::EraseAddr:
        Record(&d, "erase sequence abandoned by %02Xh", c);
        break;
    case Phase::IdAddr:
        Record(&d, "90h without its address, ended by %02Xh", c);
        break;
    case Phase::Idle:
    case Phase::Rejected:
        break;
    }
    d.phase = Phase::Idle;
}

// Takes one address cycle, least significant byte first. With 2 column and 3 row cycles, 00h 04h
// 40h 01h 00h gives column 0x0400 = 1024 and row 0x000140 = 320, which is block 5, page 0 at 64
// pages a block.
void NandDevice::DieAddress(Die& d, u8 a) {
    Settle(d);
    u32 total = 0;
    u32 cols = 0;
    switch (d.phase) {
    case Phase::Rejected:
        return;
    case Phase::IdAddr:
        if (a != 0x00) Record(&d, "ID address %02Xh not modelled, ID bytes given", a);
        d.out = Output::Id;
        d.ptr = 0;
        if (idOverridden_) lastFault_ = DeviceFault::Of(DeviceFault::kWrongId);
        d.phase = Phase::Idle;
        return;
    case Phase::ReadAddr:
    case Phase::ProgAddr:
        total = desc_.colCycles + desc_.rowCycles;
        cols = desc_.colCycles;
        break;
    case Phase::EraseAddr:
        // cols stays 0 here, so the first cycle of an erase address already belongs to the row.
        total = desc_.rowCycles;
        break;
    case Phase::Idle:
    case Phase::ProgData:
        Record(&d, "address %02Xh outside an address phase", a);
        return;
    }
    // Reached when a complete read or erase address is still waiting for its confirm. The extra
    // cycle is ignored and the setup remains usable.
    if (d.addrCycles >= total) {
        Record(&d, "extra address cycle %02Xh", a);
        return;
    }
    const u32 i = d.addrCycles++;
    if (i < cols)
        d.col |= static_cast<u32>(a) << (8 * i);
    else
        d.row |= static_cast<u32>(a) << (8 * (i - cols));
    if (d.addrCycles == total) AddressComplete(d);
}

// Splits the row into physical block and page, and returns false if it lies outside the die or OTP
// area; the outputs are then of no use. Row 320 on a die with local blocks and firstBlk 4096 gives
// block 5 + 4096 = 4101. The sum is made in 64 bits so that a large row cannot wrap back into
// range.
bool NandDevice::ResolveRow(const Die& d, u32& block, u32& page) const {
    if (d.otp) {
        block = 0;
        page = d.row;
        return d.row < desc_.otp.pages;
    }
    const NandDieDesc& die = desc_.dies[d.index];
    const u64 addrBlock = d.row / desc_.pagesPerBlock;
    const u64 phys = addrBlock + (die.localBlocks ? die.firstBlk : 0);
    page = d.row % desc_.pagesPerBlock;
    block = static_cast<u32>(phys);
    return phys >= die.firstBlk && phys <= die.lastBlk;
}

// Acts on the last address cycle. A program goes on to data input and a read without a confirm
// loads at once; a read with a confirm and an erase stay in their phase until the confirm comes.
void NandDevice::AddressComplete(Die& d) {
    if (!ResolveRow(d, d.block, d.page)) {
        Record(&d, "row %06Xh outside the %s", d.row, d.otp ? "OTP area" : "die");
        d.phase = Phase::Rejected;
        return;
    }
    if (d.phase == Phase::ProgAddr) {
        d.phase = Phase::ProgData;
        // The column is not checked here. One beyond the page is caught by the ptr comparisons
        // when data are written or read.
        d.ptr = d.col;
        return;
    }
    const bool confirmed = d.otp ? desc_.otp.readConfirm.has_value() : desc_.readConfirm;
    if (d.phase == Phase::ReadAddr && !confirmed) LoadPage(d);
}

// Fills the register at once and then starts the busy period, during which DieRead refuses the
// data. Bit flips are applied to this copy, so the cells keep their true content and raw reads do
// not show the flips.
void NandDevice::LoadPage(Die& d) {
    ArrayOf(d).ReadPage(d.block, d.page, d.reg.data());
    if (!d.otp) {
        u32 flipped = 0;
        const auto row = bitFlipsByRow_.find(RowKey(d.block, d.page));
        if (row != bitFlipsByRow_.end())
            for (u32 i : row->second) {
                const ReadBitFlip& f = bitFlips_[i];
                // An armed flip is one whose page was programmed over the bus since its last
                // erase.
                if (f.onlyOnceProgrammed && !bitFlipArmed_[i]) continue;
                d.reg[f.word] ^= static_cast<u16>(1u << f.bit);
                ++flipped;
            }
        if (flipped) lastFault_ = DeviceFault::Of(DeviceFault::kFlippedBits, d.block, d.page, flipped);
    }
    d.phase = Phase::Idle;
    d.out = Output::Page;
    d.ptr = d.col;
    // Reading past the end is recorded once per page load, while overReads_ goes on counting.
    d.pastEndTold = false;
    if (d.otp)
        StartBusy(d, desc_.timing.otpRead, kStuckNever);
    else
        StartBusy(d, desc_.timing.read, kStuckOnRead, "read");
}

void NandDevice::DieWrite(Die& d, u16 v) {
    Settle(d);
    if (d.phase == Phase::Rejected) return;
    if (d.phase != Phase::ProgData) {
        Record(&d, "data %04Xh outside program data input", v);
        return;
    }
    if (d.ptr >= pageWords_) {
        Record(&d, "data %04Xh past the page end", v);
        return;
    }
    d.reg[d.ptr] = v;
    // Without a program confirm there is no later step that would store the data, so the word goes
    // into the OTP cells now.
    if (d.otp && !desc_.otp.progConfirm) d.otpArea.Program(d.block, d.page, d.ptr, &v, 1);
    ++d.ptr;
}

// Creates a block's record at its first program or erase. Untouched blocks have none, and the
// count functions report 0 for them.
NandDevice::History& NandDevice::HistoryOf(u32 block) {
    History& h = history_[block];
    if (h.programs.empty()) {
        h.programs.assign(desc_.pagesPerBlock, 0);
        h.sinceErase.assign(desc_.pagesPerBlock, 0);
    }
    return h;
}

// Turns the filled register into pending work. Failures are decided here, but the cells change
// when the work finishes, so the register has to stay as it is until then. OTP programs skip all
// that and are stored at once.
void NandDevice::CommitProgram(Die& d) {
    d.phase = Phase::Idle;
    // Under write protection the confirm has no effect beyond ending the sequence: no busy time,
    // no history entry and no new result.
    if (writeProtect_) return;
    if (d.otp) {
        d.otpArea.Program(d.block, d.page, 0, d.reg.data(), desc_.PageWords());
        d.fail = false;
        StartBusy(d, desc_.timing.otpProgram, kStuckNever);
        return;
    }
    History& h = HistoryOf(d.block);
    ++h.programs[d.page];
    // Testing for equality reports an overrun once per erase. With a limit of 4 the fifth program
    // is recorded and the sixth is not.
    if (++h.sinceErase[d.page] == kPartialPrograms + 1)
        Record(&d, "page %u of block %u programmed more than %u times since the block's erase", d.page, d.block,
               kPartialPrograms);
    // pagesUsed is one more than the highest page programmed since the erase. After page 7 it is
    // 8, so page 3 warns (4 < 8), while programming page 7 again does not (8 < 8 is false).
    if (d.page + 1 < h.pagesUsed)
        Warn(&d, "page %u of block %u programmed after page %u of the same block", d.page, d.block, h.pagesUsed - 1);
    h.pagesUsed = std::max(h.pagesUsed, d.page + 1);
    const auto row = bitFlipsByRow_.find(RowKey(d.block, d.page));
    if (row != bitFlipsByRow_.end())
        for (u32 i : row->second) bitFlipArmed_[i] = true;
    u32 words = kAllWords;
    bool fail = false;
    auto bad = badBlocks_.find(d.block);
    if (bad != badBlocks_.end()) Warn(&d, "program of factory bad block %u page %u", d.block, d.page);
    // A bad block that cannot be programmed fails with no words stored, and does not use up an
    // injected failure's succeedFirst count. A programmable bad block just gets the warning above.
    if (bad != badBlocks_.end() && !bad->second.programmable) {
        words = 0;
        fail = true;
    } else if (const ProgramFailure* f = Triggered(programFailures_, [&](const ProgramFailure& pf) {
                   return pf.block == d.block && (pf.page == kAnyPage || pf.page == d.page);
               })) {
        words = f->wordsProgrammed;
        fail = true;
    }
    d.work = Die::Work::Program;
    d.workWords = std::min(words, desc_.PageWords());
    d.fail = fail;
    d.resultUnread = true;
    d.resultOf = Die::Work::Program;
    if (fail) lastFault_ = DeviceFault::Of(DeviceFault::kProgramFail, d.block, d.page);
    StartBusy(d, desc_.timing.program, kStuckOnProgram, "program");
    // With a program time of 0 the die is due already, so it is settled now and not left until the
    // next cycle.
    Settle(d);
}

// Starts a block erase. A failing one takes its busy time too, but sets no work, so the cells and
// the per-page counts stay as they were; the erase counter goes up in both cases.
void NandDevice::CommitErase(Die& d) {
    d.phase = Phase::Idle;
    if (writeProtect_) return;
    History& h = HistoryOf(d.block);
    ++h.erases;
    auto bad = badBlocks_.find(d.block);
    if (bad != badBlocks_.end()) Warn(&d, "erase of factory bad block %u", d.block);
    bool fail = bad != badBlocks_.end() && !bad->second.erasable;
    if (!fail)
        fail = Triggered(eraseFailures_, [&](const EraseFailure& ef) { return ef.block == d.block; }) != nullptr;
    if (!fail) {
        // The counts are cleared when the erase is accepted, not when it ends, so an erase that is
        // cut off later has cleared them as well.
        std::fill(h.sinceErase.begin(), h.sinceErase.end(), 0);
        h.pagesUsed = 0;
        d.work = Die::Work::Erase;
    }
    d.fail = fail;
    d.resultUnread = true;
    d.resultOf = Die::Work::Erase;
    if (fail) lastFault_ = DeviceFault::Of(DeviceFault::kEraseFail, d.block);
    StartBusy(d, desc_.timing.erase, kStuckOnErase, "erase");
    Settle(d);
}

// Answers one read cycle. Status is tested before busy because the host polls it while the die
// works. A read with nothing valid to give is recorded and returns an erased word.
u16 NandDevice::DieRead(Die& d) {
    Settle(d);
    if (!OutputPhase(d)) {
        Record(&d, "data read in the middle of a command sequence");
        return erased_;
    }
    if (d.status) return StatusRead(d);
    if (Busy(d)) {
        Record(&d, "data read while busy");
        return erased_;
    }
    switch (d.out) {
    case Output::Page:
        if (d.ptr < pageWords_) return d.reg[d.ptr++];
        ++overReads_;
        if (!d.pastEndTold) {
            d.pastEndTold = true;
            Record(&d, "data read past the end of block %u page %u", d.block, d.page);
        }
        return static_cast<u16>(kPastPageEnd & erased_);
    case Output::Id: {
        const std::vector<u8>& id = IdBytes(d);
        if (d.ptr < id.size()) return id[d.ptr++];
        return 0x00;
    }
    case Output::None:
        break;
    }
    Record(&d, "data read with no data output");
    return erased_;
}

// An injected ID replaces that of all dies, so two dies can no longer be told apart by it.
const std::vector<u8>& NandDevice::IdBytes(const Die& d) const {
    return idOverridden_ ? idOverride_ : desc_.dies[d.index].idBytes;
}

// Counts every message but keeps the text of the first kMaxViolationTexts, so a long faulty run
// cannot grow the list without end. Texts are cut at 159 characters.
void NandDevice::Note(Notes& notes, const Die* d, const char* fmt, va_list args) {
    ++notes.count;
    if (notes.texts.size() >= kMaxViolationTexts) return;
    char text[160];
    std::vsnprintf(text, sizeof text, fmt, args);
    notes.texts.push_back(d ? "die " + std::to_string(d->index) + ": " + text : std::string(text));
}

void NandDevice::Record(const Die* d, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Note(violations_, d, fmt, args);
    va_end(args);
}

// Kept apart from the violations: used here for pages programmed out of order and for work on
// factory bad blocks.
void NandDevice::Warn(const Die* d, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Note(warnings_, d, fmt, args);
    va_end(args);
}

void NandDevice::ClearViolations() {
    violations_ = {};
    warnings_ = {};
}

// Counts the erases accepted over the bus, including those that failed.
u32 NandDevice::EraseCount(u32 block) const {
    auto it = history_.find(block);
    return it == history_.end() ? 0 : it->second.erases;
}

// A total over the device's life, which erases do not reset; sinceErase is the count that starts
// again. A page outside the block gives 0.
u32 NandDevice::ProgramCount(u32 block, u32 page) const {
    auto it = history_.find(block);
    return it == history_.end() || page >= it->second.programs.size() ? 0 : it->second.programs[page];
}

// ---- Direct array access ----------------------------------------------------------------------

void NandDevice::PackCells(const u16* cells, u32 n, u8* out) const {
    // On a 16-bit bus the high byte goes first: 0xADB3 becomes AD B3. On an 8-bit bus a cell gives
    // one byte. The buffer must hold n * BytesPerWord() bytes.
    for (u32 i = 0; i < n; ++i) {
        if (desc_.busWidth == 16)
            Be16Store(out + 2 * i, cells[i]);
        else
            out[i] = static_cast<u8>(cells[i]);
    }
}

// The reverse of PackCells. Less than a page is accepted, but not a split word: on a 16-bit bus 5
// bytes throw, as does anything above 2112 bytes for a page of 1056 words.
std::vector<u16> NandDevice::UnpackCells(const u8* bytes, size_t count, u32 maxCells) const {
    const u32 width = desc_.BytesPerWord();
    if (count % width != 0 || count / width > maxCells)
        throw std::invalid_argument("NAND raw write: not a whole number of words within the page");
    std::vector<u16> cells(count / width);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = width == 2 ? Be16Load(bytes + 2 * i) : bytes[i];
    return cells;
}

// Brings the dies up to the present before the cells are accessed directly. The const_cast is
// there because the const raw readers need it too. With the power off nothing is pending, as
// PowerOff has finished or cut off the work.
void NandDevice::SettleAll() const {
    if (!powered_) return;
    NandDevice* self = const_cast<NandDevice*>(this);
    for (Die& d : self->dies_) self->Settle(d);
}

u16 NandDevice::ReadWordRaw(u32 block, u32 page, u32 col) const {
    SettleAll();
    return array_.Word(block, page, col);
}

void NandDevice::ReadPageRaw(u32 block, u32 page, u8* out) const {
    SettleAll();
    std::vector<u16> cells(desc_.PageWords());
    array_.ReadPage(block, page, cells.data());
    PackCells(cells.data(), desc_.PageWords(), out);
}

std::vector<u8> NandDevice::ReadPageRaw(u32 block, u32 page) const {
    std::vector<u8> out(desc_.PageBytes());
    ReadPageRaw(block, page, out.data());
    return out;
}

void NandDevice::ReadBlockRaw(u32 block, u8* out) const {
    for (u32 p = 0; p < desc_.pagesPerBlock; ++p) ReadPageRaw(block, p, out + static_cast<size_t>(p) * desc_.PageBytes());
}

std::vector<u8> NandDevice::ReadBlockRaw(u32 block) const {
    std::vector<u8> out(desc_.BlockBytes());
    ReadBlockRaw(block, out.data());
    return out;
}

bool NandDevice::IsBlockErased(u32 block) const {
    SettleAll();
    return array_.IsErased(block);
}

std::vector<u32> NandDevice::ProgrammedBlocks() const {
    SettleAll();
    return array_.ProgrammedBlocks();
}

// Raw writes go straight into the cells. They leave the history alone and arm no bit flips, so
// such a page does not count as programmed.
void NandDevice::WriteWordRaw(u32 block, u32 page, u32 col, u16 value) {
    if (col >= desc_.PageWords()) throw std::out_of_range("NAND raw write: column past the page");
    SettleAll();
    array_.Write(block, page, col, &value, 1);
}

// A shorter buffer changes just the first words of the page. A bad length throws before any cell
// is written.
void NandDevice::WritePageRaw(u32 block, u32 page, const u8* bytes, size_t count) {
    SettleAll();
    const std::vector<u16> cells = UnpackCells(bytes, count, desc_.PageWords());
    array_.Write(block, page, 0, cells.data(), static_cast<u32>(cells.size()));
}

// The length is checked before the first page, so a wrong size cannot leave the block half
// written.
void NandDevice::WriteBlockRaw(u32 block, const u8* bytes, size_t count) {
    if (count != desc_.BlockBytes()) throw std::invalid_argument("NAND raw write: not a whole block");
    for (u32 p = 0; p < desc_.pagesPerBlock; ++p)
        WritePageRaw(block, p, bytes + static_cast<size_t>(p) * desc_.PageBytes(), desc_.PageBytes());
}

u16 NandDevice::ReadOtpWordRaw(u32 die, u32 page, u32 col) const {
    // The OTP area is block 0 of an array of its own, and can be read here whether or not the die
    // is in OTP mode.
    return OtpArea(die, page).Word(0, page, col);
}

std::vector<u8> NandDevice::ReadOtpPageRaw(u32 die, u32 page) const {
    std::vector<u16> cells(desc_.PageWords());
    OtpArea(die, page).ReadPage(0, page, cells.data());
    std::vector<u8> out(desc_.PageBytes());
    PackCells(cells.data(), desc_.PageWords(), out.data());
    return out;
}

void NandDevice::WriteOtpPageRaw(u32 die, u32 page, const u8* bytes, size_t count) {
    // Called for its range checks alone. The reference it returns is const, so the write below
    // goes through dies_, with die known to be valid.
    OtpArea(die, page);
    const std::vector<u16> cells = UnpackCells(bytes, count, desc_.PageWords());
    dies_[die].otpArea.Write(0, page, 0, cells.data(), static_cast<u32>(cells.size()));
}

// Returns its argument, so the check can stand inside the subscript.
u32 NandDevice::DieIndex(u32 die) const {
    if (die >= dies_.size()) throw std::out_of_range("NAND device: no die " + std::to_string(die));
    return die;
}

// Compares with the described page count and not with the array, which has one page even without
// an OTP area; in that case any page throws.
const NandArray& NandDevice::OtpArea(u32 die, u32 page) const {
    if (page >= desc_.otp.pages) throw std::out_of_range("NAND OTP: page outside the OTP area");
    return dies_[DieIndex(die)].otpArea;
}

}  // namespace sim
