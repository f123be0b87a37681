#include "bbm/schemes/partition/BBMgr_DravikMP.h"

#include <algorithm>
#include <cstdio>

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Dravik_MultiPartition";
// The keys, the selection and the checks are the scheme's own.
const PARTITION_TRAITS kTraits = {kFile, nullptr, kQmpKeys, PARTITION_SELECT_QMP, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
const char kKeyBootMax[] = "DMP: BootCode Parition MaxBB";
const char kKeyTokensMax[] = "DMP: Tokens Parition MaxBB";
const char kKeyTokensStart[] = "DMP: Tokens Parition Physical Block starts";
const char kKeyOsStart[] = "DMP: OS Image Parition Physical Block starts";
}  // namespace

BB_SCHEME_REGISTRATION("Dravik MultiPartition", 0x5D, kFile, BBMgr_DravikMP::Construct)

BadBlockMgr* BBMgr_DravikMP::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_DravikMP>(p); }

void BBMgr_DravikMP::Trace(const char* text) { dbgprintf("%s", text); }

BBMgr_DravikMP::~BBMgr_DravikMP() { Trace("BBMgr_DravikMP: dtor\n"); }

const PARTITION_TRAITS& BBMgr_DravikMP::Traits() const { return kTraits; }

void BBMgr_DravikMP::Initialize() {
    BBMgr_PartitionCore::Initialize();
    Trace("BBMgr_DravikMP::Initialize ()\n");
    dbgprintf("BCPMAXBB=#%u, TPMAXBB=#%u,TPBS=#%u,OPBS=#%u\n", m_dwBootCodeMaxBB, m_dwTokensMaxBB,
              m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
}

u32 BBMgr_DravikMP::NumBlocksProgGet() {
    const u64 room = u64{m_dev_blocks} - std::min(m_blk_bad_max, m_dev_blocks) + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    return static_cast<u32>(std::min<u64>(m_image_blocks, room));
}

void BBMgr_DravikMP::PartitionsRead() {
    const u32 B = 0, K = 1, T = 2, O = 3;
    const struct {
        const char* key;
        const char* missing;
        u32* value;
    } keys[] = {
        {kKeyBootMax, "Missed Special Feature 'DMP: BootCode Parition MaxBB'", &m_dwBootCodeMaxBB},
        {kKeyTokensMax, "Missed Special Feature 'DMP: Tokens Parition MaxBB'", &m_dwTokensMaxBB},
        {kKeyTokensStart, "Missed DMP: Tokens Parition Physical Block starts'", &m_dwTokensPhyStartBlock},
        {kKeyOsStart, "Missed DMP: OS Image Parition Physical Block starts'", &m_dwOSImagePhyStartBlock},
    };
    for (const auto& k : keys)
        if (!m_api_p->SFValueGet(k.key, k.value)) m_api_p->ErrorThrow(ERR_ALGO_JOB, 60, kFile, k.missing);
    const u32 b = *keys[B].value, tk = *keys[K].value, t = *keys[T].value, o = *keys[O].value;
    if (t < b) m_api_p->ErrorThrow(ERR_ALGO_JOB, 64, kFile, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    char text[160];
    // The partitions follow one another on the device.
    if (o < t || o > m_dev_blocks) {
        std::snprintf(text, sizeof text, "%s (%u) must lie between %s (%u) and the device end (%u blocks)", kKeyOsStart, o,
                      kKeyTokensStart, t, m_dev_blocks);
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 69, kFile, text);
    }
    if (o - t <= tk)
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 72, kFile, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");

    BB_PARTITION boot, tokens, os;
    boot.end = t - 1;
    boot.length = boot.mapped = t - b;
    boot.used = t > 0;
    tokens.start = tokens.imageStart = t;
    tokens.end = o - 1;
    tokens.length = tokens.mapped = o - tk - t;
    tokens.used = true;
    os.start = os.imageStart = o;
    os.end = m_dev_blocks - 1;
    os.length = os.mapped = NumBlocksProgGet() > o ? NumBlocksProgGet() - o : 0;
    os.used = os.length > 0;
    m_parts = {boot, tokens, os};
}

void BBMgr_DravikMP::BlocksSelect() {
    for (u32 b = m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB; b < m_dwTokensPhyStartBlock; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    for (u32 b = m_dwOSImagePhyStartBlock - m_dwTokensMaxBB; b < m_dwOSImagePhyStartBlock; ++b)
        m_api_p->BlockFlagSet(BLK_FLAG_PROGRAM, b, false);
    m_api_p->BlockFlagCommit();
}

bool BBMgr_DravikMP::SocketChecks(u32 i) {
    const std::vector<u32>& bad = SortedBad(i);
    const u32 n = static_cast<u32>(bad.size());
    const auto below = [&](u32 b) { return static_cast<u32>(std::lower_bound(bad.begin(), bad.end(), b) - bad.begin()); };
    const u32 inBoot = below(m_dwTokensPhyStartBlock);
    const u32 inTokens = below(m_dwOSImagePhyStartBlock) - inBoot;
    char text[120];
    if (n > m_blk_bad_max)
        std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                      static_cast<int>(n), static_cast<int>(SocketNumChange(i + 1)), static_cast<int>(m_blk_bad_max));
    else if (inBoot > m_dwBootCodeMaxBB)
        std::snprintf(text, sizeof text, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                      static_cast<int>(inBoot), static_cast<int>(i));
    else if (inTokens > m_dwTokensMaxBB)
        std::snprintf(text, sizeof text, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                      static_cast<int>(inTokens), static_cast<int>(i));
    else
        return true;
    SocketFail(i, text);
    return false;
}

bool BBMgr_DravikMP::InReserve(u32 logBlk) const {
    const u32 t = m_dwTokensPhyStartBlock, o = m_dwOSImagePhyStartBlock;
    return (logBlk >= t - m_dwBootCodeMaxBB && logBlk < t) || (logBlk >= o - m_dwTokensMaxBB && logBlk < o);
}

void BBMgr_DravikMP::BlockNumTranslate(u32 logBlk, u32 phys[4]) {
    if (!InReserve(logBlk)) {
        BBMgr_PartitionCore::BlockNumTranslate(logBlk, phys);
        return;
    }
    // The highest block no socket in the job has listed bad.
    u32 c = m_dev_blocks;
    bool listed = true;
    while (listed && c > 0) {
        --c;
        listed = false;
        for (u32 s = 0; s < kSockets && !listed; ++s)
            listed = (m_live & (1u << s)) && std::binary_search(SortedBad(s).begin(), SortedBad(s).end(), c);
    }
    if (c < NumBlocksProgGet())
        m_api_p->ErrorThrow(ERR_ALGO_JOB, 120, kFile, "Too many BadBlocks ERROR: Please use another chip to load!");
    for (u32 s = 0; s < kSockets; ++s) phys[s] = (m_live & (1u << s)) ? c : kNoBlock;
}
