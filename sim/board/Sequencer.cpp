// The accelerated FPGA's NAND sequencer: program and compare transfers of one page between
// the block RAM and every enabled socket, with per-socket address bytes.
#include <algorithm>
#include <cstring>

#include "sim/board/Fpga.h"
#include "sim/nand/NandCommands.h"
#include "sim/nand/NandDevice.h"

namespace sim {

namespace {
constexpr u32 kStartProgram = 0x100;
constexpr u32 kStartCompare = 0x200;
constexpr u32 kStartCompareAlt = 0x400;
constexpr u32 kReset = 0x10000;

constexpr u32 kStatusRunning = 0x01;  // also: sequencer time-out

constexpr u32 kCountAddrBytes = 0x7;
constexpr u32 kCountTwoByteRead = 0x10;
constexpr u32 kCountInterleavedVerify = 0x20;
constexpr u32 kCountWidthBits = 0x700;
constexpr u32 kCountWidth8 = 0x300;
constexpr u32 kCountWidth16 = 0x400;

constexpr u32 kStartSecondHalf = 0x20000000;
constexpr u32 kSecondHalfOffsetBytesOld = 0x1000;  // revisions below 4: inside SM_BRAM

constexpr u32 kAddrSetWords = 8;  // address set 1 starts 0x20 bytes after set 0

// Bits set in a 16-bit difference, without the library call the builtin becomes where the target
// has no population-count instruction.
u32 PopCount16(u32 v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return (v + (v >> 8)) & 0x1Fu;
}
}  // namespace

u32 Fpga::SmControlRead() {
    if (smHung_) return kStatusRunning;
    if (smRunning_ > 0) {
        --smRunning_;
        return kStatusRunning;
    }
    if (clock_.ns < smEndNs_) return kStatusRunning;
    return smStatus_ & 0xFFu;
}

void Fpga::SmControlWrite(u32 value) {
    switch (value) {
    case 0: return;
    case kReset: SmReset(); return;
    case kStartProgram: SmStart(true); return;
    case kStartCompare:
    case kStartCompareAlt: SmStart(false); return;
    default: log_.Addf("SM_CONTROL_REG written with 0x%X, which is no sequencer command", value); return;
    }
}

void Fpga::SmReset() {
    smStatus_ = 0;
    smRunning_ = 0;
    smHung_ = false;
    smEndNs_ = 0;
    Reg(kOffSmCompQ) = 0;
    Reg(kOffSmBitErr) = 0;
}

bool Fpga::SmValidate(bool program, u32& words, bool& secondHalf) {
    const u32 count = Reg(kOffSmCount);
    const u32 start = Reg(kOffSmStartAddr);
    const u32 width = count & kCountWidthBits;
    if (width != kCountWidth8 && width != kCountWidth16) {
        log_.Addf("sequencer %s started with no bus width in SM_COUNT_REG (0x%X)", program ? "program" : "compare", count);
        return false;
    }
    const bool wide = width == kCountWidth16;
    // The sequencer drives CLE and ALE only through the REG_CTRL bits switch mask 1 hands it.
    const auto ctrlBit = [](u32 pin) {
        return pin >= kFirstCtrlPin && pin <= kLastCtrlPin ? 1u << (pin - kFirstCtrlPin) : 0u;
    };
    const u32 cle = ctrlBit(wiring_.cle), ale = ctrlBit(wiring_.ale);
    const u32 mask1 = Reg(kOffSmSwitchMask1);
    if (!cle || !ale || (mask1 & cle) != cle || (mask1 & ale) != ale) {
        log_.Addf("sequencer started without CLE and ALE in SM_SWITCH_MASK1_REG (0x%08X)", mask1);
        return false;
    }
    words = start & 0xFFFFu;
    secondHalf = (start & kStartSecondHalf) != 0;
    // The half is chosen by bit 29 alone; the offset field is checked against the layout of
    // this revision and bus width, and only recorded when it differs.
    const u32 offsetField = (start & ~kStartSecondHalf) >> 16;
    const u32 expected = !secondHalf ? 0u : wide ? (HasBram2() ? 0x1000u : 0x800u) : (HasBram2() ? 0x4000u : 0x1000u);
    if (offsetField != expected)
        log_.Addf("SM_START_ADDR_REG buffer offset 0x%X, this FPGA expects 0x%X", offsetField, expected);
    const u32 halfBytes = HasBram2() ? kBramBytes : kSecondHalfOffsetBytesOld;
    const u32 capacity = halfBytes / (wide ? 2u : 1u);
    if (words > capacity) {
        log_.Addf("sequencer transfer of %u bus words, its buffer holds %u", words, capacity);
        return false;
    }
    return true;
}

void Fpga::SmLoadHalf(bool secondHalf, u32 words, bool wide) {
    // Buffer bytes keep the order of the processor's big-endian 32-bit words: bus word j of a
    // 16-bit bus is bytes 2j (high) and 2j+1.
    const std::vector<u32>& ram = secondHalf && HasBram2() ? rams_[kBram2] : rams_[kBram];
    const u32 base = secondHalf && !HasBram2() ? kSecondHalfOffsetBytesOld : 0u;
    smWords_.resize(words);
    u32 j = 0;
    if (wide && fast_)
        // Two bus words a RAM word, high half first.
        for (const u32* w = &ram[base / 4]; j + 2 <= words; j += 2, ++w) {
            smWords_[j] = static_cast<u16>(*w >> 16);
            smWords_[j + 1] = static_cast<u16>(*w);
        }
    for (; j < words; ++j) {
        const u32 b = base + (wide ? 2 * j : j);
        const u32 word = ram[b / 4];
        smWords_[j] = wide ? static_cast<u16>((b & 2) ? word : word >> 16)
                           : static_cast<u16>((word >> (8 * (3 - (b & 3)))) & 0xFFu);
    }
}

void Fpga::SmAddress(NandDevice& dev, u32 socket, bool secondHalf) {
    const u32 n = Reg(kOffSmCount) & kCountAddrBytes;
    const u32 set = secondHalf ? kAddrSetWords : 0u;
    for (u32 c = 0; c < n; ++c) dev.Address(static_cast<u8>(rams_[kAddrRam][set + c] >> (8 * socket)));
}

u64 Fpga::SmCycleNs() const {
    // The devices of a "fast" timing take no time: neither does the sequencer that drives them.
    u64 device = 0;
    for (u32 k = 0; k < enabledCount_; ++k) device = std::max(device, enabledDevices_[k]->Description().timing.cycle);
    return device ? std::max(device, kSequencerCycleNs) : 0;
}

void Fpga::SmCycles(u64 cycles) { clock_.ns += cycles * SmCycleNs(); }

// The sequencer samples R/B# of the sockets in readyMask until each is ready or the limit is
// reached. A sample is one poll of every device and a microsecond of devices whose timing runs
// in ns; the first comes at once.
bool Fpga::SmWaitReady(u32 readyMask, u32& timedOut) {
    if (HasBusyWait() && SmCycleNs()) clock_.ns += u64{Reg(kOffSmBusyWait)} * 1000 / 48;
    u32 pending = 0;
    u64 polls = readyMask ? 1 : 0;
    for (u32 i = 0; i < kSockets; ++i) {
        if (!(readyMask & (1u << i))) continue;
        const NandDevice& dev = *devices_[i];
        const bool inNs = dev.Description().timing.unit == NandTiming::Unit::Ns;
        const u64 busy = dev.SamplesBusy(inNs ? kSequencerSampleNs : 1);
        if (busy >= readyLimit_) pending |= 1u << i;
        polls = std::max(polls, std::min<u64>(busy, readyLimit_ - 1) + 1);
    }
    clock_.ticks += polls;
    clock_.polls += polls;
    if (SmCycleNs()) clock_.ns += polls * kSequencerSampleNs;
    timedOut |= pending;
    return pending == 0;
}

u32 Fpga::SmCompare(NandDevice& dev, u32 socket, bool wide) {
    const u32 compared = ~Reg(kOffCmpMask) & (wide ? 0xFFFFu : 0x00FFu);
    const u32 n = static_cast<u32>(smWords_.size());
    u32 errors = 0;
    u16 d = kPulledUp;
    if (const u16* page = fast_ && n ? dev.ReadPageWords(n) : nullptr) {
        // The whole page at once: words are looked at one by one only where they differ.
        const u16 high = dev.DriveHigh();
        if (high || compared != 0xFFFFu || std::memcmp(page, smWords_.data(), n * sizeof(u16)) != 0)
            for (u32 k = 0; k < n; ++k)
                if (const u32 diff = (static_cast<u32>(page[k] | high) ^ smWords_[k]) & compared) errors += PopCount16(diff);
        d = static_cast<u16>(page[n - 1] | high);
    } else {
        for (const u16 expected : smWords_) {
            d = dev.ReadData();
            errors += PopCount16((d ^ expected) & compared);
        }
    }
    if (n) Reg(kOffSktIn0 + 2 * socket) = d;
    return errors;
}

// The status read after a program: the sequencer takes the whole word.
bool Fpga::SmProgramFailed(NandDevice& dev) {
    dev.Command(kCmdStatus);
    dev.SetFailBitSeen(true);
    const bool failed = (dev.ReadData() & kStatusFail) != 0;
    dev.SetFailBitSeen(FailBitCompared());
    return failed;
}

void Fpga::SmMismatch(u32 socket, u32 bitErrors) {
    const u32 shift = 4 * socket;
    Reg(kOffSmCompQ) |= 1u << socket;
    Reg(kOffSmBitErr) = (Reg(kOffSmBitErr) & ~(0xFu << shift)) | (std::min(bitErrors, 15u) << shift);
}

void Fpga::SmStart(bool program) {
    if (SmTransferRunning())
        log_.Addf("sequencer %s started before the previous transfer's end was read", program ? "program" : "compare");
    ++(program ? stats_.programTransfers : stats_.compareTransfers);
    smStatus_ = 0;
    Reg(kOffSmCompQ) = 0;
    Reg(kOffSmBitErr) = 0;
    smRunning_ = runningReads_;
    smHung_ = false;

    u32 words = 0;
    bool second = false;
    if (!SmValidate(program, words, second)) {
        smStatus_ = kStatusRunning;  // the sequencer never finishes: its own time-out
        return;
    }
    smHalfInUse_ = second;
    if (hang_) {
        smHung_ = true;
        return;
    }
    const u32 count = Reg(kOffSmCount);
    const bool wide = (count & kCountWidthBits) == kCountWidth16;
    const bool confirmRead = (count & kCountTwoByteRead) != 0;
    const u32 sockets = enabledMask_;
    SmLoadHalf(second, words, wide);
    const auto each = [&](u32 mask, auto&& fn) {
        for (u32 i = 0; i < kSockets; ++i)
            if (mask & (1u << i)) fn(*devices_[i], i);
    };
    const auto readSetup = [&](NandDevice& dev, u32 i) {
        dev.Command(kCmdRead);
        SmAddress(dev, i, second);
        if (confirmRead) dev.Command(kCmdReadConfirm);
    };

    // The transfer runs on its own while the processor goes on: its cycles and waits take
    // modelled time from the start on, and the processor sees it running until its end.
    const u64 startNs = clock_.ns;
    const u64 addrCycles = count & kCountAddrBytes;
    const u64 readSetupCycles = 1 + addrCycles + (confirmRead ? 1 : 0);
    u32 timedOut = 0;
    u32 failed = 0;
    if (program) {
        each(sockets, [&](NandDevice& dev, u32 i) {
            dev.Command(kCmdProgram);
            SmAddress(dev, i, second);
            if (!fast_ || !dev.WritePageWords(smWords_.data(), words))
                for (const u16 w : smWords_) dev.WriteData(w);
        });
        SmCycles(1 + addrCycles + words);
        each(sockets, [&](NandDevice& dev, u32) { dev.Command(kCmdProgramConfirm); });
        SmCycles(1);
        SmWaitReady(sockets, timedOut);
        // A page the device reports as failed fails its socket, like a time-out, so that the
        // result never passes it.
        each(sockets & ~timedOut, [&](NandDevice& dev, u32 i) {
            if (SmProgramFailed(dev)) failed |= 1u << i;
        });
        SmCycles(2);
        if (count & kCountInterleavedVerify) {
            const u32 verify = sockets & ~timedOut & ~failed;
            SmCycles(readSetupCycles);
            each(verify, readSetup);
            SmWaitReady(verify, timedOut);
            each(verify & ~timedOut, [&](NandDevice& dev, u32 i) {
                const u32 errors = SmCompare(dev, i, wide);
                if (errors) {
                    SmMismatch(i, errors);
                    failed |= 1u << i;
                }
            });
            SmCycles(1 + words);
        }
    } else {
        SmCycles(readSetupCycles);
        each(sockets, readSetup);
        SmWaitReady(sockets, timedOut);
        each(sockets & ~timedOut, [&](NandDevice& dev, u32 i) {
            const u32 errors = SmCompare(dev, i, wide);
            if (errors) SmMismatch(i, errors);
        });
        SmCycles(1 + words);
    }
    smEndNs_ = clock_.ns;
    clock_.ns = startNs;
    smStatus_ = ((timedOut | failed) & 0xFu) << 4;
}

}  // namespace sim
