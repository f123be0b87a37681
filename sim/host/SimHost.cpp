/*
 * Answers the module's programming API calls from settings a job has stored, and records what the
 * module does so a test can inspect it afterwards. Three socket masks (in job, failed, disabled)
 * combine into the active mask, and a change to one is passed on to the board through Gate. The
 * board is optional: without one, calls are still recorded and bus ticks read as 0. Settings
 * belong before the module runs; the records grow for the life of the object.
 */
#include "sim/host/SimHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/board/AddressMap.h"

namespace sim {

namespace {
// The host selects every block of the device unless a job narrows it.
constexpr u32 kDefaultSelectedBlocks = 8192;
// SFStringGet's caller hands a 257-byte buffer.
constexpr size_t kStringBufBytes = 257;
}  // namespace

SimHost::SimHost() {
    SelectBlocks(BLK_FLAG_ERASE, kDefaultSelectedBlocks);
    SelectBlocks(BLK_FLAG_PROGRAM, kDefaultSelectedBlocks);
    m_hostFlags[HOST_FLAG_BYTE_ORDER] = 1;  // image words are held high byte first
}

// Frees what the module left allocated, so MemoryProblems has to be read before the host goes
// away.
SimHost::~SimHost() {
    for (auto& a : m_allocs) std::free(a.first);
}

// Pushes the present state of each socket at once, so masks set before the board was attached
// still reach it.
void SimHost::AttachBoard(BoardPort* board) {
    m_board = board;
    for (unsigned i = 0; i < kSockets; ++i) Gate(i);
}

void SimHost::SetImage(std::vector<u8> image, u64 firstByte) {
    m_image = std::move(image);
    SetImageView(m_image.data(), m_image.size(), firstByte);
}

void SimHost::SetImageView(const u8* bytes, size_t size, u64 firstByte) {
    // SetImage passes m_image's own data and must keep it; a view of other bytes drops the stale
    // copy.
    if (bytes != m_image.data()) m_image.clear();
    m_imageBytes = bytes;
    m_imageSize = size;
    m_imageFirstByte = firstByte;
    // The size parameter counts from image byte 0, not from the first byte held: 500 bytes held
    // from byte 1000 on give "1500".
    m_params[PARAM_IMAGE_SIZE] = std::to_string(firstByte + size);
}

void SimHost::SelectBlocks(u32 kind, u32 count) {
    if (kind > 1) return;
    // Replaces the whole selection. Blocks at or past count have no entry and read as not
    // selected, so a count of 0 selects nothing.
    m_blockSel[kind].assign(count, 1);
}

bool SimHost::BlockSelected(u32 kind, u32 block) const {
    return kind <= 1 && block < m_blockSel[kind].size() && m_blockSel[kind][block];
}

void SimHost::SetJob(u32 operation, u32 type) {
    m_jobInfo[0] = operation;
    m_jobType = type;
}

void SimHost::SetSocketsInJob(u8 mask) {
    // A new socket set forgets earlier failures and disables; each socket is then gated afresh,
    // including those no longer in the job.
    m_inJobMask = mask & 0xF;
    m_failedMask = 0;
    m_disabledMask = 0;
    for (unsigned i = 0; i < kSockets; ++i) Gate(i);
}

u64 SimHost::OutstandingBytes() const {
    u64 n = 0;
    for (auto& a : m_allocs) n += a.second;
    return n;
}

std::vector<std::string> SimHost::MemoryProblems() const {
    // Works on a copy, so blocks still in use at this moment are listed as leaks without being
    // stored as lasting problems.
    std::vector<std::string> out = m_memProblems;
    for (auto& a : m_allocs) {
        char line[96];
        std::snprintf(line, sizeof line, "leak: %u bytes at %p", a.second, a.first);
        out.push_back(line);
    }
    return out;
}

void SimHost::Gate(unsigned index) {
    if (m_board) m_board->SocketGate(index, (ActiveMask() >> index) & 1);
}

bool SimHost::SocketIndexOf(u32 socket, unsigned* index) {
    if (socket < 1 || socket > kSockets) return false;
    *index = kSockets - socket;
    return true;
}

// Here n is 0 to 2, while SupplyLevel takes 1 to 3. A level set without apply only waits; the next
// call with apply, for whichever supply, puts all three pending levels in force together.
void SimHost::SupplySet(int n, u16 level, bool apply) {
    m_supplyPending[n] = level;
    if (!apply) return;
    for (int k = 0; k < 3; ++k) m_supplyInForce[k] = m_supplyPending[k];
    if (m_board) m_board->SuppliesApply(m_supplyInForce[0], m_supplyInForce[1], m_supplyInForce[2]);
}

void SimHost::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32, u32) {
    m_pinEvents.push_back({PinEvent::LEVEL, pin, level, 0});
    if (m_board) m_board->HostPinLevel(pin, level);
}

