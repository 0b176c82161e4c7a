/*
 * Makes the database dumps inside the frame that runs the server.
 */
#include "database_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"

extern "C" int UpdateBackupPgSqlDB(void)
{
    return UPDTIPgSqlServerFrame("UpdateBackupPgSqlDB", UPDTIDumpPgSqlDBs);
}
