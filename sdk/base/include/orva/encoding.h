/* Base64. */
#ifndef ORVA_ENCODING_H
#define ORVA_ENCODING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
