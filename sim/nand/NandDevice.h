// A simulated NAND package in one socket, driven one bus cycle at a time by the board model.
//
// Bus cycles. Command / Address / WriteData / ReadData are one CLE, ALE, data-in and data-out
// cycle each; they reach the dies whose CE# is asserted (SetCE). The commands modelled are
// FFh reset, 90h-00h read ID, 70h read status, 00h-address-30h page read (00h alone after 70h:
// back to data output; 30h without an address: data output again, no new busy time),
// 80h-address-data-10h program, 60h-row-D0h block erase, and the OTP entry sequence of the
// description. Addresses are colCycles column bytes (bus words on a 16-bit bus) and rowCycles
// row bytes (block * pagesPerBlock + page), least significant byte first; an erase takes the
// row bytes only.
//
// Status. After 70h every data read returns the status until 00h, 90h or FFh: bit 7 = WP# high
// (not protected), bit 6 and bit 5 = ready, bit 0 = FAIL of the last program or erase (shown
// only while ready; cleared by a reset and by the next program or erase). The high byte is
// 0x00 on a 16-bit bus, so the status and the ID bytes compare as whole words.
//
// Data. A page read copies the page into the page register (where injected bit flips apply)
// and data reads walk it from the addressed column; past the last spare word they return
// kPastPageEnd, a pattern that is not all ones, as undriven sense amplifiers would (counted
// in OverReads, and a violation). A program loads the page register with erased cells at 80h,
// the data cycles fill it from the column, and 10h starts the program of the whole register
// into the array (ANDed). Program and erase take effect when their busy time is over; a reset
// or power-off before then cuts them off and leaves the page or block indeterminate: the
// share of the page's words (of the block's pages) that the time passed allows is written
// (erased), the rest is left as it was. On an 8-bit bus only the low byte carries data:
// writes keep it, reads return 0xFF in the high byte (undriven lines).
//
// Time. Busy periods are deadlines on a clock (SimClock) in the unit of the description's
// timing: polls for "fast", nanoseconds otherwise. A device on a board runs on the board's
// clock (UseClock); one on its own keeps its own, which each of its read cycles and each
// PollReady advance by one poll and one data cycle, and Elapse by the given amount. Time
// passes for every die of the package, selected or not.
//
// Power and selection. The device starts powered off with CE# high. While powered off or with
// no die selected, cycles have no effect: reads return 0xFFFF (the bus pull-ups) and R/B# reads
// ready; command, address and data cycles sent that way are recorded as violations, reads are
// not (the algorithm reads an idle bus on purpose at times). PowerOn resets every die's state
// machine; the array and the OTP areas keep their contents across power cycles.
//
// Violations. Device-level protocol faults are recorded as text: commands other than 70h/FFh
// while busy (the whole rejected sequence is then dropped), FFh while a program or erase is
// busy, a program or erase result nobody read (lost to the next command, a reset or power-off
// of a live socket; a result is read by a status read once the die is ready, while the reader
// sees the FAIL bit: SetFailBitSeen), more than kPartialPrograms programs of a page between
// erases, reads past the page end, address or data cycles outside their phase, extra address
// cycles, sequences abandoned half-way (80h... or 60h... ended by anything but their confirm
// or FFh), confirms without their setup, rows outside the die, data reads while busy,
// mid-sequence or with nothing to output, unknown commands, reads with two dies selected. A
// 00h with a complete address that is then left without 30h (the algorithm's reset sequence
// does this) is accepted silently, as is 80h-address-FFh.
//
// Warnings. What datasheets of this class forbid but a format or scheme may do on purpose is
// recorded apart: a page programmed below one already programmed since the block's erase, and
// a program or erase of a factory bad block.
#pragma once
#include <cstdarg>
#include <string>
#include <unordered_map>
#include <vector>

#include "basetypes.h"
#include "sim/nand/NandArray.h"
#include "sim/nand/NandCommands.h"
#include "sim/nand/NandDescription.h"
#include "sim/nand/NandFaults.h"
#include "sim/nand/SimClock.h"

