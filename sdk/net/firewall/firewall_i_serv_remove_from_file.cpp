/*
 * Takes one service name out of the port lists of a firewall rule file. It lists the file's
 * sections, loads each one whose name begins with RULE into a hash and lets
 * FirewallIServRemoveFromPorts filter its "ports" value. A changed section is written back at
 * once, so a later failure leaves the earlier sections already changed.
 */
#include <stdlib.h>
#include <string.h>
#include <syslog.h>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/firewall.h"
#include "orva/hash.h"
#include "orva/list.h"

#define FW_ERR_ARGS OLIBCErrGet(), (OLIBCErrGetFile() ? OLIBCErrGetFile() : ""), OLIBCErrGetLine()

extern "C" int FirewallIServRemoveFromFile(const char *szServName, const char *szPath)
{
    ORVA_CHECK_ARG_QUIET(szServName != nullptr && szPath != nullptr, -1);
    OLIBSZLIST *pslSections = OLIBCSzListAlloc(1024);
    if (pslSections == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        ORVA_LOG("Failed to OLIBCSzListAlloc[0x%04X %s:%d]", FW_ERR_ARGS);
        return -1;
    }
    // Captured by reference: what is freed is the list pslSections points to at exit, even if the
    // call below, which gets its address, has replaced it.
    orva::ScopeExit freeList([&] { OLIBCSzListFree(pslSections); });
    int nSections = OLIBCFileEnumSection(szPath, &pslSections);
    if (nSections < 0) {
        ORVA_LOG("Failed to OLIBCFileEnumSection[0x%04X %s:%d]", FW_ERR_ARGS);
        return -1;
    }
    // A file without sections is an error, which also ends the folder walk in
    // ORVAFirewallServRemoveRec.
    if (nSections == 0) {
        ORVA_LOG("No sections in firewall configure file![0x%04X %s:%d]", FW_ERR_ARGS);
        return -1;
    }
    for (int i = 0; i < pslSections->nItem; i++) {
        const char *szSection = OLIBCSzListGet(pslSections, i);
        if (szSection == nullptr) {
            ORVA_LOG("section name is NULL[0x%04X %s:%d]", FW_ERR_ARGS);
            continue;
        }
        if (strncmp(szSection, "RULE", 4) != 0) {
            continue;
        }
        OLIBSZHASH *pshSection = OLIBCSzHashAlloc(1024);
        if (pshSection == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
            ORVA_LOG("failed to OLIBCSzHashAlloc[0x%04X %s:%d]", FW_ERR_ARGS);
            return -1;
        }
        // Runs at the end of each pass, "continue" included, so only one section's hash is held at
        // a time.
        orva::ScopeExit freeHash([&] { OLIBCSzHashFree(pshSection); });
        int nFields = OLIBCFileGetSection(szPath, szSection, &pshSection);
        if (nFields <= 0) {
            ORVA_LOG("failed to OLIBCFileGetSection, path: %s, section name: %s, nFields: %d[0x%04X %s:%d]", szPath,
                     szSection, nFields, FW_ERR_ARGS);
            continue;
        }
        const char *szPorts = OLIBCSzHashGetValue(pshSection, "ports");
        if (szPorts == nullptr) {
            continue;
        }
        int fEmpty = 0;
        int fFound = 0;
        char *szNew = FirewallIServRemoveFromPorts(szServName, szPorts, &fEmpty, &fFound);
        orva::ScopeExit freeNew([&] { free(szNew); });
        // A value without the "SYS:" prefix gives null, so such a section stays as it is, like one
        // that does not name the service.
        if (szNew == nullptr || !fFound) {
            continue;
        }
        // With the last entry gone the whole section is removed, rather than kept with a bare
        // "SYS:" as its ports.
        int ret = fEmpty ? OLIBCFileRemoveSection(szPath, szSection)
                         : OLIBCFileSetSectionValue(szPath, szSection, "ports", szNew, "%s=%s\n");
        if (ret < 0) {
            return -1;
        }
    }
    return 0;
}
