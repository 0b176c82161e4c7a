#include "user_files_internal.h"

// Bit 2 and the bits above 32 never had an application.
const UserIPrivilegeBit g_rgUserPrivilegeBits[5] = {
    {1, ORVA_APP_FTP},
    {4, ORVA_APP_TUNEBAY},
    {8, ORVA_APP_FETCHBAY},
    {16, ORVA_APP_WATCHBAY},
    {32, ORVA_APP_WEBDAV},
};

const char *const g_rgszUserPrivilegeDefaults[4] = {
    "ORVA.Rsync",
    ORVA_APP_FTP,
    ORVA_APP_WEBDAV,
    "ORVA.PVB.App.Docbay3.Instance",
};