namespace sim {

class NandDevice {
public:
    // Throws std::invalid_argument for an inconsistent description or fault list.
    explicit NandDevice(NandDescription desc = NandDescription::ThisDevice(), const NandFaults& faults = {});

    // ---- Bus side -------------------------------------------------------------------------
    // The board issues these once per bus cycle and socket, so the page data cycles of a
    // program and of a read-out run inline here: on a board, once a cycle through the full model
    // has found the one selected die streaming its page register (data output of a ready die
    // after a page read, or data input after 80h and the address), each further cycle is one step
    // of a pointer into the register (a run), until the register's end or any other call to the
    // device, which ends the run and puts the register's column pointer back. Status reads are
    // inline too. Everything else, violations included, goes through the full cycle model.
    void Command(u8 cmd);
    void Address(u8 addr);
    __attribute__((always_inline)) void WriteData(u16 data) {
        if (in_.next != in_.end) {
            *in_.next++ = static_cast<u16>(data & erased_);
            return;
        }
        WriteDataPath(data);
    }
    __attribute__((always_inline)) u16 ReadData() {
        if (out_.next != out_.end) return static_cast<u16>(*out_.next++ | driveHigh_);
        // Status polls while a die is busy are the commonest read of all.
        if (soloDie_.p && soloDie_.p->status && OutputPhase(*soloDie_.p)) {
            const u16 value = Drive(StatusRead(*soloDie_.p));
            OwnTick();
            return value;
        }
        return ReadDataPath();
    }
    // n words of page data at once, as a sequencer moves them: the page register's words from
    // the column pointer on (which moves past them), or null where the cycles would not all be
    // plain page output of a ready die (the caller then reads word by word). 8-bit bus: without
    // the undriven high byte (DriveHigh).
    const u16* ReadPageWords(u32 n);
    // The same for data input: false where the words would not all be plain page data input.
    bool WritePageWords(const u16* words, u32 n);
    u16 DriveHigh() const { return driveHigh_; }
    // Runs and the sequencer's bulk transfers on or off; off, every cycle takes the paths a
    // device on its own takes (the equivalence checks of the runs compare against that).
    void UseRuns(bool on) {
        EndRuns();
        runsOn_ = on;
    }
    // R/B#: true when no die is busy (also when powered off or absent: the pull-up).
    bool Ready() const;
    // One R/B# sample; on its own clock it takes a poll: returns Ready() as it was before.
    bool PollReady();
    // A device on its own: lets `amount` of its timing's unit pass (polls or ns).
    void Elapse(u64 amount);
    // Runs on `clock` (the board's) from now on; null: on its own clock again.
    void UseClock(const SimClock* clock) {
        EndRuns();
        external_ = clock;
    }
    u64 Now() const { return pollUnit_ ? Clock().polls : Clock().ns; }
    // R/B# samples, `step` of the timing's unit apart and the first one now, that see the
    // device busy before one sees it ready; kNeverReady for a die stuck busy.
    u64 SamplesBusy(u64 step) const;
    static constexpr u64 kNeverReady = ~u64{0};
    // Whether a status read now delivers the FAIL bit to its reader (a comparator that
    // compares bit 0, or a reader that takes the whole word). The board keeps it up to date.
    void SetFailBitSeen(bool seen) { failBitSeen_ = seen; }
    // CE# of die 0, or of the given die; true = asserted (pin low).
    void SetCE(bool enabled) { SetCE(0, enabled); }
    void SetCE(u32 die, bool enabled);
    bool CE(u32 die = 0) const;
    // WP#: true = asserted (pin low): programs and erases are ignored, status bit 7 reads 0.
    void SetWriteProtect(bool asserted) { writeProtect_ = asserted; }
    void PowerOn();
    // `live`: the socket is still in the job (a result left unread there is a violation).
    void PowerOff(bool live = true);
    bool Powered() const { return powered_; }

