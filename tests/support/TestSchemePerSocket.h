// A test-only scheme that hands page data one buffer per socket: "Skip Bad Blocks" as it is, but
// every page comes in per-socket mode, with a null pointer (page not written there) for the
// sockets and pages the configuration names. It counts the scheme's new-image notifications.
//
// It is registered at run time only (PerSocketSchemeScope), under a test-only ID, so the listing
// of the module's schemes never shows it.
#pragma once
#include "bbm/schemes/skip/BBMgr_Skip.h"
#include "support/BbmFixture.h"

namespace testsupport {

constexpr u32 kPerSocketSchemeId = 0xF8;
constexpr char kPerSocketSchemeName[] = "Test per-socket pages";

struct PerSocketSchemeConfig {
    // Sockets (bit i = socket index i) that get no data for pages [firstPage, lastPage] of the
    // image blocks [firstBlock, lastBlock].
    u8 emptySockets = 0;
    u32 firstPage = 0;
    u32 lastPage = 0xFFFFFFFFu;
    u32 firstBlock = 0;
    u32 lastBlock = 0xFFFFFFFFu;
    // Image block whose page data the scheme refuses with a host error (none by default).
    u32 refuseBlock = 0xFFFFFFFFu;
    // Sockets that have no block for image block unmappedBlock (the algorithm sets them aside
    // for it). Like the schemes that leave sockets out of the job, the translation gives no
    // block to a socket outside ActiveDUTMaskGet.
    u8 unmappedSockets = 0;
    u32 unmappedBlock = 0xFFFFFFFFu;
};

struct PerSocketSchemeRecord {
    u32 newImageNotifications = 0;
};

PerSocketSchemeConfig& PerSocketScheme();  // the configuration every built scheme follows
PerSocketSchemeRecord& PerSocketRecord();  // what the built schemes saw

class TestSchemePerSocket : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    void NewImageDataNotify() override;
    ~TestSchemePerSocket() override;
};

// Registers the scheme for the scope's life and starts a fresh configuration and record.
class PerSocketSchemeScope {
public:
    PerSocketSchemeScope();
    ~PerSocketSchemeScope();
    PerSocketSchemeScope(const PerSocketSchemeScope&) = delete;
    PerSocketSchemeScope& operator=(const PerSocketSchemeScope&) = delete;

private:
    RegistryScope m_registry;
};

}  // namespace testsupport
