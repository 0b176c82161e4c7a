/*
 * Defines the four configuration files with their locks and, for three of them, a check that a
 * section makes a valid record. AddSection runs that check over the other sections before it
 * writes.
 */
#include <stdlib.h>

#include "iscsi_internal.h"
#include "orva/space.h"

namespace orva::iscsi {

namespace {

template <typename Node, int (*Create)(const OLIBSZHASH *, Node **)>
bool Loads(const OLIBSZHASH *pshHash)
{
    Node *pNode = nullptr;
    if (Create(pshHash, &pNode) != 0) {
        return false;
    }
    // One free is enough, as the create functions allocate a node as a single block.
    free(pNode);
    return true;
}

}  // namespace

const ConfFile kTargetFile = {ORVA_ISCSI_TARGET_CONF, ORVA_SPACE_LOCK_ISCSI_TRG_CONF, "target", true,
                              Loads<ISCSI_TARGET_NODE, ORVAISCSITargetStructCreate>};
const ConfFile kLunFile = {ORVA_ISCSI_LUN_CONF, ORVA_SPACE_LOCK_ISCSI_LUN_CONF, "action", false,
                           Loads<ISCSI_LUN_NODE, ORVAISCSILunStructCreate>};
const ConfFile kMappingFile = {ORVA_ISCSI_MAPPING_CONF, ORVA_SPACE_LOCK_ISCSI_MAP_CONF, "action", false,
                               Loads<ISCSI_MAPPING_NODE, ORVAISCSIMappingObjectCreate>};
// With no load check, AddSection writes here without testing the other sections.
const ConfFile kAclFile = {ORVA_ISCSI_ACL_CONF, ORVA_SPACE_LOCK_ISCSI_ACL_CONF, "action", false, nullptr};

}  // namespace orva::iscsi
