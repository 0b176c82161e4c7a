/* File-system information. */
#ifndef ORVA_FS_H
#define ORVA_FS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
