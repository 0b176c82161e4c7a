// The library handle and the close flag, shared by the loading functions.
#include "ha_internal.h"

namespace orva::ha {

void *g_pvHandle = nullptr;
bool g_fClose = true;

}  // namespace orva::ha
