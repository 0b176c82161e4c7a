// Private helpers of the external-port module.
#ifndef ORVA_EXTERNAL_INTERNAL_H
#define ORVA_EXTERNAL_INTERNAL_H

#include <stdint.h>

// Reads a serial-number file of the kernel: at most cbSize - 1 characters,
// cut at the first line feed, terminated inside the buffer. 0 or -1.
int ORVAExternalISerialRead(const char *szFile, char *szSerial, int cbSize);

// The USB port mask (`usbportcfg` of the factory defaults), read once per
// process. 0, or -1 (logged) while the key is missing; it is read again on
// the next call then.
int ORVAExternalIUsbPortMask(uint64_t *pullMask);

#endif
