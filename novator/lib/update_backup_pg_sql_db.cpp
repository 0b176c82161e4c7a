/*
 * Runs UPDTIDumpPgSqlDBs inside the shared server frame and returns the frame's result.
 */
#include "lib_internal.h"
#include "novator/updt.h"

extern "C" int UpdateBackupPgSqlDB(void)
{
    return UPDTIPgSqlServerFrame("UpdateBackupPgSqlDB", UPDTIDumpPgSqlDBs);
}
