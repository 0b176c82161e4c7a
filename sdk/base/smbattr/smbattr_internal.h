#ifndef ORVA_SMBATTR_INTERNAL_H
#define ORVA_SMBATTR_INTERNAL_H

/* Set by the build (ORVA_APPLIANCE_KERNEL): 1 the appliance's kernel, 0 a
 * stock one. Both back ends are compiled either way, so neither rots. */
#ifndef ORVA_APPLIANCE_KERNEL
#error "ORVA_APPLIANCE_KERNEL must be set by the build"
#endif

constexpr bool kSmbApplianceKernel = ORVA_APPLIANCE_KERNEL != 0;

#endif
