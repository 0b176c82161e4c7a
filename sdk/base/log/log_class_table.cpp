#include "log_internal.h"

namespace orva::log {

namespace {
// Index = class. Class 2 is written through class 1 (the writer maps it);
// its own row serves the path lookups and the size change.
constexpr LogClass kClasses[9] = {
    {nullptr, nullptr, nullptr, 0},
    {"syslogfile", "syslogfilesize_MAX", "/var/log/orvasys.log", 131072},
    {"manlogfile", "manlogfilesize_MAX", "/var/log/orvaman1.log", 65536},
    {"connlogfile", "connlogfilesize_MAX", "/var/log/orvaconn.log", 65536},
    {nullptr, nullptr, nullptr, 0},
    {"bkplogfile", "bkplogfilesize_MAX", "/var/log/orvabackup.log", 65536},
    {"copylogfile", "copylogfilesize_MAX", "/var/log/orvacopy.log", 65536},
    {"netbkplogfile", "netbkplogfilesize_MAX", "/var/log/orvanetbkp.log", 65536},
    {"surlogfile", "surlogfilesize_MAX", "/var/log/orvasur.log", 65536},
};
}  // namespace

const LogClass *LogClassGet(int logClass)
{
    if (logClass < 1 || logClass > 8 || kClasses[logClass].szPath == nullptr) {
        return nullptr;
    }
    return &kClasses[logClass];
}

}  // namespace orva::log
