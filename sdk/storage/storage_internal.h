// Private helpers shared by the storage modules.
#ifndef ORVA_STORAGE_INTERNAL_H
#define ORVA_STORAGE_INTERNAL_H

#include <stdint.h>

namespace orva::storage {

// A decimal number of a text from outside: strtoll's value clamped to the
// 32-bit range, 0 when none or for NULL.
int32_t ParseInt(const char *szText);

}  // namespace orva::storage

#endif
