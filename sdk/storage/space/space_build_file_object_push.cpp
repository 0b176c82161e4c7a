/*
 * Inserts a record right behind the head, so the first one stays first: pushing A, B, C gives A,
 * C, B.
 */
#include "space_internal.h"

extern "C" void ORVASpaceBuildFileObjectPush(ORVABUILDFILE **ppList, ORVABUILDFILE *pObj)
{
    if (ppList == nullptr || pObj == nullptr) {
        return;
    }
    if (*ppList == nullptr) {
        pObj->pNext = nullptr;
        *ppList = pObj;
        return;
    }
    pObj->pNext = (*ppList)->pNext;
    (*ppList)->pNext = pObj;
}
