// Private helpers of the service data folder functions.
#ifndef ORVA_SERVICE_DATA_INTERNAL_H
#define ORVA_SERVICE_DATA_INTERNAL_H

#include <stddef.h>
#include <sys/types.h>

#include "orva/service_data.h"

namespace orva::svcdata {

// Paths of data folders on a volume hold at most 51 characters, as the
// link target of the service record.
constexpr size_t kFolderPath = 52;
// Source and destination of a move.
constexpr size_t kMovePath = 4096;

// The service's data folder on szVolume: "<volume>/<name>",
// "<volume>/@<name>" or "<volume>/@database/<name>" by share type. false
// (0x0D00 an unknown type, 0x0100 a path that does not fit) when not
// formed; a path is never cut.
bool DataFolderOnVolume(const ORVASERVICEINFO *pInfo, const char *szVolume, char *szBuf, size_t cbBuf);

// Makes sure the folder at szPath (its parent there) is a real folder that
// only its owner may change: made missing with owner 1024, group 100 and
// mode 0755; a link there removed, never followed; a folder someone else
// owns or may write taken over with its data (ORVAFSWorkDirOpen, flags
// ORVA_FS_WORKDIR_*). uid and gid -1: the caller's. true, or false
// (logged, the error recorded).
bool PrepareDataDir(const char *szPath, uid_t uid, gid_t gid, int flags);

// snprintf that reports a cut text as a failure (0x0100 recorded).
bool FormatFits(char *szBuf, size_t cbBuf, const char *szFormat, ...) __attribute__((format(printf, 3, 4)));

}  // namespace orva::svcdata

#endif
