#include "database_internal.h"
#include "novator/updt.h"

extern "C" void UPDTDropMediaDB(void)
{
    // Fixed lines: the media server's database is rebuilt by the full
    // re-index that follows.
    UPDTExecute("/bin/su -l admin -c \"/usr/orva/pgsql/bin/dropdb mediaserver\"");
    UPDTExecute("/usr/orva/bin/orvaindex -R all");
}
