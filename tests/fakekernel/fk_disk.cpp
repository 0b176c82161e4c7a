// Disk requests.
#include "fakekernel_internal.h"

bool FkDiskIoctl(int, unsigned long, void *, int *)
{
    return false;
}
