#include "space_internal.h"

// The table order is the order lock types are looked up in.
const ORVASPACELOCKENTRY g_rgSpaceLockTable[] = {
    {ORVA_SPACE_LOCK_BATCH, "/tmp/space/lock/action_batch.lock"},
    {ORVA_SPACE_LOCK_SERVICE, "/tmp/space/lock/action_service.lock"},
    {ORVA_SPACE_LOCK_LVM_VG, "/tmp/space/lock/action_lvm_vg.lock"},
    {ORVA_SPACE_LOCK_ISCSI_PROGRESS, "/tmp/space/lock/action_iscsi_progress.lock"},
    {ORVA_SPACE_LOCK_ISCSI_LUN_CONF, "/tmp/space/lock/action_iscsi_lun_conf.lock"},
    {ORVA_SPACE_LOCK_ISCSI_TRG_CONF, "/tmp/space/lock/action_iscsi_trg_conf.lock"},
    {ORVA_SPACE_LOCK_ISCSI_MAP_CONF, "/tmp/space/lock/action_iscsi_mapping_conf.lock"},
    {ORVA_SPACE_LOCK_ISCSI_ACL_CONF, "/tmp/space/lock/action_iscsi_acl_conf.lock"},
    {ORVA_SPACE_LOCK_LUNBKPFILE_CONF, "/tmp/space/lock/action_lunbkpfile_conf.lock"},
    {0, nullptr},
};
