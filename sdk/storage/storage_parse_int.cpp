#include <stdint.h>
#include <stdlib.h>

#include "storage_internal.h"

namespace orva::storage {

int32_t ParseInt(const char *szText)
{
    if (szText == nullptr) {
        return 0;
    }
    // strtoll saturates, so a huge value cannot overflow the conversion.
    long long n = strtoll(szText, nullptr, 10);
    if (n > INT32_MAX) {
        return INT32_MAX;
    }
    if (n < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(n);
}

}  // namespace orva::storage
