/* Flash partitions and the flash directory. */
#ifndef ORVA_MTD_H
#define ORVA_MTD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
