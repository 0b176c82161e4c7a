/* The appliance settings file. */
#ifndef ORVA_CONF_H
#define ORVA_CONF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
