#include "database_internal.h"
#include "novator/steps.h"
#include "novator/updt.h"

extern "C" int UpdateDropMediaDB(void)
{
    // The drop's results are not looked at: the full re-index rebuilds.
    return UPDTIPgSqlServerFrame("UpdateDropMediaDB", [] {
        UPDTDropMediaDB();
        return 0;
    });
}
