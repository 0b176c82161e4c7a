/*
 * Defines the shared error record, initially without code, file or line.
 */
#include "error_internal.h"

extern "C" {
ORVA_ERR g_orvaErr = {0, nullptr, 0};
}
