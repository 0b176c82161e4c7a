/*
 * Ends a removal state once: the state is freed and its pointer cleared even when End fails, so a
 * second call returns 0.
 */
#include <errno.h>

#include "file_aside.h"
#include "orva/ownfile.h"

extern "C" int OLIBCFileAsideEnd(OLIBFILEASIDE *pAside)
{
    if (pAside == nullptr || pAside->pState == nullptr) {
        return 0;
    }
    auto *p = static_cast<orva::file::Aside *>(pAside->pState);
    const int rc = p->End();
    delete p;
    pAside->pState = nullptr;
    return rc;
}
