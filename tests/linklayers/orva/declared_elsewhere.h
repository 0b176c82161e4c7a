/* A public header that declares a function of another library and one that
 * no library defines; the link-layer check must refuse it in any library but
 * the base library (and there refuse the second). */
#ifndef ORVA_LINK_LAYERS_DECLARED_ELSEWHERE_H
#define ORVA_LINK_LAYERS_DECLARED_ELSEWHERE_H

#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

OLIBSZLIST *OLIBCSzListAlloc(int cItems);
int OLIBCLinkLayersNeverDefined(void);

#ifdef __cplusplus
}
#endif

#endif
