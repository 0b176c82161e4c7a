// Private pieces of the high-availability access.
#ifndef ORVA_HA_INTERNAL_H
#define ORVA_HA_INTERNAL_H

#include "orva/ha.h"

namespace orva::ha {

// The process-wide library handle (null when not loaded) and the close
// flag (set until a load succeeds; the call functions unload while it is
// set).
extern void *g_pvHandle;
extern bool g_fClose;

}  // namespace orva::ha

#endif
