/*
 * Lets C callers unlink the live database files through UserIDBRemoveLive.
 */
#include "user_internal.h"

extern "C" void ORVAUserDBLiveRemove(void)
{
    UserIDBRemoveLive();
}
