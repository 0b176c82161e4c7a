/* Disks. */
#ifndef ORVA_DISK_H
#define ORVA_DISK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