    // ---- Set-up and inspection --------------------------------------------------------------
    // Adds faults to those already given (factory marks are written at once). Throws
    // std::invalid_argument for a block, page, word or bit outside the device.
    void Inject(const NandFaults& faults);
    bool Present() const { return !absent_; }
    // A block the factory marked bad (one of the faults given).
    bool IsFactoryBad(u32 block) const { return badBlocks_.count(block) != 0; }
    // The last fault the device showed (a FAIL status, a stuck busy, flipped bits read, a wrong
    // ID answered) since ClearLastFault; kAbsent for an absent device.
    DeviceFault LastFault() const { return absent_ ? DeviceFault::Of(DeviceFault::kAbsent) : lastFault_; }
    void ClearLastFault() { lastFault_ = {}; }
    const NandDescription& Description() const { return desc_; }
    u32 DieCount() const { return static_cast<u32>(dies_.size()); }

    const std::vector<std::string>& Violations() const { return violations_.texts; }
    // Every violation counts here; the text list keeps the first kMaxViolationTexts.
    u64 ViolationCount() const { return violations_.count; }
    const std::vector<std::string>& Warnings() const { return warnings_.texts; }
    u64 WarningCount() const { return warnings_.count; }
    void ClearViolations();
    static constexpr size_t kMaxViolationTexts = 256;
    // Programs of one page between two erases that datasheets of this class allow.
    static constexpr u32 kPartialPrograms = 4;
    static constexpr u16 kPastPageEnd = 0x5A5A;
    u64 OverReads() const { return overReads_; }
    // Erases / programs the device received for a block or page (failed ones included).
    u32 EraseCount(u32 block) const;
    u32 ProgramCount(u32 block, u32 page) const;

    // ---- Direct array access (physical blocks; no faults, no busy time, no violations) ----
    // Byte buffers hold each bus word high byte first (word k = buf[2k] << 8 | buf[2k+1]);
    // on an 8-bit bus one byte per cell. Pages are main then spare area.
    u16 ReadWordRaw(u32 block, u32 page, u32 col) const;
    void ReadPageRaw(u32 block, u32 page, u8* out) const;  // PageBytes() bytes
    std::vector<u8> ReadPageRaw(u32 block, u32 page) const;
    void ReadBlockRaw(u32 block, u8* out) const;  // BlockBytes() bytes
    std::vector<u8> ReadBlockRaw(u32 block) const;
    bool IsBlockErased(u32 block) const;
    std::vector<u32> ProgrammedBlocks() const;
    // Preloading: cells are stored as given (not ANDed). A page write takes up to PageBytes()
    // bytes, a whole number of bus words, from column 0.
    void WriteWordRaw(u32 block, u32 page, u32 col, u16 value);
    void WritePageRaw(u32 block, u32 page, const u8* bytes, size_t count);
    // A whole block as ReadBlockRaw gives it (BlockBytes() bytes), factory marks included.
    void WriteBlockRaw(u32 block, const u8* bytes, size_t count);
    // The OTP area of a die (pages 0 .. otp.pages - 1).
    u16 ReadOtpWordRaw(u32 die, u32 page, u32 col) const;
    std::vector<u8> ReadOtpPageRaw(u32 die, u32 page) const;
    void WriteOtpPageRaw(u32 die, u32 page, const u8* bytes, size_t count);

private:
    enum class Phase : u8 { Idle, ReadAddr, ProgAddr, ProgData, EraseAddr, IdAddr, Rejected };
    enum class Output : u8 { None, Page, Id };
    struct Die {
        Die(u32 idx, const NandDescription& d);
        u32 index;
        bool ce = false;
        Phase phase = Phase::Idle;
        Output out = Output::None;
        bool status = false;
        bool fail = false;
        bool otp = false;
        bool stuck = false;
        bool pastEndTold = false;  // the page output's over-read is recorded once
        // The program or erase under way: it takes effect at readyAt; its result (pass or
        // FAIL) is unread until a status read delivers it.
        enum class Work : u8 { None, Program, Erase } work = Work::None;
        bool resultUnread = false;
        Work resultOf = Work::None;
        u32 workWords = 0;  // of a program: the register's words that reach the array
        u64 busySince = 0;
        u64 readyAt = 0;
        u32 otpMatch = 0;
        u32 addrCycles = 0;
        u32 col = 0;
        u32 row = 0;
        u32 block = 0;  // target of the complete address (OTP: block 0 of the OTP area)
        u32 page = 0;
        u32 ptr = 0;    // column pointer of data output and data input
        std::vector<u16> reg;  // page register
        NandArray otpArea;
    };

