#include "iscsi_internal.h"
#include "orva/space.h"

namespace orva::iscsi {

const ConfFile kTargetFile = {ORVA_ISCSI_TARGET_CONF, ORVA_SPACE_LOCK_ISCSI_TRG_CONF, "target", true};
const ConfFile kLunFile = {ORVA_ISCSI_LUN_CONF, ORVA_SPACE_LOCK_ISCSI_LUN_CONF, "action", false};
const ConfFile kMappingFile = {ORVA_ISCSI_MAPPING_CONF, ORVA_SPACE_LOCK_ISCSI_MAP_CONF, "action", false};
const ConfFile kAclFile = {ORVA_ISCSI_ACL_CONF, ORVA_SPACE_LOCK_ISCSI_ACL_CONF, "action", false};

}  // namespace orva::iscsi
