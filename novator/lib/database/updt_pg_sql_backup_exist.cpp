/*
 * Reports whether the backup marker's name exists, counting even a dangling link.
 */
#include <sys/stat.h>

#include "database_internal.h"
#include "novator/updt.h"

extern "C" int UPDTPgSQLBackupExist(void)
{
    struct stat st;
    return lstat(UPDT_PGSQL_BKP_MARKER, &st) == 0 ? 1 : 0;
}