    static constexpr u32 kNoDie = 0xFFFFFFFFu;

    void WriteDataCycle(u16 data);
    u16 ReadDataCycle();
    void WriteDataPath(u16 data);
    u16 ReadDataPath();
    // Runs only on a board's clock: a device on its own ticks its clock at every cycle.
    bool RunsAllowed() const { return runsOn_ && external_; }
    // Whether the die streams its page register out as plain data output.
    bool PageOutputPlain(const Die& d) const {
        return OutputPhase(d) && !d.status && d.out == Output::Page && !Busy(d) && d.work == Die::Work::None;
    }
    void EndRuns() {
        Die* d = runDie_.p;
        if (!d) return;
        if (out_.next) d->ptr = static_cast<u32>(out_.next - d->reg.data());
        if (in_.next) d->ptr = static_cast<u32>(in_.next - d->reg.data());
        out_.Clear();
        in_.Clear();
        runDie_.p = nullptr;
    }
    void UpdateSelection();
    u32 DieIndex(u32 die) const;
    const NandArray& OtpArea(u32 die, u32 page) const;
    u64 RowKey(u32 block, u32 page) const { return u64{block} * desc_.pagesPerBlock + page; }
    bool WriteCycleReaches(const char* kind, u32 value);
    void DieCommand(Die& d, u8 c);
    void DieAddress(Die& d, u8 a);
    void DieWrite(Die& d, u16 v);
    u16 DieRead(Die& d);
    void ResetState(Die& d);
    void EndSequence(Die& d, u8 c);
    bool OtpEntryStep(Die& d, u8 c);
    void StartSetup(Die& d, Phase phase);
    void AddressComplete(Die& d);
    bool ResolveRow(const Die& d, u32& block, u32& page) const;
    void LoadPage(Die& d);
    void CommitProgram(Die& d);
    void CommitErase(Die& d);
    void StartBusy(Die& d, u64 duration, u32 stuckEvent, const char* during = "");
    bool Busy(const Die& d) const { return d.stuck || Now() < d.readyAt; }
    // The work under way takes effect once its time is over.
    void Settle(Die& d) {
        if (d.work != Die::Work::None && Now() >= d.readyAt) Finish(d, d.work == Die::Work::Program ? d.workWords : desc_.pagesPerBlock);
    }
    // Writes `share` words of a program (pages of an erase) and ends the work.
    void Finish(Die& d, u32 share);
    // What raw access sees: the array once every program or erase whose time is over has
    // taken effect (time passes for the device whether anything looks or not).
    void SettleAll() const;
    // A reset or power-off reaches a die whose program or erase is not over.
    void CutOff(Die& d);
    // Whether the result of the last program or erase is still to be read when `by` comes.
    void ResultLost(Die& d, const char* by);
    const SimClock& Clock() const { return external_ ? *external_ : ownClock_; }
    void OwnTick() {
        if (external_) return;
        ++ownClock_.polls;
        ownClock_.ns += desc_.timing.cycle;
    }
    struct History {
        u32 erases = 0;
        std::vector<u32> programs;    // per page, since the device was made
        std::vector<u8> sinceErase;   // per page, since the block's last erase
        u32 pagesUsed = 0;            // pages below the highest programmed since the erase, + 1
    };
    History& HistoryOf(u32 block);
    // Whether a data read in this phase may output (reads inside a command sequence may not).
    static bool OutputPhase(const Die& d) {
        return d.phase == Phase::Idle || d.phase == Phase::Rejected || (d.phase == Phase::ReadAddr && d.addrCycles == 0);
    }
    u16 Status(const Die& d) const {
        u16 s = writeProtect_ ? 0 : kStatusNotProtected;
        if (!Busy(d)) s |= kStatusReady | kStatusArrayReady | (d.fail ? kStatusFail : 0);
        return s;
    }
    // A status read in status mode: the die's work takes effect once its time is over, and the
    // result counts as read when the reader sees FAIL on a ready die.
    u16 StatusRead(Die& d) {
        Settle(d);
        if (d.resultUnread && failBitSeen_ && !Busy(d)) d.resultUnread = false;
        return Status(d);
    }
    u16 Drive(u16 v) const { return desc_.busWidth == 16 ? v : static_cast<u16>(0xFF00 | (v & 0xFF)); }
    NandArray& ArrayOf(Die& d) { return d.otp ? d.otpArea : array_; }
    const std::vector<u8>& IdBytes(const Die& d) const;
    void PackCells(const u16* cells, u32 n, u8* out) const;
    std::vector<u16> UnpackCells(const u8* bytes, size_t count, u32 maxCells) const;
    struct Notes {
        std::vector<std::string> texts;
        u64 count = 0;
    };
    void Record(const Die* d, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void Warn(const Die* d, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    static void Note(Notes& notes, const Die* d, const char* fmt, va_list args);

    NandDescription desc_;
    u32 pageWords_;
    u16 erased_;  // also the mask of the data lines a cell has
    NandArray array_;
    std::vector<Die> dies_;
    // Kept by UpdateSelection whenever power, presence or a CE# changes: the dies with CE#
    // asserted, and the one a cycle reaches alone (kNoDie while powered off, absent, or with
    // none or several selected).
    u32 selected_ = 0;
    u32 solo_ = kNoDie;
    // &dies_[solo_] for the fast paths. A copy starts without it (the pointer would name the
    // other device's die) and takes the ordinary path until its selection next changes.
    struct DieCache {
        Die* p = nullptr;
        DieCache() = default;
        DieCache(const DieCache&) {}
        DieCache& operator=(const DieCache&) {
            p = nullptr;
            return *this;
        }
    } soloDie_;
    bool powered_ = false;
    bool writeProtect_ = false;
    bool absent_ = false;
    // A run over the page register of runDie_: [next, end) of the words still to read (out_) or
    // to write (in_). A copy starts without one.
    struct Run {
        u16* next = nullptr;
        u16* end = nullptr;
        Run() = default;
        Run(const Run&) {}
        Run& operator=(const Run&) {
            Clear();
            return *this;
        }
        void Set(u16* n, u16* e) {
            next = n;
            end = e;
        }
        void Clear() { next = end = nullptr; }
    };
    Run out_;
    Run in_;
    DieCache runDie_;
    bool runsOn_ = true;
    u16 driveHigh_ = 0;  // what an 8-bit bus reads in the high byte: its pull-ups

    std::unordered_map<u32, FactoryBadBlock> badBlocks_;
    std::vector<ProgramFailure> programFailures_;
    std::vector<EraseFailure> eraseFailures_;
    std::vector<ReadBitFlip> bitFlips_;
    // Per entry of bitFlips_: its page was programmed since the block's last erase.
    std::vector<bool> bitFlipArmed_;
    // Entries of bitFlips_ by page (RowKey) and by block: every page read looks its flips up,
    // and a long fault list must not cost a scan per read.
    std::unordered_map<u64, std::vector<u32>> bitFlipsByRow_;
    std::unordered_map<u32, std::vector<u32>> bitFlipsByBlock_;
    u32 stuckBusy_ = kStuckNever;
    bool idOverridden_ = false;
    std::vector<u8> idOverride_;

    DeviceFault lastFault_;
    SimClock ownClock_;
    const SimClock* external_ = nullptr;
    bool pollUnit_ = false;  // the timing counts polls, not ns
    bool failBitSeen_ = true;

    Notes violations_;
    Notes warnings_;
    u64 overReads_ = 0;
    std::unordered_map<u32, History> history_;
};

}  // namespace sim
