// Private helpers of the file-system module.
#ifndef ORVA_FS_INTERNAL_H
#define ORVA_FS_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "orva/fs.h"

// Error codes of the module besides the core ones.
constexpr uint32_t kFsErrNoFile = 0x0700;       // progress file missing
constexpr uint32_t kFsErrExists = 0x0800;       // a non-directory is the last component
constexpr uint32_t kFsErrMkdir = 0x3C00;        // a directory could not be made
constexpr uint32_t kFsErrResolve = 0x2A00;      // a volume path could not be resolved
constexpr uint32_t kFsErrEnum = 0x6A00;         // the mount enumeration failed
constexpr uint32_t kFsErrParse = 0x8100;        // a progress file could not be parsed
constexpr uint32_t kFsErrNotDir = 0xA100;       // a non-directory is a parent
constexpr uint32_t kFsErrNoDir = 0xBE00;        // the tree to measure is missing or no directory

// The type table (g_rgszFSTypeName, orva/fs.h).
constexpr int kFsTypeCount = ORVA_FS_TYPE_COUNT;

// The type code of a statfs magic number, -1 when unknown.
int ORVAFSITypeFromMagic(uint64_t magic);
// The type bit of a mount-type name (exact match), 0 for a name outside the table.
uint32_t ORVAFSITypeBitByName(const char *szType);

// The device part of the resize and format progress-file names: the path
// without "/dev/" (or leading "/"), every further "/" as "."; at most 127
// characters. 0, or -1 when it does not fit.
int ORVAFSIProgressName(const char *szDev, char *szName, size_t cbName);

#endif
