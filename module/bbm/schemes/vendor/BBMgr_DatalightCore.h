// The block-map engine of the Datalight FlashFX family: FlashFX Pro 3.0 and its 4.1, OMAP,
// MarvelECC and TI X-Loader forms.
//
// The top A blocks of every device are the reserved area. The image is laid one to one below it
// (the image is taken to cover the device, so its last A blocks are not laid); a bad block there
// is programmed into a good block of the area instead, socket by socket. Two adjacent good
// blocks of the area take the two copies of the map page (page 0; their other pages are
// erased), which the two logical blocks right after the laid image stand for.
//
// Map page, as the target's little-endian stream (pair-swapped into the page buffer on a 16-bit
// bus, so that stream byte 2k rides in the low half of bus word k):
//   0  signature DB C0 95 77 7A 5C F7 2C
//   8  user blocks (32 bits, parity in bit 31)   12 block-size field (parity in bit 15)
//   14 copy marker 00 00 / FF FF                 16, 20 the fields of 8 and 12 again
//   22 page-size code 512 or 2048                24 FF FF
//   26 reserve (parity in bit 15)                28 the same      30 FF FF
//   32 the replacement map: entry k describes block D - 1 - k: FFFFFFFF free, 7FFFFFFF a map
//      page, 7FFFFFFE bad or given up, else the replaced block (in the form's coding)
//   spare: FF, then what the form adds.
//
// Rules every form keeps: a replacement or a map page never leaves the reserved area; a socket
// whose bad blocks leave no room is failed for itself and the job goes on for the others; a
// socket that is not live or was failed is never translated or written.
#pragma once
#include <memory>

#include "bbm/BadBlockMgr.h"

class BBMgrDatalightCore : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void Initialize() override;
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgrDatalightCore() override;
    // Builds the replacement map and both map-page copies of every live socket; true when a
    // socket failure was answered with "no socket left".
    virtual bool BMPBufferGenerate();

    // What Initialize and the last power-up settled.
    u32 ReserveGet() const { return m_rba_num_blks; }
    u32 RbaStartGet() const { return m_rba_start_blk; }
    u32 MapLogBlockGet() const { return m_bmp_log_blk; }
    // Copy 0's block; copy 1 lies in the block above.
    u32 MapPhysBlockGet(u32 i) const { return m_bmp_phys_blk[i]; }
    // Map-page copy of socket index i as the device receives it (page bytes), null until built.
    const u8* MapPageGet(u32 i, u32 copy) const;
    bool SocketMapped(u32 i) const { return m_mapped[i]; }

protected:
    enum MAP_WALK_E {
        // The bad blocks of the area are entered first, the map pages take the highest two
        // free entries, and each bad user block, lowest first, the highest free block left.
        MAP_WALK_FREE_ENTRIES,
        // From the top down: a bad block is stepped over, a good block above a bad one is given
        // up with it, the first two adjacent good blocks take the map pages, and the bad user
        // blocks, lowest first, the good blocks below them; a bad block met on the way is
        // entered as it is met.
        MAP_WALK_FROM_TOP,
    };
    struct DATALIGHT_FORM {
        const char* file;      // source file in error reports
        bool reserveOfDevice;  // the reserve is D x 24 / 1024, else the device record's limit
        bool proHeader;        // the 16-bit mark table and the "Max user data size" line
        MAP_WALK_E walk;
    };
    virtual const DATALIGHT_FORM& Form() const = 0;

    // Right after BadBlockMgr::Initialize: the form's own settings.
    virtual void AreaSettingsRead();
    // Once the layout is checked and m_bmp_log_blk known, before the map blocks are selected.
    virtual void AreaLayoutCheck();
    // At power-up, before the maps: the form's own placement of the live sockets; true when a
    // socket failure was answered with "no socket left".
    virtual bool BootAreaPlace(u16 live);
    // A block the form places itself; false leaves it to the engine.
    virtual bool BootBlockTranslate(u32 logBlk, u32 phys[4]);
    // The header's user-block word, block-size field and reserve field, parity bits included.
    virtual void MapHeaderFields(u32& userBlocks, u16& blockField, u16& reserveField);
    // The map entry of a replaced user block.
    virtual u32 ReplacementEntry(u32 bad);
    // The finished page in the target's stream order, before the swap to the bus.
    virtual void MapPageStreamSet(u8* stream);
    // The finished page as the device receives it.
    virtual void MapPageDeviceSet(u8* page);

    // The value with its parity bit (odd parity) at `bit`.
    u32 ParityWord(u32 value, int bit);
    u16 ParityHalf(u16 value);
    // Entries of the map the page holds.
    u32 MapEntriesGet() const { return m_mainarea_sz_bytes > 32 ? (m_mainarea_sz_bytes - 32) / 4 : 0; }

    u32 m_rba_start_blk = 0;
    u32 m_rba_num_blks = 0;
    u32 m_uba_start_blk = 0;
    u32 m_bmp_log_blk = 0;
    u32 m_page_buf_bytes = 0;
    u16* m_special_bbmark_p = nullptr;
    u32 m_bmp_phys_blk[4] = {0, 0, 0, 0};
    // Blocks below this are the form's own (the TI boot images); not replaced from the area.
    u32 m_fs_start = 0;

private:
    u8* Page(u32 i, u32 copy) const;
    u8* ErasedPage() const;
    // The replacement map of socket i into map; false when the map pages find no place.
    bool MapBuild(u32 i, u32* map);
    bool MapWalkFreeEntries(u32 i, u32* map);
    bool MapWalkFromTop(u32 i, u32* map);
    void PagesBuild(u32 i, const u32* map);
    void Fail(u32 i, const char* text, bool& noSocketLeft);

    // Eight map pages (socket, copy) and the erased page.
    std::unique_ptr<u8[]> m_pages;
    bool m_mapped[4] = {false, false, false, false};
    // A bad user block found no block of the area at the last power-up.
    bool m_unplaced = false;
};