void SimHost::PinModeSet(PIN_NAME_E pin, u32 mode, PIN_LEVEL_E idle) {
    m_pinEvents.push_back({PinEvent::MODE, pin, mode, idle});
    if (m_board) m_board->HostPinMode(pin, mode, idle);
}

void SimHost::PinSetupNotify(u32 value) { m_pinEvents.push_back({PinEvent::SETUP_NOTIFY, 0, value, 0}); }

void SimHost::HWDefaultsSet(u32 value) {
    m_pinEvents.push_back({PinEvent::HW_DEFAULTS, 0, value, 0});
    if (m_board) m_board->HardwareDefaults();
}

u32 SimHost::HwRegAddrGet(u32 id) { return FpgaRegAddr(id); }
u32 SimHost::GangSktPortAddrGet() { return GangSktPortAddr(); }
u32 SimHost::SingleSktPortAddrGet() { return SingleSktPortAddr(); }
u32 SimHost::CmpDataRegAddrGet() { return CmpDataRegAddr(); }
u32 SimHost::CmpMaskRegAddrGet() { return CmpMaskRegAddr(); }
u32 SimHost::PortAddrGet() { return PortAddr(); }

void* SimHost::MemAlloc(u32 bytes) {
    ++m_allocCalls;
    // Refused calls count too, so once the limit is reached each later allocation fails as well.
    if (m_failAllocAt && m_allocCalls >= m_failAllocAt) return nullptr;
    // Host allocations are 16-aligned, like the host's own heap.
    void* p = std::aligned_alloc(16, (static_cast<size_t>(bytes) + 15) & ~static_cast<size_t>(15));
    // A zero-size request may legally give null, which the caller would take for a failure, so it
    // gets a small real block, recorded with size 0.
    if (!p && bytes == 0) p = std::aligned_alloc(16, 16);
    if (p) m_allocs[p] = bytes;
    return p;
}

void SimHost::MemFree(void* p) {
    if (!p) return;
    auto it = m_allocs.find(p);
    // A pointer not in the table is only noted and never passed to free, so a double free by the
    // module cannot corrupt the heap.
    if (it == m_allocs.end()) {
        char line[64];
        std::snprintf(line, sizeof line, "free of unknown or freed pointer %p", p);
        m_memProblems.push_back(line);
        return;
    }
    std::free(p);
    m_allocs.erase(it);
}

void SimHost::EvtLogPost(const char* line) {
    m_eventLog.emplace_back(line ? line : "");
    // Exactly one tick is stored per line, which keeps m_eventTicks and m_eventLog matched by
    // index.
    m_eventTicks.push_back(m_board ? m_board->BusTicks() : 0);
}

void SimHost::ErrorThrow(u32 code, u16 line, const char* file, const char* text) {
    HostErrorRecord r;
    r.code = code;
    r.line = line;
    r.file = file ? file : "";
    r.hasText = text != nullptr;
    r.text = text ? text : "";
    // The record is stored before the throw because JobRunner reads it back through LastError in
    // its catch block.
    m_lastError = r;
    throw ProgApiError(code, line, file, text);
}

int SimHost::SysEventChk() {
    ++m_sysEventCalls;
    // With m_abortAt at 3, calls one and two answer 0 and the third and later ones answer 1.
    return (m_abortAt && m_sysEventCalls >= m_abortAt) ? 1 : 0;
}

// Records the report in full, then takes newly failed sockets off the bus and returns how many
// sockets of the job have not failed. With sockets 0xF in the job and 0x1 already failed, a mask
// of 0x3 gives newly 0x2, a failed mask of 0x3 and a result of 2. Disabled sockets still count as
// left.
u8 SimHost::SktFailReport(AlgorithmTypes::DEV_OP_E op, u8 mask, u32 address, u16 data) {
    FailureRecord r{op, mask, address, data};
    r.eventIndex = m_eventLog.size();
    r.tick = m_board ? m_board->BusTicks() : 0;
    for (unsigned i = 0; i < kSockets; ++i)
        if (m_board && ((mask >> i) & 1)) r.device[i] = m_board->SocketFault(i);
    m_failures.push_back(r);
    // Only the four socket bits count; a socket fails once and leaves the bus at once.
    const u8 newly = static_cast<u8>(mask & 0xF & m_inJobMask & ~m_failedMask);
    m_failedMask |= newly;
    for (unsigned i = 0; i < kSockets; ++i)
        if (newly & (1u << i)) Gate(i);
    u8 left = 0;
    for (unsigned i = 0; i < kSockets; ++i)
        if ((m_inJobMask & ~m_failedMask) & (1u << i)) ++left;
    return left;
}

