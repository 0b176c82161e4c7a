/*
 * Replaces the `bkp_shares` key of each backup job in a settings file with `bkp_folders`. The
 * section names are listed first; each section is then read into one reused hash, changed there
 * and written back whole. A null or missing file is success. The first failed conversion or write
 * ends the loop with -1, and sections rewritten before it stay converted, so a later run passes
 * over them.
 */
#include <string.h>
#include <syslog.h>

#include "novator/updt.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/hash.h"
#include "orva/list.h"
#include "secrets_internal.h"

namespace {

const char kJobFormat[] = "\t%s=\"%s\"\n";

}  // namespace

extern "C" int UpdateBkpConfShareToFolder(const char *szFile)
{
    if (szFile == nullptr || OLIBCFileExist(szFile) != 1) {
        return 0;
    }
    OLIBSZHASH *pshJob = OLIBCSzHashAlloc(1024);
    OLIBSZLIST *pslSections = OLIBCSzListAlloc(1024);
    int ret = 0;
    if (pshJob == nullptr || pslSections == nullptr) {
        ORVA_LOG("Out of memory");
        ret = -1;
    } else if (OLIBCFileEnumSection(szFile, &pslSections) > 0) {
        for (int i = 0; i < pslSections->nItem; ++i) {
            const char *szSection = OLIBCSzListGet(pslSections, i);
            // The hash is shared by all rounds: without the reset, keys of the previous job could
            // be written into this one's section.
            OLIBCSzHashReset(pshJob);
            if (OLIBCFileGetSection(szFile, szSection, &pshJob) < 0) {
                // An unreadable section is passed over and does not turn the result into a
                // failure.
                continue;
            }
            const char *szShares = OLIBCSzHashGetValue(pshJob, "bkp_shares");
            // A job already converted stays as it is: its folders are newer
            // than anything left to convert.
            if (szShares == nullptr) {
                continue;
            }
            // A job holding both keys keeps its folders and only loses the old key.
            if (OLIBCSzHashGetValue(pshJob, "bkp_folders") == nullptr) {
                char szFolders[4095] = {0};
                if (UPDTBkpSharesToFolders(szShares, szFolders, sizeof(szFolders)) < 0) {
                    ORVA_LOG("Fail to convert bkp_share to bkp_folder in %s", szFile);
                    ret = -1;
                    break;
                }
                if (OLIBCSzHashSetValue(&pshJob, "bkp_folders", szFolders) < 0) {
                    ret = -1;
                    break;
                }
            }
            // szShares was looked up in this hash, so its key goes only after the conversion has
            // used it.
            OLIBCSzHashRemoveKey(pshJob, "bkp_shares");
            if (OLIBCFileSetSection(szFile, szSection, nullptr, pshJob, kJobFormat) < 0) {
                ORVA_LOG("Fail to write section [%s] of %s, orvaerr=[0x%04X]", szSection, szFile, OLIBCErrGet());
                ret = -1;
                break;
            }
        }
    }
    OLIBCSzListFree(pslSections);
    OLIBCSzHashFree(pshJob);
    return ret;
}
