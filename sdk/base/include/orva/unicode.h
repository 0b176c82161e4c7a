/* Unicode and code pages. */
#ifndef ORVA_UNICODE_H
#define ORVA_UNICODE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
