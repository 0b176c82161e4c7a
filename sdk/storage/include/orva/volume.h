/* Volume paths. */
#ifndef ORVA_VOLUME_H
#define ORVA_VOLUME_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Volume kinds, one bit each so callers can ask for several with a mask;
 * the first two are the internal kinds. */
#define ORVA_VOLUME_KIND_INTERNAL 1 /* "/volume" followed by its number */
#define ORVA_VOLUME_KIND_X        2 /* "/volumeX" followed by its number */
#define ORVA_VOLUME_KIND_USB      4 /* "/volumeUSB..." */
#define ORVA_VOLUME_KIND_SATA     8 /* "/volumeSATA..." */

/* A parsed volume path. */
typedef struct {
    int32_t number;
    uint32_t kind;
} ORVAVOLPATH;

/* Classifies szPath by its prefix: 1 with *pVolPath filled when it is a
 * volume path ("/volume1/photo" is volume 1; "/volume" alone is volume 0),
 * 0 when it is not (logged at debug priority, no error recorded), -1 with
 * 0x0D00 when an argument is null. */
int ORVAVolumePathParse(const char *szPath, ORVAVOLPATH *pVolPath);

#ifdef __cplusplus
}
#endif

#endif
