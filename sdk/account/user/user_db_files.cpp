#include "user_internal.h"

// Opening and renaming order; the files holding password hashes are 0600.
const UserDBFile g_rgUserDBFiles[6] = {
    {".name.2661", &ORVAUSERDB::pPWDName, 0, OLIB_BDB_MODE},
    {".misc.2661", &ORVAUSERDB::pPWDOrvaser, 0, OLIB_BDB_MODE},
    {".shadow.2661", &ORVAUSERDB::pPWDShadow, 0, OLIB_BDB_MODE_SECRET},
    {".smb.2661", &ORVAUSERDB::pPWDSMB, 0, OLIB_BDB_MODE_SECRET},
    {".uid.2661", &ORVAUSERDB::pPWDUID, 1, OLIB_BDB_MODE},
    {".appprivilege.2661", &ORVAUSERDB::pAppPrivilege, 0, OLIB_BDB_MODE},
};
