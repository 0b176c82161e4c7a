#include "system_internal.h"

// The files of a system patch, in the order they are copied.
const char g_rgszSystemPatchFiles[4][64] = {"zImage", "rd.bin", "novator", "VERSION"};
