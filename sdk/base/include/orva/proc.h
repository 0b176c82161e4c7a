/* Process execution. */
#ifndef ORVA_PROC_H
#define ORVA_PROC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
