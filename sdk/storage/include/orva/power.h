/* Power schedule and board-control device. */
#ifndef ORVA_POWER_H
#define ORVA_POWER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
