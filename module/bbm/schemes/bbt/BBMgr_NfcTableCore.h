// Shared ground of the i.MX NAND-controller table schemes ("Generic MPF NFC_IMX_ECC & BBT" and
// "Generic MPF NFC BBT ECC"): up to sixteen QMP partitions, the last of which holds the
// device's bad-block table, rebuilt per socket from its bad blocks and programmed and verified
// before the pass (the pre-programmed block, image block D - 1 with D the device's block
// count); at power-up the table pages in page 0 of the device's last four blocks are read back
// (the table-style scan) so that a device programmed before keeps the bad blocks its table
// records.
//
// Placement: every partition but the table partition is skip-placed within itself. In the
// table partition the table's image blocks (D - 1, and D - 2 where a mirror is kept) go on the
// partition's top good blocks, and every other block of it stays where it is when that block
// is good and holds no table; the rest are left out, and a socket on which a block the host
// programs is left out is failed. A socket with a bad block whose state the table cannot hold
// is failed. The partitions must be numbered from 1 without gaps, in ascending order.
//
// A table read back that lists its own block as bad records it as bad like any other; the
// "Debug Messages in Eventlog" level only adds listings.
#pragma once
#include "bbm/HostArray.h"
#include "bbm/schemes/partition/BBMgr_PartitionCore.h"

class BBMgr_NfcTableCore : public BBMgr_PartitionCore<BBMgr_Qualcomm> {
public:
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BBMgr_PartitionCore;
    using BBMgr_PartitionCore<BBMgr_Qualcomm>::BlockNumTranslate;

    void Initialize() override;
    // Error 552 "Wrong Block # Passed In" past the device; else the maps.
    void BlockNumTranslate(u32 logBlk, u32 phys[4]) override;
    bool BadBlocksReadNotify() override;
    u32 GetNumBlocksPreProg() override;
    u32 GetPreProgBlock(u32 i, u32 phys[4]) override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, u16* bufs[4]) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(u8* bbInfo) override;

    u32 PartitionCountGet() const { return m_part_count; }

    struct NFC_TABLE_FORM {
        const char* file;
        const char* preProgText;  // "%d": the pre-programmed block
        u32 recordableBlocks;     // the blocks whose states the table page holds
        u32 tableBlocks;          // table copies at the top of the table partition: 1 or 2
    };

protected:
    virtual const NFC_TABLE_FORM& Form() const = 0;
    // The "Debug Messages in Eventlog" level the scheme works with.
    virtual u32 DebugLevel() = 0;
    // Whether the scheme writes its own table (else the table blocks come from the image).
    virtual bool TableWritten() const { return true; }
    // Whether the table partition's data are its top blocks (else its first ones).
    virtual bool TableDataFromTop() const { return false; }
    // Whether the partition table and mapped bad blocks are listed after every scan.
    virtual bool ListingsPosted() { return DebugLevel() != 0; }
    // Posted as the scan reads page i.
    virtual void SearchPost(u32 i) = 0;
    // Reads socket s's table from page 0 of block `blockRead` (the target's byte stream);
    // TableStateBad for each block it lists bad. False when the page holds no main table.
    virtual bool TableRead(u32 s, const u8* stream, u32 blockRead, u32 i) = 0;

    // Partition checks in the schemes' own order and texts; then the core's layout rules.
    void LayoutChecks(bool lengthCheck, bool unusedEndsSkipped);
    void TableStateBad(u32 s, u32 b, u32 blockRead, u32 i);
    bool TablePartition(u32 j) const { return TableWritten() && j + 1 == m_part_count; }
    // The table copies' blocks on socket i (kNoBlock where the partition has no room).
    u32 TableCopyBlock(u32 i, u32 j, u32 copy) const;

    void BlocksSelect() override;
    void MarkTableBuild() override;
    bool SocketChecks(u32 i) override;
    bool PartitionFits(u32 i, u32 j) override;
    void PartitionPlace(u32 i, u32 j, u32* map) override;

    u32 m_part_count = 0;
    HostArray<u8> m_table_page[4];
    HostArray<u8> m_info;     // one byte per device block, bit s = bad on socket s
    HostArray<u8> m_stream;   // a page read back, in the target's byte order
    int m_found_index = -1;
    bool m_found[4] = {};
    bool m_scan_no_socket_left = false;

private:
    void ListingsPost();
};
