/* The string hash (OLIBSZHASH). */
#ifndef ORVA_HASH_H
#define ORVA_HASH_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
