// The stand-in host software: the programming API object the module calls, holding the job's
// settings, image, block selection, event log, socket states and failure records.
#pragma once
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ProgAPI.h"
#include "sim/host/BoardPort.h"

namespace sim {

struct FailureRecord {
    AlgorithmTypes::DEV_OP_E op;
    u8 mask;
    u32 address;
    u16 data;
    // Where the report falls among the event-log entries (entries posted before it) and the
    // board's bus cycles, and what each failed socket's device last did wrong (by socket index).
    size_t eventIndex = 0;
    u64 tick = 0;
    std::array<DeviceFault, 4> device{};
};

// A special feature the module asked for, and what the host answered the last time.
struct FeatureRead {
    std::string name;
    bool asNumber = false;  // through SFValueGet
    bool asString = false;  // through SFStringGet
    bool found = false;     // the host held it; else the module kept its own default
    u32 value = 0;
    std::string text;
};

struct HostErrorRecord {
    u32 code = 0;
    u16 line = 0;
    std::string file;
    bool hasText = false;
    std::string text;
};

struct PinEvent {
    enum Kind { LEVEL, MODE, SETUP_NOTIFY, HW_DEFAULTS } kind;
    u32 pin;
    u32 a;
    u32 b;
};

class SimHost : public FlashProgAPI {
public:
    static constexpr unsigned kSockets = 4;
    // Room for the largest layout a scheme keeps there: Lirabelko2_1 with five language regions
    // takes 170 blocks of this device (23 MB).
    static constexpr u32 kDefaultWorkSpaceBytes = 32u << 20;

    SimHost();
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // ---- set-up of the job ----
    void AttachBoard(BoardPort* board);
    void SetFeature(const std::string& name, u32 value) { m_features[name] = value; }
    void ClearFeature(const std::string& name) { m_features.erase(name); }
    void SetFeatureString(const std::string& name, const std::string& text) { m_strings[name] = text; }
    // The image as the host holds it: its bytes from image byte firstByte on (a host that holds
    // only the end of a full-size image).
    void SetImage(std::vector<u8> image, u64 firstByte = 0);
    // The image by reference: the caller keeps the bytes alive and in place for the job (the job
    // runner hands over the job's own image, so that a device-sized image is held once).
    void SetImageView(const u8* bytes, size_t size, u64 firstByte = 0);
    void SetWorkSpaceSize(u32 bytes) { m_workSpaceBytes = bytes; m_workSpace.clear(); }
    // Block selection per kind (BLK_FLAG_ERASE, BLK_FLAG_PROGRAM): blocks below count selected.
    void SelectBlocks(u32 kind, u32 count);
    void SetJob(u32 operation, u32 type);
    void SetHostFlag(u32 id, int value) { m_hostFlags[id] = value; }
    void SetParamStr(u32 id, const std::string& text) { m_params[id] = text; }
    // The sockets of the job, bit i = socket index i; they start active and not failed.
    void SetSocketsInJob(u8 mask);
    // SysEventChk answers "abort" from the n-th call on (0 = never).
    void AbortAtCall(u32 n) { m_abortAt = n; }
    // MemAlloc fails from the n-th call on (0 = never).
    void FailAllocAtCall(u32 n) { m_failAllocAt = n; }

    // ---- what the module did ----
    const std::vector<std::string>& EventLog() const { return m_eventLog; }
    // The bus cycle at which each event-log entry was posted.
    const std::vector<u64>& EventTicks() const { return m_eventTicks; }
    // Every feature the module asked for, in the order of first asking.
    const std::vector<FeatureRead>& FeaturesRead() const { return m_featuresRead; }
    const std::vector<FailureRecord>& Failures() const { return m_failures; }
    u8 FailedMask() const { return m_failedMask; }
    u8 InJobMask() const { return m_inJobMask; }
    u8 ActiveMask() const { return static_cast<u8>(m_inJobMask & ~m_failedMask & ~m_disabledMask); }
    const std::optional<HostErrorRecord>& LastError() const { return m_lastError; }
    size_t OutstandingAllocations() const { return m_allocs.size(); }
    u64 OutstandingBytes() const;
    std::vector<std::string> MemoryProblems() const;  // leaks, unknown or double frees
    const std::vector<PinEvent>& PinEvents() const { return m_pinEvents; }
    const std::vector<std::string>& Notifications() const { return m_notifications; }
    u16 SupplyLevel(int n) const { return m_supplyInForce[n - 1]; }
    u32 SysEventCalls() const { return m_sysEventCalls; }
    u32 DelayLongTotal() const { return m_delayLong; }
    u32 DelayShortTotal() const { return m_delayShort; }
    bool BlockSelected(u32 kind, u32 block) const;

