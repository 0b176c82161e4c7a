/* The FAT name rule of the copy module (orva/copy.h), kept in the base
 * library because the extended-attribute copy (orva_share), which the copy
 * library stands on, cleans side-file names with it. */
#ifndef ORVA_COPY_FAT_NAME_H
#define ORVA_COPY_FAT_NAME_H

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_ERR_COPY_NAME_TOO_LONG 0xC300

/* The characters a FAT name cannot hold: each becomes "-" in the last
 * component of a path written to a FAT volume (";" and "=" stay). */
#define ORVA_COPY_FAT_RESERVED ":\\/*?\"<>|\r\n"

/* Writes szPath into szBuf as its parent directory (as dirname(3) gives it),
 * "/", and its last component with every FAT-reserved character replaced by
 * "-"; a name directly below the root gives "//name". Trailing "/" of
 * szPath are ignored. 0, or -1 with the buffer untouched: 0x0D00 (NULL,
 * size below 1, "/", a relative path), 0x0200 (no memory), 0xC300 (the
 * result and its NUL do not fit: never cut). */
int ORVACopyStrReplaceFATReservedChar(const char *szPath, char *szBuf, int size);

#ifdef __cplusplus
}
#endif

#endif
