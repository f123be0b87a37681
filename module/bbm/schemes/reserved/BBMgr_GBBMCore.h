// Shared ground of the GBBM family (GBBM2, GBBM2_UPCB, the GBBM v2.2 forms and XSR): the image
// laid block for block from the UBA start U, every bad block of a socket replaced by a good block
// of the RBA (blocks R to D - 1), and control blocks at both ends of the RBA that tell the
// target the replacements. Bad blocks below S (the locked area) take their replacements from
// the top of the RBA downward, those from S to R - 1 (the unlocked area) from the bottom upward,
// and those inside the RBA stand for themselves.
//
// Control blocks, logical blocks N to N + k - 1 (N the image blocks laid): first the blocks
// taken upward from R (UPCB#1 and UPCB#2; with six, two reserved blocks before them), then those
// taken downward from D - 1 (the LPCB; with six, LPCB#1 and LPCB#2). Their pages come from the
// control-page module (GBBMControlPage); each scheme places them into its blocks its own way.
//
// A socket that has left the job is neither translated nor given page data: its blocks are
// 0xFFFFFFFF and its page pointers null. None of these classes is registered.
#pragma once
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/reserved/GBBMControlPage.h"
#include "bbm/schemes/reserved/UBARBAAreaCheck.h"

class BBMgr_GBBMCore : public BadBlockMgr {
public:
    static constexpr u32 kControlBlocksMax = 6;
    static const char* const m_spec_func_unlocked_start;  // "Unlocked area: Start block"

    // The page geometries the formats know.
    enum GEOMETRY_E {
        GEOM_512_8,    // 512 main bytes, 16 spare bytes or more
        GEOM_512_16,   // 512 main words on a 16-bit bus: 1024 + 32 bytes or more
        GEOM_1024_16,  // 1024 main words on a 16-bit bus: 2048 + 64 bytes
        GEOM_2048_8,   // 2048 main bytes on an 8-bit bus: 2048 + 64 bytes
    };
    // The spare of every control page on a 512-word 16-bit page.
    enum SMALL16_SPARE_E {
        SMALL16_ERASED,   // all 0xFF
        SMALL16_AS_8BIT,  // the 512-byte-page layout in its first 16 bytes
        SMALL16_FE_5_21,  // bytes 5 and 21 0xFE, the rest 0xFF
    };
    // Kind 5, where a form has one.
    enum FIFTH_KIND_E { FIFTH_NONE, FIFTH_UPCB2_HEADER, FIFTH_EMPTY_MAP };

    // What tells the forms apart; fixed for a class, given in this order.
    struct GBBM_FORM {
        u32 controlBlocks;           // k: 3 or 6
        u32 topBlocks;               // of them taken downward from D - 1: 1 or 2
        u32 kinds;                   // control-page kinds built per socket
        u32 lowestMapped;            // bad blocks below this are neither replaced nor mapped
        u32 mapSectors;              // sectors of a map page
        u32 mapLimit;                // listed bad blocks beyond which a socket fails
        bool readCoversControl;      // NumBlocksReadGet includes the control blocks
        bool lpcbHeaderSecond;       // the LPCB header names LPCB#2 (else the LPCB itself)
        bool largeSpareKindChecked;  // the large spare writer refuses an unknown kind
        FIFTH_KIND_E fifthKind;
        u32 partitionVersion;  // 0: kind 1 is a blank page
        SMALL16_SPARE_E small16Spare;
        gbbm::LARGE_SPARE_CODE_E largeCode;
        const char* file;       // reporting source file
        const char* ctorTrace;  // null: none
        const char* dtorTrace;
    };

    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
    // Range checks and the image blocks; a control block's pages come from ControlPageDataGet.
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    // The framework's checks, then (while a socket is left) the control pages of every socket.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;
    ~BBMgr_GBBMCore() override;
    // Replacements and control blocks of every socket, then its control pages; a socket whose
    // maps cannot hold its bad blocks is failed. True when a failure report answered that no
    // socket is left.
    virtual bool PCBBufferGenerate();
    virtual bool CalculateReplacementBlks();

