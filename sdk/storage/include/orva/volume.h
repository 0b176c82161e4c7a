/* Volume paths. */
#ifndef ORVA_VOLUME_H
#define ORVA_VOLUME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
