/*
 * Builds a mapping node from the tid, lid and lun keys of one section. The caller owns the node
 * and must free it.
 */
#include <stdlib.h>

#include "iscsi_internal.h"
#include "orva/errcheck.h"

using namespace orva::iscsi;

extern "C" int ORVAISCSIMappingObjectCreate(const OLIBSZHASH *pshHash, ISCSI_MAPPING_NODE **ppMapping)
{
    if (pshHash == nullptr || ppMapping == nullptr) {
        ORVA_LOG("Bad parameters");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    // All three must be present, since the parsing below takes the looked-up text without a null
    // check.
    static const char *const rgszRequired[] = {"tid", "lid", "lun"};
    for (const char *szKey : rgszRequired) {
        if (OLIBCSzHashGetValue(pshHash, szKey) == nullptr) {
            ORVA_LOG("Failed to get %s in %s, errno=0X%X", szKey, ORVA_ISCSI_MAPPING_CONF, OLIBCErrGet());
            return -1;
        }
    }
    // Zeroed memory leaves pTarget and pLun null until ORVAISCSIConfMappingMake fills them in.
    ISCSI_MAPPING_NODE *pMapping = static_cast<ISCSI_MAPPING_NODE *>(calloc(1, sizeof(ISCSI_MAPPING_NODE)));
    if (pMapping == nullptr) {
        ORVA_LOG("Failed to calloc, errno=%m");
        return -1;
    }
    pMapping->tid = ParseInt(OLIBCSzHashGetValue(pshHash, "tid"));
    pMapping->lid = ParseInt(OLIBCSzHashGetValue(pshHash, "lid"));
    pMapping->lun = ParseInt(OLIBCSzHashGetValue(pshHash, "lun"));
    // Linked to itself, the node is a valid list element before it is appended.
    ListInit(&pMapping->list);
    *ppMapping = pMapping;
    return 0;
}
