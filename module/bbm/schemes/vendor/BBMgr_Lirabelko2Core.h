// The engine of the two Lirabelko2 fixed layouts. The product's boot software expects its code
// and data in fixed block areas, found again through a management block: a page that starts
// with the signature "Lirabelko2" and lists the device addresses (block x main-area bytes of a
// block, big-endian) where each area really begins on this device. Inside an area bad blocks are
// skipped; small fixed-size regions go to the first run of good blocks; language regions hold
// two two-block regions and two skipped runs. The management block goes into page 0 of logical
// blocks 0 and 65, and the 32-bit device addresses that certain image blocks hold are rewritten
// per socket to point into that socket's blocks, each with a 3-byte code in a partner block.
//
// The management block and the addresses in the image are the target's byte stream: on a
// 16-bit bus its byte 2k is the low byte of bus word k, so the finished block is pair-swapped
// and the image's words are read and written that way.
//
// A layout is data: the translation rules of the logical ranges, the regions and how they are
// searched, the entries of the management block, the blocks copied into the host work space
// and which of them have their addresses rewritten. Each scheme builds its layout in
// LayoutBuild; this engine does the rest.
//
// Where the layout would put several image blocks that the job programs on one physical block
// (a fixed block for a range, or a skip that runs past an area's last block), or one on a bad
// block or past the device, that socket is failed at power-up instead.
#pragma once
#include <vector>

#include "bbm/schemes/skip/BBMgr_Skip.h"

class BBMgr_Lirabelko2Core : public BBMgr_Skip {
public:
    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;

    // The scheme's 3-byte Hamming code of n = 128 or 4 bytes: line parities of the byte index,
    // column parities of the XOR of all bytes in the most significant byte; not inverted.
    static u32 tools_calculate_ecc(const u8* data, u32 n);

    static constexpr u32 kMaxRegions = 10;
    static constexpr u32 kMaxLanguages = 5;
    static constexpr u32 kLanguageBlocks = 398;
    static constexpr u32 kSignatureBytes = 10;

    // The socket's first physical block of region k, and of the two-block regions of language
    // region g, as found at the last power-up.
    u32 RegionStartGet(u32 s, u32 k) const { return m_regionStart[s][k]; }
    u32 LanguageRegionGet(u32 s, u32 g, u32 k) const { return m_langRegion[s][g][k]; }

protected:
    BBMgr_Lirabelko2Core(u32 devBlocks, u32 imageBlocks, u32 pagesPerBlock, u32 blkBadMax, u32 mainWords,
                         u32 spareWords, FlashProgAPI* api, u8 dataWidth, u32 dieAvailStart, u32 dieImageStart,
                         u32 dieAvailEnd, u32 dieImageEnd, u32 devAvailSize, u32 bbMarkOffset, const char* file,
                         const char* dtorTrace);
    ~BBMgr_Lirabelko2Core() override;

    // How a logical range is placed.
    enum RULE_KIND_E {
        RULE_SKIP,      // skip from `a`, at most `b`
        RULE_FIXED,     // every block of the range on block `a`
        RULE_REGION,    // region `a`, block by block
        RULE_LANGUAGE,  // language region `a`
    };
    struct LAYOUT_RULE {
        u32 first, last;
        RULE_KIND_E kind;
        u32 a, b;
    };
    // Region k = the first run of `blocks` good blocks at or after `from` (a block), or at or
    // after region `after` + `from` when `after` names an earlier region.
    struct REGION_DEF {
        u32 after;  // kNoRegion: `from` is a block
        u32 from;
        u32 blocks;
    };
    // An entry of the management block: a block, the first good block at or after it, or a
    // region's start plus an offset.
    enum ENTRY_KIND_E { ENTRY_BLOCK, ENTRY_VALID, ENTRY_REGION };
    struct ENTRY_DEF {
        u32 entry;
        ENTRY_KIND_E kind;
        u32 a, offset;
    };
    // Image blocks copied into the work space from slot `base` on: the blocks as read, then one
    // copy per socket, `blocks.size()` slots each.
    struct COPY_GROUP {
        u32 base;
        std::vector<u32> blocks;
    };
    // The addresses in `source` are rewritten into the block they name (region kNoRegion), or
    // into region `region` + `offset` at the same offset in the block; their codes go to
    // `partner`.
    struct REWRITE {
        u32 source, partner;
        u32 region, offset;
    };
    struct LAYOUT {
        std::vector<LAYOUT_RULE> rules;
        std::vector<REGION_DEF> regions;
        std::vector<u32> languageStarts;   // G_g
        std::vector<ENTRY_DEF> fixedEntries;  // written with the signature for new devices
        std::vector<ENTRY_DEF> entries;       // written at power-up, entries below 100
        std::vector<COPY_GROUP> copies;
        std::vector<REWRITE> rewrites;
        u32 slots = 0;                     // work-space slots of K bytes the layout needs
        u32 minBlocks = 0;                 // the smallest device the areas fit
    };
    static constexpr u32 kNoRegion = 0xFFFFFFFFu;

    // Reads the scheme's settings and describes its layout for this device.
    virtual void LayoutBuild(LAYOUT& layout) = 0;

    // Search_Valid_Block: the first block at or after x that is not listed bad on socket s; the
    // device's block count when there is none.
    u32 Search_Valid_Block(u32 s, u32 x) const;
    // Assign_Dynamic_Region: the first block at or after x from which n blocks are not listed
    // bad; the device's block count when there is none.
    u32 Assign_Dynamic_Region(u32 s, u32 x, u32 n) const;

    const char* m_file;

private:
    // The physical block of logical block log on socket s; 0xFFFFFFFF when the layout has no
    // place for it there.
    u32 LayoutTranslate(u32 s, u32 log) const;
    u32 LanguageTranslate(u32 s, u32 g, u32 r) const;
    void Store_Address_Into_Managment_Block(u32 s, u32 entry, u32 block);
    void Store_ECC_Into_Managment_Block(u32 s, u32 at, u32 code);
    u32 EntryBlock(u32 s, const ENTRY_DEF& e) const;
    // Regions, entries, codes and the bad-block list of socket s; false when its list does not
    // fit the block.
    bool ManagementBlockBuild(u32 s);
    // Every block the job programs has a good block of its own; else the socket fails.
    bool PlacementCheck(u32 s, bool& noSocketLeft);
    void AddressesRewrite(bool& noSocketLeft);
    bool Fail(u32 s, const char* text);
    u8* Slot(u32 slot) const { return m_workSpace + static_cast<size_t>(slot) * BlockBytes(); }
    u32 BlockBytes() const { return m_pageBytes * m_pages_per_blk; }
    u32 MainBlockBytes() const { return m_mainBytes * m_pages_per_blk; }
    // The group and position of a copied image block; false when it is not copied.
    bool CopyFind(u32 blk, const COPY_GROUP*& group, u32& u) const;

    const char* m_dtorTrace;
    LAYOUT m_layout;
    u8* m_mgmtPage[4] = {nullptr, nullptr, nullptr, nullptr};
    u32 m_regionStart[4][kMaxRegions] = {};
    u32 m_langRegion[4][kMaxLanguages][2] = {};
    u8* m_workSpace = nullptr;
    u32 m_mainBytes;
    u32 m_spareBytes;
    u32 m_pageBytes;
    u16 m_mapped = 0;  // sockets placed at the last power-up
};
