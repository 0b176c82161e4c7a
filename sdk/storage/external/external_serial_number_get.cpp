/*
 * Hands the kernel's orva_serial file to ORVAExternalISerialRead, whose buffer rules apply.
 */
#include "external_internal.h"
#include "orva/external.h"

extern "C" int ORVASerialNumberGet(char *szSerial, int cbSize)
{
    return ORVAExternalISerialRead("/proc/sys/kernel/orva_serial", szSerial, cbSize);
}
