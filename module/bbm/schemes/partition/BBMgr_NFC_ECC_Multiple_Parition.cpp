#include "bbm/schemes/partition/BBMgr_NFC_ECC_Multiple_Parition.h"

namespace {
const char kFile[] = "..\\BBMgr_NFC_ECC_Multiple_Partition";
const PARTITION_TRAITS kTraits = {kFile,
                                  kReserveTextDut,
                                  kQmpKeys,
                                  PARTITION_SELECT_DATA_ONLY,
                                  PARTITION_TABLE_NFC_64,
                                  PARTITION_MARK_WHEN_HELD};
}  // namespace

BB_SCHEME_REGISTRATION("NFC MPF", 0x81, kFile, BBMgr_NFC_ECC_Multiple_Parition::Construct)

BadBlockMgr* BBMgr_NFC_ECC_Multiple_Parition::Construct(BB_SCHEME_PARAMS* p) {
    return SchemeBuild<BBMgr_NFC_ECC_Multiple_Parition>(p);
}

bool BBMgr_NFC_ECC_Multiple_Parition::FillBadBlocksWithZeros() { return true; }

const PARTITION_TRAITS& BBMgr_NFC_ECC_Multiple_Parition::Traits() const { return kTraits; }
