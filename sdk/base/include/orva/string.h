/* String helpers. */
#ifndef ORVA_STRING_H
#define ORVA_STRING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
