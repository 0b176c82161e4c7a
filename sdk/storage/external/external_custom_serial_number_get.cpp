/*
 * Reads its text from a kernel file through ORVAExternalISerialRead and returns that result.
 */
#include "external_internal.h"
#include "orva/external.h"

extern "C" int ORVACustomSerialNumberGet(char *szSerial, int cbSize)
{
    return ORVAExternalISerialRead("/proc/sys/kernel/orva_custom_serial", szSerial, cbSize);
}
