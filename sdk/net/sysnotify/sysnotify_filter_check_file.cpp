/*
 * Tells whether a filter file lists a channel for a tag: the tag is the key, and the channel is
 * searched for in its value. Null arguments and a missing key give 0, the same answer as a channel
 * that is not listed.
 */
#include <string.h>
#include <unistd.h>

#include "orva/base.h"
#include "orva/errcheck.h"
#include "orva/notify.h"

extern "C" int ORVASysNotifyFilterCheckFile(const char *szTag, const char *szChannel, const char *szFilterFile)
{
    if (szTag == nullptr || szChannel == nullptr || szFilterFile == nullptr) {
        return 0;
    }
    // Only the default file gets the sync tool run when it is absent. The tool's result can be
    // ignored, since a file still missing makes the key read below return 0.
    if (strcmp(szFilterFile, ORVA_NOTIFY_FILTER) == 0 && access(szFilterFile, F_OK) != 0) {
        char *rgszArgv[] = {const_cast<char *>(ORVA_NOTIFY_SYNC_TOOL), const_cast<char *>("--sync_setting"),
                            nullptr};
        (void)OLIBCProcExecIO(ORVA_NOTIFY_SYNC_TOOL, rgszArgv, nullptr);
    }
    char szValue[4096];
    if (OLIBCFileGetKeyValue(szFilterFile, szTag, szValue, sizeof(szValue), OLIB_FILE_KEY_FIRST) <= 0) {
        return 0;
    }
    // With the value "mail,sms" the channel "sms" gives 1 and "mobile" gives 0.
    return strstr(szValue, szChannel) != nullptr ? 1 : 0;
}
