#include "bbm/schemes/partition/BBMgr_Qualcomm6280EFS.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_Qualcomm6280EFS";
// The keys, the selection and the checks are the EFS layout's own.
const PARTITION_TRAITS kTraits = {kFile, nullptr, kQmpKeys, PARTITION_SELECT_QMP, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
const BBMgr_EfsPartitionCore::EFS_CHECKS kChecks = {false, true, false};
}  // namespace

BB_SCHEME_REGISTRATION("Qualcomm MSM6280 EFS style", 0x38, kFile, BBMgr_Qualcomm6280EFS::Construct)

BadBlockMgr* BBMgr_Qualcomm6280EFS::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_Qualcomm6280EFS>(p); }

BBMgr_Qualcomm6280EFS::~BBMgr_Qualcomm6280EFS() { dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }

const PARTITION_TRAITS& BBMgr_Qualcomm6280EFS::Traits() const { return kTraits; }

const BBMgr_EfsPartitionCore::EFS_CHECKS& BBMgr_Qualcomm6280EFS::EfsChecks() const { return kChecks; }
