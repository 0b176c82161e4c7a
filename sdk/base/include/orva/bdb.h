/* Btree database wrappers and database caches. */
#ifndef ORVA_BDB_H
#define ORVA_BDB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
