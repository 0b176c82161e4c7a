/* Model check and partition layouts. */
#ifndef ORVA_MODEL_H
#define ORVA_MODEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
