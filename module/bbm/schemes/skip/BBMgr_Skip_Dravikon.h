// "Skip Dravikon": "Skip Bad Blocks" with the target file system's bad-block table in page 15 of
// block 0: two magic words around the socket's list, a CRC in the spare area. At most two of
// blocks 0 to 3 may be bad. The table is laid out for 8-bit devices only.
#pragma once
#include "bbm/schemes/skip/BBMgr_SkipVariantCore.h"

class BBMgr_Skip_Dravikon : public BBMgr_SkipTablePage {
public:
    using BBMgr_SkipTablePage::BBMgr_SkipTablePage;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Dravikon() override;

    // The table's check value over data[0 .. len-1] (len >= 4): CRC-32/BZIP2 of all but the
    // last four bytes, XOR-ed with those four read big-endian.
    static u32 calc_crc(const u8* data, u32 len);

    static constexpr u32 kTablePage = 15;

protected:
    u32 TablePageIndex() const override;
    // The pages are built each time they are asked for.
    void TablePagesRefresh() override;

private:
    // Records each socket's list for the table and fails the sockets with more than two bad
    // blocks among blocks 0 to 3; true when the host answered that no socket is left.
    bool MapBlocks();
    void TablePageBuild(u32 i);

    u32 m_magic_start = 0;
    u32 m_magic_end = 0;
    u32* m_list_p[4] = {nullptr, nullptr, nullptr, nullptr};
    u32 m_list_count[4] = {0, 0, 0, 0};
};
