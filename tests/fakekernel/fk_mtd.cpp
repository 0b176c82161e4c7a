// MTD flash, the board-control device and the private system calls.
#include "fakekernel_internal.h"

bool FkMtdIoctl(int, unsigned long, void *, int *)
{
    return false;
}

bool FkSyscall(long, const long *, long *)
{
    return false;
}
