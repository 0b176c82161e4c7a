/*
 * Deletes a path's rules by having NFSRuleWrite rewrite the table with no list to put in their
 * place.
 */
#include "nfs_internal.h"

extern "C" int ORVANFSRuleDelete(const char *szTable, const char *szPath)
{
    return NFSRuleWrite(szTable, szPath, nullptr);
}
