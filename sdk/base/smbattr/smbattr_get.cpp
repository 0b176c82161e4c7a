#include <stdint.h>
#include <sys/stat.h>

#include "orva/smbattr.h"
#include "smbattr_internal.h"

extern "C" uint32_t ORVASmbAttrGet(const struct stat *pSt)
{
    if (!kSmbApplianceKernel || pSt == nullptr) {
        return 0;
    }
    // The appliance's kernel puts the bits where this machine keeps the
    // access time's nanoseconds; only the three attribute bits are taken.
    return static_cast<uint32_t>(pSt->st_atim.tv_nsec) &
           (ORVA_SMB_ATTR_ARCHIVE | ORVA_SMB_ATTR_HIDDEN | ORVA_SMB_ATTR_SYSTEM);
}
