/* External ports, serial number and fan table. */
#ifndef ORVA_EXTERNAL_H
#define ORVA_EXTERNAL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
