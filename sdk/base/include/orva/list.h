/* The string list (OLIBSZLIST). */
#ifndef ORVA_LIST_H
#define ORVA_LIST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
