// The scheme registry and factory. Each scheme file registers its query function from a static
// initialiser; the registry is read-only once the module runs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "ose.h"
#include "platform/LM_Phapi.h"

namespace {
const char kFile[] = "..\\BadBlockMgr";

// The listing is traced in pieces once this much text has gathered.
constexpr size_t kListingBytes = 2048;
// The size is tested after each entry, so the text peaks at 1023 characters plus one line of at
// most 255, which stays inside the 2048 reserved.
constexpr size_t kListingFlush = 1024;
// The key name is held in a text of this size.
constexpr size_t kKeyBytes = 100;

// The ID travels as the pointer value itself, put there by BBSchemeQueryAnswer; the pointer must
// never be dereferenced.
u32 IdOf(void* answer) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(answer)); }

// On false, *id is left unwritten, so a caller must test the result before reading it.
bool IdGet(BadBlockMgr::BBSchemeQuery q, u32* id) {
    void* answer = nullptr;
    if (!q(BadBlockMgr::BB_UNIQUE_ID, &answer)) return false;
    *id = IdOf(answer);
    return true;
}

BadBlockMgr::BBSchemeCtr CtrOf(void* answer) { return reinterpret_cast<BadBlockMgr::BBSchemeCtr>(answer); }
}  // namespace

// Plain zero-initialised data: filled before any constructor of the module's own runs.
BadBlockMgr::BBSchemeQuery BadBlockMgr::BBQ_Ptrs[BadBlockMgr::kMaxSchemes];
// Doubles as the index of the next free slot: entries 0 to iNumBBQEntries - 1 are filled.
int BadBlockMgr::iNumBBQEntries = 0;

// Must not return null: an operator new that is not noexcept is taken to succeed, and the
// constructor would run at address null.
void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) {
    void* p = LM_Phapi::AlignedBufGet(static_cast<u32>(size));
    // Without a host to report to, the buffer only traces its refusal.
    if (!p) throw std::bad_alloc();
    return p;
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) { LM_Phapi::AlignedBufFree(p); }

void BadBlockMgr::operator delete(void* p) { LM_Phapi::AlignedBufFree(p); }

// The first registration returns 1, so 0 is never a result. Neither a null query nor a duplicate
// ID is refused here; the lookups below deal with both.
int BadBlockMgr::AddBBScheme(BBSchemeQuery query) {
    if (iNumBBQEntries >= static_cast<int>(kMaxSchemes)) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries++] = query;
    return iNumBBQEntries;
}

// Strings, ID and factory all pass through one void*, so the caller has to cast the answer back
// according to the question it asked.
bool BadBlockMgr::BBSchemeQueryAnswer(BB_SUPPORT_QUERY_E q, void** out, const char* name, u32 id,
                                      const char* fileName, BBSchemeCtr ctr) {
    switch (q) {
    case BB_SCHEME_NAME: *out = const_cast<char*>(name); return true;
    case BB_UNIQUE_ID: *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); return true;
    case BB_FILE_NAME: *out = const_cast<char*>(fileName); return true;
    case BB_SCHEME_CTR: *out = reinterpret_cast<void*>(ctr); return true;
    }
    // Reached only for a value outside the four questions; *out then keeps what the caller had in
    // it.
    return false;
}

int BadBlockMgr::GetAllBBSchemes() {
    std::string text;
    text.reserve(kListingBytes);
    text = "Registered Bad Blocking schemes are:\n";
    for (int e = 0; e < iNumBBQEntries; ++e) {
        BBSchemeQuery q = BBQ_Ptrs[e];
        // A null slot is reported and left out of the listing, yet it still counts in the returned
        // total.
        if (!q) {
            ExcErrorMsg(ERR_ASSERT, 118, kFile, "assert failed: fpQuery!=NULL");
            continue;
        }
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctr = nullptr;
        char line[256];
        // The first refused question ends the chain and selects the error line. A null name or
        // file name is printed as empty text, since %s must not be given a null pointer.
        if (q(BB_SCHEME_NAME, &name) && q(BB_UNIQUE_ID, &id) && q(BB_FILE_NAME, &file) && q(BB_SCHEME_CTR, &ctr))
            std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name ? static_cast<const char*>(name) : "", IdOf(id),
                          file ? static_cast<const char*>(file) : "");
        else
            std::snprintf(line, sizeof line, "Error querying BadBlocking Scheme\n");
        text += line;
        if (text.size() >= kListingFlush) {
            dbgprintf("%s", text.c_str());
            text.clear();
        }
    }
    if (!text.empty()) dbgprintf("%s", text.c_str());
    return iNumBBQEntries;
}

