// A firewall rule's "ports" value and a service name, as the service-list
// filter reads them. Input: the name up to the first line feed, then the value.
#include <stdlib.h>
#include <string.h>

#include "fuzz_support.h"
#include "orva/firewall.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string name = in.Text();
    std::string ports = in.Rest();
    int fEmpty = 0;
    int fFound = 0;
    char *sz = FirewallIServRemoveFromPorts(name.c_str(), ports.c_str(), &fEmpty, &fFound);
    if (sz != nullptr) {
        // The result is a service list no longer than the value; an empty
        // one is flagged.
        if (strncmp(sz, "SYS:", 4) != 0 || strlen(sz) > strlen(ports.c_str()) || (fEmpty != (sz[4] == '\0'))) {
            abort();
        }
        free(sz);
    }
    return 0;
}
