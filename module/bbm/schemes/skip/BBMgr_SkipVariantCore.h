// Shared ground of the skip scheme variants: the pieces that several of them build on top of
// "Skip Bad Blocks". None of these classes is registered; each registered variant derives from
// one of them (or from BBMgr_Skip directly) and keeps its own name, ID and destructor trace.
#pragma once
#include "bbm/schemes/skip/BBMgr_Skip.h"

// Refuses, with 553 and a text naming it, a geometry the scheme's layout cannot hold: used by
// the Initialize of the schemes whose tables or rules need a particular page or device size.
void SkipGeometryRefuse(FlashProgAPI* api, u16 line, const char* file, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The large-page rule (a spare area of 64 words) of the schemes made for such devices only.
void SkipLargePageRequire(FlashProgAPI* api, u32 spareWords, u16 line, const char* file);

// A skip scheme that holds a special bad-block-mark table, built by its Initialize and given
// back to the host when the scheme goes. It answers HasSpecialBBmark only while it holds one:
// a host without memory leaves it without a table, and the algorithm then keeps its own marks.
class BBMgr_SkipMarkTable : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_SkipMarkTable() override;

protected:
    u16* m_bbmark_table_p = nullptr;
};

// A skip scheme with an area of blocks that must be good: a bad block inside it fails its
// socket while the power-up reports it, so it never reaches the list. The mark table is kept
// for the algorithm but not consulted (HasSpecialBBmark is false).
class BBMgr_SkipGoodArea : public BBMgr_SkipMarkTable {
public:
    using BBMgr_SkipMarkTable::BBMgr_SkipMarkTable;
    int ReportBadBlock(u16 socketMask, u32 blk) override;
    bool HasSpecialBBmark() override;

protected:
    struct GOOD_AREA_NAMES {
        const char* className;  // in the trace of a bad block inside the area
        const char* file;       // reporting source file
    };
    virtual const GOOD_AREA_NAMES& GoodAreaNames() const = 0;
    // The opening of both Initialize bodies: trace, base Initialize, large-page rule.
    void GoodAreaInitializeStart(u16 line);

    u32 m_good_area_first = 0;
    u32 m_good_area_count = 0;
};

// The block-0 table schemes: the image shifted up by one block (or by "device blocks offset"
// + 1) and, without an offset, a bad-block table page written into every page of the first
// good block. The two modes differ only in the table's text and count field.
class BBMgr_Block0Table : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static const char* const m_spec_func_offset;

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Block0Table() override;

protected:
    struct TABLE_LAYOUT {
        const char* text;  // 13 characters
        u32 countBytes;    // width of the count field: 1 or 2
        u32 listStart;     // byte offset of the first list entry
        const char* file;  // reporting source file
    };
    virtual const TABLE_LAYOUT& TableLayout() const = 0;

    u8* m_table_page_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u32 m_blocks_offset = 0;  // "device blocks offset"

private:
    void TablePageBuild(u32 i);
};

// A skip scheme that replaces one page of block 0 with a table page of its own per socket (host
// memory, a page each); every other page is the image's. Block 0 is good on every socket left in
// the job (the base check fails the others), so the table lands in physical block 0.
class BBMgr_SkipTablePage : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    ~BBMgr_SkipTablePage() override;

protected:
    // Takes the pages still missing from the host; without memory: 553 with failText.
    void TablePagesAllocate(u16 line, const char* file, const char* failText);
    virtual u32 TablePageIndex() const = 0;
    // Runs before the pages are handed out: a scheme that builds them on request does it here.
    virtual void TablePagesRefresh() {}

    u8* m_table_page_p[4] = {nullptr, nullptr, nullptr, nullptr};
};

// A skip scheme that leaves some pages of the image unprogrammed: the page-data call answers
// with no page for them on every socket. Read still reads them back.
class BBMgr_SkipPages : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;

protected:
    // pageData: the page as the image holds it (page bytes incl. spare).
    virtual bool PageLeftOut(u32 blk, u32 page, const u8* pageData) = 0;
    static bool PageListed(u32 page, const u32* pages, u32 count);
};