void SimHost::SktStateSet(u32 state, u32 socket) {
    unsigned i;
    if (!SocketIndexOf(socket, &i)) return;
    // Disabling has its own mask, so enabling a socket that failed does not bring it back. Other
    // state values change nothing.
    if (state == SKT_DISABLE)
        m_disabledMask |= static_cast<u8>(1u << i);
    else if (state == SKT_ENABLE)
        m_disabledMask &= static_cast<u8>(~(1u << i));
    Gate(i);
}

int SimHost::SktActiveChk(u16 socket) {
    unsigned i;
    if (!SocketIndexOf(socket, &i)) return 0;
    return (ActiveMask() >> i) & 1;
}

int SimHost::BlockFlagGet(u32 kind, u32 block) { return BlockSelected(kind, block) ? 1 : 0; }

void SimHost::BlockFlagSet(u32 kind, u32 block, bool selected) {
    if (kind > 1) return;
    auto& sel = m_blockSel[kind];
    if (block >= sel.size()) {
        // A block past the end already reads as not selected, so only selecting one needs the
        // vector to grow; the gap is filled with 0.
        if (!selected) return;
        sel.resize(static_cast<size_t>(block) + 1, 0);
    }
    sel[block] = selected ? 1 : 0;
}

void SimHost::BBScanNotify(bool done) { m_notifications.push_back(done ? "BBScan 1" : "BBScan 0"); }
void SimHost::PowerStateNotify(bool on) { m_notifications.push_back(on ? "PowerState 1" : "PowerState 0"); }

// Finds or creates the one record per name, so repeated questions keep their first place in the
// order. The index map stores positions, not pointers, because the vector may move its elements as
// it grows; the returned reference is likewise good only until the next new name.
FeatureRead& SimHost::FeatureAsked(const char* name) {
    const auto it = m_featureIndex.find(name);
    if (it != m_featureIndex.end()) return m_featuresRead[it->second];
    m_featureIndex.emplace(name, m_featuresRead.size());
    m_featuresRead.emplace_back();
    m_featuresRead.back().name = name;
    return m_featuresRead.back();
}

int SimHost::SFValueGet(const char* name, u32* value) {
    if (!name || !value) return 0;
    FeatureRead& asked = FeatureAsked(name);
    asked.asNumber = true;
    auto it = m_features.find(name);
    asked.found = it != m_features.end();
    // On a miss *value is left untouched, so a default the caller put there survives.
    if (!asked.found) return 0;
    asked.value = it->second;
    *value = it->second;
    return 1;
}

void SimHost::SFStringGet(const char* name, char** text) {
    if (!name || !text || !*text) return;
    FeatureRead& asked = FeatureAsked(name);
    asked.asString = true;
    auto it = m_strings.find(name);
    asked.found = it != m_strings.end();
    if (!asked.found) return;
    // The record keeps the same cut the caller gets, at most 256 characters, rather than the full
    // stored string.
    asked.text = it->second.substr(0, kStringBufBytes - 1);
    // The caller's buffer holds 257 bytes; never write past it.
    const size_t n = it->second.size() < kStringBufBytes - 1 ? it->second.size() : kStringBufBytes - 1;
    std::memcpy(*text, it->second.data(), n);
    (*text)[n] = '\0';
}

const char* SimHost::ParamStrGet(u32 id) {
    auto it = m_params.find(id);
    // An unknown id is added to the map so that the returned pointer has storage that outlives the
    // call. Later insertions do not move it, but setting the same id again may.
    if (it == m_params.end()) it = m_params.emplace(id, id == PARAM_IMAGE_SIZE ? "0" : "").first;
    return it->second.c_str();
}

int SimHost::HostFlagGet(u32 id) {
    auto it = m_hostFlags.find(id);
    return it == m_hostFlags.end() ? 0 : it->second;
}

// Copies the part of the request that is held and returns its length. With 500 bytes held from
// byte 1000 on, offset 1400 and length 200 give held 400, avail 100 and 100 bytes copied. An
// offset before or past the held range gives 0.
u32 SimHost::ImageBufGet(u32 offset, u8** buf, u32 length) {
    // The bytes go where the caller's pointer points; the pointer itself is left alone.
    if (!buf || !*buf || offset < m_imageFirstByte || offset - m_imageFirstByte >= m_imageSize) return 0;
    const size_t held = static_cast<size_t>(offset - m_imageFirstByte);
    const size_t avail = m_imageSize - held;
    const u32 n = static_cast<u32>(length < avail ? length : avail);
    std::memcpy(*buf, m_imageBytes + held, n);
    return n;
}

u32 SimHost::WorkSpaceGet(u8** buf) {
    // Allocated and zeroed on first use or after a change of size; otherwise each call hands out
    // the same buffer with its contents kept.
    if (m_workSpace.size() != m_workSpaceBytes) m_workSpace.assign(m_workSpaceBytes, 0);
    if (buf) *buf = m_workSpace.data();
    return m_workSpaceBytes;
}

}  // namespace sim