    // ---- What the variants and the tests read ----
    // Physical block of control block k (0 .. k - 1 in logical order) on socket index s.
    u32 ControlBlockGet(u32 k, u32 s) const { return m_ctl_blk[k][s]; }
    u32 FirstUPCBGet(u32 s) const { return m_ctl_blk[m_form.controlBlocks - m_form.topBlocks - 2][s]; }
    u32 SecondUPCBGet(u32 s) const { return m_ctl_blk[m_form.controlBlocks - m_form.topBlocks - 1][s]; }
    u32 FirstLPCBGet(u32 s) const { return m_ctl_blk[m_form.controlBlocks - m_form.topBlocks][s]; }
    // The control page of a kind as last built (main and spare bytes, swapped where the bus asks).
    const u8* ControlPageGet(u32 kind, u32 s) const { return m_ctl_page[kind][s]; }
    u32 ImageBlocksPlacedGet() const { return m_usUBABlkAmount; }
    u32 UBAStartGet() const { return m_usUBAStartNo; }
    u32 RBAStartGet() const { return m_usRBAStartNo; }
    u32 RBABlocksGet() const { return m_usRBABlkAmount; }
    u32 UnlockedStartGet() const { return m_UnlockedAreaStartBlk; }
    u32 PartitionCountGet() const { return m_partition_num; }
    const gbbm::PARTITION_RECORD& PartitionRecordGet(u32 i) const { return m_part_records[i]; }

protected:
    // Every field of the record goes to the framework as it is, with a bad-block-mark offset of 0.
    BBMgr_GBBMCore(const BB_SCHEME_PARAMS& p, const GBBM_FORM& form);
    // A scheme of class T (constructible from the record) in the aligned object buffer.
    template <class T>
    static BadBlockMgr* GbbmBuild(BB_SCHEME_PARAMS* p) {
        return new (PHAPI_ALIGNED_BUF) T(*p);
    }

    // ---- Initialize, in the pieces the schemes put together in their own order ----
    // Refuses a page geometry the formats do not have (552 with the format's texts for the
    // sizes it names, 553 naming the geometry for sizes that would overrun the pages); sets
    // m_geometry.
    void GeometryCheck();
    // "Unlocked area: Start block" into S.
    void UnlockedStartRead();
    // "RBA area: Number of blocks" into A, and the bad-block limit A - k (before the framework's
    // Initialize sizes the lists from it).
    void RBASizeRead();
    // R and A posted (and R read) as "m_usRBAStartNo=%d, m_usRBABlkAmount=%d".
    void RBAStartRead();
    // "UBA area: Start block" into U, posted.
    void UBAStartRead();
    void UnlockedStartPost();
    // The page buffers: on the heap, or the control pages carved from the host's work space at
    // the slots `workSpaceSlots` gives per kind (the assembly and erased pages stay on the heap).
    void PagesAllocate(const u32* workSpaceSlots);
    // The checks of the reserved-area layout, then N = I - U - A.
    void LayoutCheck(u32 checks);
    // Logical blocks N to N + k - 1 selected for programming and erasing, then committed.
    void ControlBlocksSelect();

    // ---- Partitions ----
    // "Partition %d ID", "... Attribute", "... Start", "... Length" for 1 to 31 until the first
    // missing key, which ends the list (only that error is caught); posts the two lines of a
    // list cut short. Returns the count.
    u32 PartitionsProbe();
    // The records for the partition page: the first `count` partitions, Start and Length taken as
    // bytes when "Partition Table Format start size" (read once per record) is nonzero.
    void PartitionRecordsBuild(u32 count, bool unitKey);
    virtual void PartitionRecordsPrepare() {}

