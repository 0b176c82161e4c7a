/*
 * Opens the board driver read-write; the caller must close the descriptor.
 */
#include <fcntl.h>

#include "orva/power.h"

extern "C" int ORVABiosOpen(void)
{
    return open("/dev/orvabios", O_RDWR | O_CLOEXEC);
}
