/* Named locks. */
#ifndef ORVA_LOCK_H
#define ORVA_LOCK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
