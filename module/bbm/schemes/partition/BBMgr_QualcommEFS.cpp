#include "bbm/schemes/partition/BBMgr_QualcommEFS.h"

#include "ose.h"

namespace {
const char kFile[] = "..\\BBMgr_QualcommEFS";
// The keys, the selection and the checks are the EFS layout's own.
const PARTITION_TRAITS kTraits = {kFile, nullptr, kQmpKeys, PARTITION_SELECT_QMP, PARTITION_TABLE_NONE,
                                  PARTITION_MARK_WHEN_HELD};
const BBMgr_EfsPartitionCore::EFS_CHECKS kChecks = {true, false, false};
}  // namespace

BB_SCHEME_REGISTRATION("Qualcomm MSM6100 EFS style", 0x09, kFile, BBMgr_QualcommEFS::Construct)

BadBlockMgr* BBMgr_QualcommEFS::Construct(BB_SCHEME_PARAMS* p) { return SchemeBuild<BBMgr_QualcommEFS>(p); }

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { dbgprintf("BBMgr_QualcommEFS: dtor\n"); }

const PARTITION_TRAITS& BBMgr_QualcommEFS::Traits() const { return kTraits; }

const BBMgr_EfsPartitionCore::EFS_CHECKS& BBMgr_QualcommEFS::EfsChecks() const { return kChecks; }