    // ---- ProgAPI ----
    void Supply1Set(u16 level, bool apply) override { SupplySet(0, level, apply); }
    void Supply2Set(u16 level, bool apply) override { SupplySet(1, level, apply); }
    void Supply3Set(u16 level, bool apply) override { SupplySet(2, level, apply); }
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32 a, u32 b) override;
    void PinModeSet(PIN_NAME_E pin, u32 mode, PIN_LEVEL_E idle) override;
    int PinValidChk(PIN_NAME_E pin) override { return pin != PIN_NONE ? 1 : 0; }
    void PinSetupNotify(u32 value) override;
    void HWDefaultsSet(u32 value) override;
    u32 HwRegAddrGet(u32 id) override;
    u32 GangSktPortAddrGet() override;
    u32 SingleSktPortAddrGet() override;
    u32 CmpDataRegAddrGet() override;
    u32 CmpMaskRegAddrGet() override;
    u32 PortAddrGet() override;
    void* MemAlloc(u32 bytes) override;
    void MemFree(void* p) override;
    void EvtLogPost(const char* line) override;
    [[noreturn]] void ErrorThrow(u32 code, u16 line, const char* file, const char* text) override;
    void DelayLong(u32 time) override { m_delayLong += time; }
    void DelayShort(u32 time) override { m_delayShort += time; }

    // ---- FlashProgAPI ----
    int SysEventChk() override;
    const u32* JobInfoGet() override { return m_jobInfo; }
    u32 JobTypeGet() override { return m_jobType; }
    u8 SktFailReport(AlgorithmTypes::DEV_OP_E op, u8 mask, u32 address, u16 data) override;
    void SktStateSet(u32 state, u32 socket) override;
    int SktActiveChk(u16 socket) override;
    int BlockFlagGet(u32 kind, u32 block) override;
    void BlockFlagSet(u32 kind, u32 block, bool selected) override;
    void BlockFlagCommit() override { ++m_blockFlagCommits; }
    void BBScanNotify(bool done) override;
    void PowerStateNotify(bool on) override;
    int SFValueGet(const char* name, u32* value) override;
    void SFStringGet(const char* name, char** text) override;
    const char* ParamStrGet(u32 id) override;
    int HostFlagGet(u32 id) override;
    u32 ImageBufGet(u32 offset, u8** buf, u32 length) override;
    u32 WorkSpaceGet(u8** buf) override;

    u32 BlockFlagCommits() const { return m_blockFlagCommits; }

private:
    void SupplySet(int n, u16 level, bool apply);
    FeatureRead& FeatureAsked(const char* name);
    void Gate(unsigned index);
    static bool SocketIndexOf(u32 socket, unsigned* index);

    BoardPort* m_board = nullptr;
    std::map<std::string, u32> m_features;
    std::map<std::string, std::string> m_strings;
    std::vector<u8> m_image;      // what SetImage was given
    const u8* m_imageBytes = nullptr;  // the image the host answers with: m_image, or a view
    size_t m_imageSize = 0;
    u64 m_imageFirstByte = 0;
    u32 m_workSpaceBytes = kDefaultWorkSpaceBytes;
    std::vector<u8> m_workSpace;
    std::vector<u8> m_blockSel[2];
    u32 m_jobInfo[8] = {JOB_OP_PROGRAM_VERIFY, 0, 0, 0, 0, 0, 0, 0};
    u32 m_jobType = JOB_TYPE_PROGRAM;
    std::map<u32, int> m_hostFlags;
    std::map<u32, std::string> m_params;
    u8 m_inJobMask = 0xF;
    u8 m_failedMask = 0;
    u8 m_disabledMask = 0;
    u32 m_abortAt = 0;
    u32 m_sysEventCalls = 0;
    u32 m_failAllocAt = 0;
    u32 m_allocCalls = 0;
    std::map<void*, u32> m_allocs;
    std::vector<std::string> m_memProblems;
    std::vector<std::string> m_eventLog;
    std::vector<u64> m_eventTicks;
    std::vector<FeatureRead> m_featuresRead;
    std::map<std::string, size_t> m_featureIndex;
    std::vector<FailureRecord> m_failures;
    std::optional<HostErrorRecord> m_lastError;
    std::vector<PinEvent> m_pinEvents;
    std::vector<std::string> m_notifications;
    u16 m_supplyPending[3] = {0, 0, 0};
    u16 m_supplyInForce[3] = {0, 0, 0};
    u32 m_delayLong = 0;
    u32 m_delayShort = 0;
    u32 m_blockFlagCommits = 0;
};

}  // namespace sim
