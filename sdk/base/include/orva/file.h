/* Key-value settings files, sectioned settings files, line files and file utilities. */
#ifndef ORVA_FILE_H
#define ORVA_FILE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
