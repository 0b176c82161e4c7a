// Private helpers of the service data folder functions.
#ifndef ORVA_SERVICE_DATA_INTERNAL_H
#define ORVA_SERVICE_DATA_INTERNAL_H

#include <stddef.h>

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

// snprintf that reports a cut text as a failure (0x0100 recorded).
bool FormatFits(char *szBuf, size_t cbBuf, const char *szFormat, ...) __attribute__((format(printf, 3, 4)));

}  // namespace orva::svcdata

#endif
