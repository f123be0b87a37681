#include "bbm/schemes/partition/BBMgr_QualcommSkipEFS.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_QualcommSkipEFS";
// The keys, the selection and the checks are the EFS layout's own.
const PARTITION_TRAITS kTraits = {kFile, nullptr, kQmpKeys, PARTITION_SELECT_QMP, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
const BBMgr_EfsPartitionCore::EFS_CHECKS kChecks = {false, false, true};
}  // namespace

BB_SCHEME_REGISTRATION("Qualcomm MSM EFS Skip", 0x2B, kFile, BBMgr_QualcommSkipEFS::Construct)

BadBlockMgr* BBMgr_QualcommSkipEFS::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_QualcommSkipEFS>(p); }

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS() { dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }

const PARTITION_TRAITS& BBMgr_QualcommSkipEFS::Traits() const { return kTraits; }

const BBMgr_EfsPartitionCore::EFS_CHECKS& BBMgr_QualcommSkipEFS::EfsChecks() const { return kChecks; }
