#include <stdint.h>
#include <sys/stat.h>

#include "orva/smbattr.h"
#include "smbattr_internal.h"

extern "C" uint32_t ORVASmbTime4Get(const struct stat *pSt)
{
    if (!kSmbApplianceKernel || pSt == nullptr) {
        return 0;
    }
    // The appliance's kernel keeps the stamp where this machine keeps the
    // change time's nanoseconds.
    return static_cast<uint32_t>(pSt->st_ctim.tv_nsec);
}