// Searches in registration order, so the first of several schemes with the same ID wins. Construct
// casts its u32 ID to int and the comparison casts it back, so IDs above 0x7FFFFFFF still match.
bool BadBlockMgr::GetBBSchemeCallBack(int id, BBSchemeQuery* out) {
    *out = nullptr;
    for (int e = 0; e < iNumBBQEntries; ++e) {
        u32 entryId;
        // The order of the tests matters: entryId holds a value only after IdGet has returned
        // true.
        if (BBQ_Ptrs[e] && IdGet(BBQ_Ptrs[e], &entryId) && entryId == static_cast<u32>(id)) {
            *out = BBQ_Ptrs[e];
            return true;
        }
    }
    return false;
}

// True guarantees a non-null name, which Construct needs because it appends the name to a
// std::string.
bool BadBlockMgr::BBSchemeGetName(BBSchemeQuery query, const char** name) {
    *name = nullptr;
    void* answer = nullptr;
    if (!query(BB_SCHEME_NAME, &answer)) return false;
    *name = static_cast<const char*>(answer);
    return *name != nullptr;
}

// *out is written only when the factory was called, so callers preset it.
bool BadBlockMgr::BBSchemeContruct(BBSchemeQuery query, BB_SCHEME_PARAMS* p, BadBlockMgr** out) {
    void* answer = nullptr;
    if (!query(BB_SCHEME_CTR, &answer)) return false;
    BBSchemeCtr ctr = CtrOf(answer);
    if (!ctr) return false;
    *out = ctr(p);
    return true;
}

// The steps rely on ErrorThrow not returning: after a failed lookup q or name would still be null
// when the next step uses it.
BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* p, const char* keyName) {
    FlashProgAPI* api = p->api_p;
    char key[kKeyBytes];
    // A longer key is cut to 99 characters, and the cut text serves both the lookup and the
    // messages. The longest message, "Unsupported", the key and an eight-digit ID, takes 126 bytes
    // of the 132 in text.
    std::snprintf(key, sizeof key, "%s", keyName ? keyName : m_spec_func_BB_type);

    u32 id = 0;
    if (!api->SFValueGet(key, &id)) {
        char text[kKeyBytes + 32];
        std::snprintf(text, sizeof text, "Missing parameter: %s", key);
        api->ErrorThrow(ERR_ALGO_JOB, 190, kFile, text);
    }
    BBSchemeQuery q = nullptr;
    if (!GetBBSchemeCallBack(static_cast<int>(id), &q)) {
        char text[kKeyBytes + 32];
        std::snprintf(text, sizeof text, "Unsupported %s ID=0x%2X", key, id);
        api->ErrorThrow(ERR_ALGO_JOB, 200, kFile, text);
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(q, &name)) api->ErrorThrow(ERR_ALGO_JOB, 205, kFile, "Error querying BadBlocking Scheme");

    // Logged before the factory runs, so the log names the chosen scheme even when its constructor
    // raises an error.
    const std::string line = std::string("Bad blocking scheme = ") + name;
    api->EvtLogPost(line.c_str());

    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(q, p, &scheme))
        api->ErrorThrow(ERR_ALGO_JOB, 214, kFile, "Error constructing BadBlocking Scheme");
    return scheme;
}

// The name and file name pointers are the ones the query functions answered, not copies; the
// caller must not free them.
std::vector<BadBlockMgr::BB_SCHEME_INFO> BadBlockMgr::RegisteredSchemesGet() {
    std::vector<BB_SCHEME_INFO> out;
    for (int e = 0; e < iNumBBQEntries; ++e) {
        BBSchemeQuery q = BBQ_Ptrs[e];
        BB_SCHEME_INFO info{0, nullptr, nullptr};
        void* file = nullptr;
        // An entry without a name or an ID is dropped, while a missing file name only becomes
        // empty text, so no listed pointer is null.
        if (!q || !BBSchemeGetName(q, &info.name) || !IdGet(q, &info.id)) continue;
        info.fileName = q(BB_FILE_NAME, &file) && file ? static_cast<const char*>(file) : "";
        out.push_back(info);
    }
    // Stability keeps equal IDs in registration order: A=7, B=3, C=7 come out as B, A, C. The
    // first of equals is thus also the one GetBBSchemeCallBack finds.
    std::stable_sort(out.begin(), out.end(),
                     [](const BB_SCHEME_INFO& a, const BB_SCHEME_INFO& b) { return a.id < b.id; });
    return out;
}