    // ---- Page data of the control blocks ----
    virtual void ControlPageDataGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) = 0;
    // Every socket's pointer to `page`, in image mode.
    void AnswerImage(DATA_MODE_E& mode, u8* data[4], const u8* page);
    // Socket s's page of `kind`, or the erased page for kind KINDS_MAX; null for a socket that
    // has left the job.
    void AnswerKind(DATA_MODE_E& mode, u8* data[4], u32 kind);
    // Socket s's assembly page put together by `fill`.
    template <class Fill>
    void AnswerAssembled(DATA_MODE_E& mode, u8* data[4], Fill fill) {
        mode = DATA_MODE_PER_SOCKET;
        const u16 live = ActiveDUTMaskGet();
        for (u32 s = 0; s < kSockets; ++s) {
            data[s] = nullptr;
            if (!(live & (1u << s))) continue;
            fill(s, m_assembly[s].data());
            data[s] = m_assembly[s].data();
        }
    }
    // The 512-word pages of UPCB#1 and of the LPCB (LPCB#1), shared by the whole family: pages 0-1
    // the header, 2-3 erased (UPCB) or, in the LPCB, the partition page or (imageMiddle) the
    // image's page of the LPCB's own logical block, pages 4 on the map.
    void SmallPageAnswer(bool lpcb, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win, bool imageMiddle);
    // The 512-word 16-bit pages of the six-block forms: each page its control page with sector 0
    // repeated in sector 1; pages 4 on erased in image mode.
    void SmallPageRepeatedAnswer(bool lpcb, u32 page, DATA_MODE_E& mode, u8* data[4]);
    gbbm::SECTOR_SOURCE Sector(u32 kind, u32 s, bool ecc = false) const {
        return gbbm::SectorFromPage(m_ctl_page[kind][s], m_mainarea_sz_bytes, ecc);
    }
    // The map head of `kind` alone, the rest of the sector erased.
    gbbm::SECTOR_SOURCE MapHead(u32 kind, u32 s) const {
        return gbbm::SECTOR_SOURCE{m_ctl_page[kind][s], m_ctl_page[kind][s] + m_mainarea_sz_bytes, gbbm::kMapHeadBytes,
                                   false};
    }
    bool Swapped() const;

    // ---- Spare writers ----
    void SetSpareAreaValues(u8* page, u8* spare, u8 special_block);
    void SetSpareAreaValuesLargeDW(u8* page, u8* spare, u8 special_block);

    const GBBM_FORM& m_form;
    GEOMETRY_E m_geometry = GEOM_1024_16;
    u8 m_bus_width;
    u32 m_usRBAStartNo = 0;          // R
    u32 m_usRBABlkAmount = 0;        // A
    u32 m_usUBAStartNo = 0;          // U
    u32 m_usUBABlkAmount = 0;        // N
    u32 m_UnlockedAreaStartBlk = 0;  // S
    u32 m_ctl_blk[kControlBlocksMax][4] = {};
    u32 m_page_bytes_ctl;
    u8* m_ctl_page[gbbm::KINDS_MAX][4] = {};
    std::vector<u8> m_erased;
    std::vector<u8> m_assembly[4];

    // Partition settings as read, and the records of the partition page.
    u32 m_part_id[gbbm::kPartitionsMax] = {};
    u32 m_part_attribute[gbbm::kPartitionsMax] = {};
    u32 m_part_start[gbbm::kPartitionsMax] = {};
    u32 m_part_length[gbbm::kPartitionsMax] = {};
    gbbm::PARTITION_RECORD m_part_records[gbbm::kPartitionsMax] = {};
    u32 m_partition_num = 0;  // records on the partition page
    // EPIA ID, size and the two 252-byte texts with their 8 filler bytes.
    u32 m_epia_id = 0;
    u32 m_epia_size = 0;
    u8 m_epia_text[gbbm::kEpiaTextBytes];

private:
    void ControlPageBuild(u32 kind, u32 s);
    u32 MapLimit() const;
    u32 ReplacementOf(u32 s, u32 p) const;

    std::vector<u8> m_heap_pages;
};
