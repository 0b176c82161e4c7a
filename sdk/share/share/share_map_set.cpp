/*
 * Keeps a copy of a share's smb.conf section in ORVA_SHARE_MAP, from which ORVAShareMapGet can
 * rebuild the share. ORVAShareMapSet reads the live section, adds the display name and leaves
 * early for a share that needs no entry. With a guid, the settings go into a section named by the
 * guid, and the section named after the share is a link holding only that guid; without one, the
 * settings stand under the share's name. A rename must already be in smb.conf, because the section
 * is looked up there under the new name.
 */
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "orva/errcheck.h"
#include "orva/file.h"
#include "share_internal.h"

namespace {

const char kLine[] = "\t%s=%s\n";

// Compares prefixes, so a path such as /volumeUSB1/usbshare counts as external; a null path does
// not.
bool IsExternalPath(const char *szPath)
{
    return szPath != nullptr && (strncmp(szPath, "/volumeUSB", 10) == 0 || strncmp(szPath, "/volumeSATA", 11) == 0);
}

// Rewrites the section szOld as szNew with the hash's keys; one that is not
// there is appended, so that the entry is written either way.
int PutSection(const char *szOld, const char *szNew, const OLIBSZHASH *pshKeys)
{
    const int ret = OLIBCFileSetSection(ORVA_SHARE_MAP, szOld, szNew, pshKeys, kLine);
    // Only 0, no such section, leads on to the append; a failure is passed straight back, so
    // nothing is added after a failed rewrite.
    if (ret != 0) {
        return ret;
    }
    return OLIBCFileAddSection(ORVA_SHARE_MAP, szNew, pshKeys, kLine);
}

// The map exists afterwards, 0644 whatever the umask.
int CreateMap()
{
    if (access(ORVA_SHARE_MAP, F_OK) == 0) {
        return 0;
    }
    // Without O_EXCL or O_TRUNC, a map that another process creates after the check above is
    // opened with its content kept. O_NOFOLLOW makes the open fail if the name is a symbolic link.
    const int fd = open(ORVA_SHARE_MAP, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 || fchmod(fd, 0644) != 0) {
        ORVA_LOG("Failed to create " ORVA_SHARE_MAP ", errno=%m");
        if (fd >= 0) {
            close(fd);
        }
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    close(fd);
    return 0;
}

}  // namespace

extern "C" int ORVAShareMapSet(const char *szOldName, const ORVASHARE *pShare, const char *szGuid)
{
    ORVA_CHECK_ARG_QUIET(szOldName != nullptr, -1);
    const char *szNewName = nullptr;
    // szNewName stays null unless the share is being renamed. The comparison is exact, so a mere
    // change of case is a rename too.
    if (pShare != nullptr && pShare->szName != nullptr && strcmp(pShare->szName, szOldName) != 0) {
        szNewName = pShare->szName;
    }
    const bool fIndexed = pShare != nullptr && (pShare->status & ORVA_SHARE_MEDIAINDEX) != 0;
    const char *szName = szNewName != nullptr ? szNewName : szOldName;

    OLIBSZHASH *pshConf = OLIBCSzHashAlloc(1024);
    OLIBSZHASH *pshLink = OLIBCSzHashAlloc(1024);
    OLIBSZHASH *pshCurrent = OLIBCSzHashAlloc(1024);
    orva::ScopeExit freeHashes([&] {
        OLIBCSzHashFree(pshConf);
        OLIBCSzHashFree(pshLink);
        OLIBCSzHashFree(pshCurrent);
    });
    if (pshConf == nullptr || pshLink == nullptr || pshCurrent == nullptr) {
        ORVA_LOG("Failed to allocate hash, errno=0x%04X", OLIBCErrGet());
        return -1;
    }

    int ret = OLIBCFileGetSection(ORVA_SMB_CONF, szName, &pshConf);
    // An empty result fails as well: with no live settings there is nothing to keep.
    if (ret <= 0) {
        ORVA_LOG("Failed to get %s from " ORVA_SMB_CONF ", ret=%d, errno=0x%04X", szName, ret, OLIBCErrGet());
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return -1;
    }
    // MapGet takes the share's name from this key, since a section named by a guid does not show
    // it.
    if (OLIBCSzHashSetValue(&pshConf, "display name", szName) < 0) {
        return -1;
    }
    const char *szPath = OLIBCSzHashGetValue(pshConf, "path");
    const bool fExternal = IsExternalPath(szPath);
    // An internal share stops here unless its name needs an entry. A section without a path does
    // not take this exit.
    if (szPath != nullptr && !fExternal && !ShareNameNeedsRightMap(szOldName, nullptr)) {
        return 0;
    }
    if (CreateMap() != 0) {
        return -1;
    }

    // The disk's guid: given, or kept in the link named after the share.
    std::string guid = szGuid != nullptr ? szGuid : "";
    if (szGuid == nullptr && fExternal) {
        if (OLIBCFileGetSection(ORVA_SHARE_MAP, szOldName, &pshLink) > 0) {
            const char *szFound = OLIBCSzHashGetValue(pshLink, "guid");
            guid = szFound != nullptr ? szFound : "";
        }
        // The hash now holds whatever stood under the old name, perhaps full settings rather than
        // a link. Starting afresh keeps those keys out of the link written below.
        OLIBCSzHashFree(pshLink);
        pshLink = OLIBCSzHashAlloc(1024);
        if (pshLink == nullptr) {
            return -1;
        }
    }
    if (!guid.empty() && OLIBCSzHashSetValue(&pshLink, "guid", guid.c_str()) < 0) {
        return -1;
    }

    // The settings stand under the guid when there is one, otherwise under the old name. Whether
    // that section has keys decides between a first entry and an update.
    const char *szCurrent = !guid.empty() ? guid.c_str() : szOldName;
    ret = OLIBCFileGetSection(ORVA_SHARE_MAP, szCurrent, &pshCurrent);
    if (ret < 0) {
        ORVA_LOG("Failed to get section[%s] from " ORVA_SHARE_MAP ", orvaerr=0x%04X", szCurrent, OLIBCErrGet());
        return -1;
    }

    if (ret == 0) {
        // A share that is indexed already when first kept is marked too.
        if (fIndexed && OLIBCSzHashSetValue(&pshConf, "indexed", "yes") < 0) {
            return -1;
        }
        const char *szSection = !guid.empty() ? guid.c_str() : szName;
        ret = PutSection(szSection, szSection, pshConf);
        // Skipped when the share is named like its guid, since the link would then replace the
        // settings just written. The remove before the add keeps a second section of that name
        // from arising.
        if (ret >= 0 && !guid.empty() && guid != szName) {
            ret = OLIBCFileRemoveSection(ORVA_SHARE_MAP, szName);
            if (ret >= 0) {
                ret = OLIBCFileAddSection(ORVA_SHARE_MAP, szName, pshLink, kLine);
            }
        }
        if (ret < 0) {
            ORVA_LOG("Failed to add section on " ORVA_SHARE_MAP ":[%s], ret=%d, orvaerr=0x%04X", szSection, ret,
                     OLIBCErrGet());
            return -1;
        }
        return 0;
    }

    // Once indexed, always indexed: the disk may come back with its index.
    const char *szWasIndexed = OLIBCSzHashGetValue(pshCurrent, "indexed");
    if (fIndexed || (szWasIndexed != nullptr && strcmp(szWasIndexed, "yes") == 0)) {
        if (OLIBCSzHashSetValue(&pshConf, "indexed", "yes") < 0) {
            return -1;
        }
    }
    const char *szFailed = szName;
    ret = 0;
    if (szNewName != nullptr) {
        // Clears a leftover entry of the new name first, so that the section renamed to it below
        // does not become a duplicate.
        ret = OLIBCFileRemoveSection(ORVA_SHARE_MAP, szNewName);
    }
    // For example, usbshare1 renamed to backup with guid G: [G] gets the settings, then
    // [usbshare1] is rewritten as [backup] holding guid=G. The settings go first, so the link is
    // not written if storing them fails.
    if (ret >= 0 && !guid.empty() && guid != szOldName) {
        szFailed = guid.c_str();
        ret = PutSection(guid.c_str(), guid.c_str(), pshConf);
        if (ret >= 0 && guid != szName) {
            szFailed = szName;
            ret = PutSection(szOldName, szName, pshLink);
        } else if (ret >= 0 && strcmp(szOldName, szName) != 0) {
            // Renamed to the guid itself: the share's section is the guid's;
            // a link of that name would name itself.
            ret = OLIBCFileRemoveSection(ORVA_SHARE_MAP, szOldName);
        }
    } else if (ret >= 0) {
        ret = PutSection(szOldName, szName, pshConf);
    }
    if (ret < 0) {
        ORVA_LOG("Failed to set section on " ORVA_SHARE_MAP ":[%s], ret=%d, orvaerr=0x%04X", szFailed, ret,
                 OLIBCErrGet());
        return -1;
    }
    return 0;
}
