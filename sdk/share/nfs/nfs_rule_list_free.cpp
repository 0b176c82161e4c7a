/*
 * Frees a rule list, reading each rule's next pointer before that rule is freed; null is accepted.
 */
#include <stdlib.h>

#include "orva/nfs.h"

extern "C" void ORVANFSRuleListFree(ORVANFSRULELIST *pList)
{
    if (pList == nullptr) {
        return;
    }
    ORVANFSRULE *pRule = pList->pRule;
    while (pRule != nullptr) {
        ORVANFSRULE *pNext = pRule->pNext;
        free(pRule);
        pRule = pNext;
    }
    free(pList);
}
