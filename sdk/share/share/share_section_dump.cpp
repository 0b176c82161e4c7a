/*
 * Writes database records as sections of smb.conf. ReservedSectionDump unpacks a list of lines
 * whose first is the section name and prints the others unchanged. GeneralSectionDump unpacks a
 * share record and prints it key by key, with user lists going through PutList and PutName, and
 * the access type through ShareFTypeSetToConf. Both give 0 or -1, and a write that fails midway
 * can leave part of a section in fp, so the caller must discard the output on -1.
 */
#include <stdlib.h>
#include <string.h>

#include "orva/errcheck.h"
#include "share_internal.h"

int ReservedSectionDump(FILE *fp, const void *pValue, int cbValue)
{
    ORVA_CHECK_ARG_QUIET(fp != nullptr && pValue != nullptr && cbValue > 0, -1);
    OLIBSZLIST *pslLines = OLIBCListDBUnpack(pValue, static_cast<size_t>(cbValue));
    // The first line is the section name, so an empty list cannot be written.
    if (pslLines == nullptr || pslLines->nItem < 1) {
        ORVA_LOG("errno=%d OLIBCListDBUnpack() failed!!", OLIBCErrGet());
        OLIBCSzListFree(pslLines);
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    orva::ScopeExit freeLines([&] { OLIBCSzListFree(pslLines); });
    if (fprintf(fp, "[%s]\n", OLIBCSzListGet(pslLines, 0)) < 0) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    for (int i = 1; i < pslLines->nItem; i++) {
        if (fprintf(fp, "\t%s\n", OLIBCSzListGet(pslLines, i)) < 0) {
            ORVA_ERR_SET(ORVA_ERR_WRITE);
            return -1;
        }
    }
    return 0;
}

namespace {

const char *YesNo(bool f)
{
    return f ? "yes" : "no";
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

/* One name of a list and the comma after it. Samba splits a list at blanks
 * and ";" as well as at commas, so a name holding one goes in double quotes;
 * a name holding a quote stays as it is, since quoting it would split it
 * elsewhere. */
int PutName(FILE *fp, const char *pName, size_t cch)
{
    // b and e bound the name without its outer blanks, so that blanks around a name do not by
    // themselves cause quoting.
    size_t b = 0;
    size_t e = cch;
    while (b < e && IsBlank(pName[b])) {
        b++;
    }
    while (e > b && IsBlank(pName[e - 1])) {
        e--;
    }
    const char *pCore = pName + b;
    const size_t cchCore = e - b;
    const bool fSplits = memchr(pCore, ' ', cchCore) != nullptr || memchr(pCore, '\t', cchCore) != nullptr ||
                         memchr(pCore, ';', cchCore) != nullptr;
    if (!fSplits || memchr(pCore, '"', cchCore) != nullptr) {
        return fprintf(fp, "%.*s,", static_cast<int>(cch), pName);
    }
    // The outer blanks stay outside the quotes, where they do not become part of the name. For " a
    // b ", cch is 5, b is 1 and e is 4: a blank, "a b" in quotes, a blank and the comma.
    return fprintf(fp, "%.*s\"%.*s\"%.*s,", static_cast<int>(b), pName, static_cast<int>(cchCore), pCore,
                   static_cast<int>(cch - e), pName + e);
}

/* "nobody,<list>,nobody", or "nobody,nobody" for an empty list. */
int PutList(FILE *fp, const char *szKey, const char *szList)
{
    if (fprintf(fp, "\t%s=nobody,", szKey) < 0) {
        return -1;
    }
    // Testing szList[0] skips the loop for an empty list, which would otherwise add an empty name.
    // Each name brings its own comma, so "a,b" gives "nobody,a,b,nobody".
    for (const char *p = szList; p != nullptr && szList[0] != '\0';) {
        const char *pComma = strchr(p, ',');
        const size_t cch = pComma != nullptr ? static_cast<size_t>(pComma - p) : strlen(p);
        if (PutName(fp, p, cch) < 0) {
            return -1;
        }
        p = pComma != nullptr ? pComma + 1 : nullptr;
    }
    return fprintf(fp, "nobody\n");
}

}  // namespace

int GeneralSectionDump(FILE *fp, const void *pValue, int cbValue)
{
    ORVA_CHECK_ARG_QUIET(fp != nullptr && pValue != nullptr && cbValue > 0, -1);
    ORVASHARE *pShare = nullptr;
    if (ORVAShareDBUnPack(pValue, static_cast<size_t>(cbValue), &pShare) != 0) {
        ORVA_LOG("ORVAShareDBUnPack() failed!! orvaerr=0x%04X", OLIBCErrGet());
        ORVAShareFree(pShare);
        return -1;
    }
    char *szValidUsers = nullptr;
    orva::ScopeExit freeAll([&] {
        ORVAShareFree(pShare);
        free(szValidUsers);
    });
    const char *szRead = pShare->szReadList;
    const char *szWrite = pShare->szWriteList;
    // The 2 covers the joining comma and the NUL: "ab" and "c" need 2 + 1 + 2 = 5 bytes for
    // "ab,c".
    const size_t cbValid = strlen(szRead) + strlen(szWrite) + 2;
    szValidUsers = static_cast<char *>(malloc(cbValid));
    if (szValidUsers == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The comma is written only between two non-empty lists, so the join adds no empty name. A
    // user in both lists is then reduced to one by RemoveSameUsers.
    snprintf(szValidUsers, cbValid, "%s%s%s", szRead, szRead[0] != '\0' && szWrite[0] != '\0' ? "," : "", szWrite);
    if (RemoveSameUsers(szValidUsers) != 0) {
        ORVA_LOG("RemoveSameUsers() failed! orvaerr=0x%04X, szUserList=[%s]", OLIBCErrGet(), szValidUsers);
        return -1;
    }
    char szGuestOk[32];
    char szWriteable[32];
    // One size serves for both buffers, as they are equally long. This runs before the first
    // write, so a record without a known type fails with nothing printed.
    if (ShareFTypeSetToConf(pShare->fType, szGuestOk, szWriteable, sizeof(szGuestOk)) != 0) {
        ORVA_LOG("ShareFTypeSetToConf() failed! orvaerror=0x%04X, session[%s], fType=%d", OLIBCErrGet(),
                 pShare->szName, pShare->fType);
        return -1;
    }
    const uint32_t status = pShare->status;
    // fOk guards each later write: after the first failure nothing more is printed, and the error
    // is recorded once at the end.
    bool fOk = fprintf(fp, "[%s]\n", pShare->szName) >= 0;
    if ((status & ORVA_SHARE_FORBIDDEN) != 0) {
        // A forbidden share shuts out the whole group "users" through "invalid users", so its own
        // list is kept under a separate key instead of being lost.
        fOk = fOk && PutList(fp, "forbidden", pShare->szInvalidUsers) >= 0;
        fOk = fOk && fprintf(fp, "\tinvalid users=nobody,@%s,nobody\n", "users") >= 0;
    } else {
        fOk = fOk && PutList(fp, "invalid users", pShare->szInvalidUsers) >= 0;
    }
    fOk = fOk && PutList(fp, "valid users", szValidUsers) >= 0;
    fOk = fOk && fprintf(fp, "\tcomment=\"%s\"\n", pShare->szComment) >= 0;
    fOk = fOk && fprintf(fp, "\tpath=%s\n", pShare->szPath) >= 0;
    fOk = fOk && fprintf(fp, "\tguest ok=%s\n", szGuestOk) >= 0;
    const bool fBrowse = pShare->browseable != 0;
    if ((status & ORVA_SHARE_ENC_MOUNTED) != 0) {
        // A locked share is written as not browseable whatever its flag says, so the flag is kept
        // in the encryption value: "show" when set, "no" when clear. Otherwise browseable carries
        // the flag itself, and encryption is "yes" or "hide" to match.
        if ((status & ORVA_SHARE_ENC_MASK) == ORVA_SHARE_ENC_LOCKED) {
            fOk = fOk && fprintf(fp, "\tbrowseable=no\n\tencryption=%s\n", fBrowse ? "show" : "no") >= 0;
        } else {
            fOk = fOk && fprintf(fp, "\tbrowseable=%s\n\tencryption=%s\n", YesNo(fBrowse), fBrowse ? "yes" : "hide") >= 0;
        }
        if ((status & ORVA_SHARE_AUTODECRYPT) != 0) {
            fOk = fOk && fprintf(fp, "\tautodecrypt=yes\n") >= 0;
        }
        // A key length other than 16 is written as 32.
        fOk = fOk && fprintf(fp, "\tlenEncKey=%d\n", pShare->cbEncKey == 16 ? 16 : 32) >= 0;
    } else {
        fOk = fOk && fprintf(fp, "\tbrowseable=%s\n", YesNo(fBrowse)) >= 0;
    }
    // A clear bit is written out as "no" rather than left out, so the section states each switch
    // explicitly.
    for (const ShareIFlagKey &key : g_rgShareStatusKeys) {
        fOk = fOk && fprintf(fp, "\t%s=%s\n", key.szKey, YesNo((status & key.bit) != 0)) >= 0;
    }
    const uint32_t ftpDisable = static_cast<uint32_t>(pShare->ftpDisable);
    // These bits switch something off, so "yes" here stands for a set disable bit.
    for (const ShareIFlagKey &key : g_rgShareFtpKeys) {
        fOk = fOk && fprintf(fp, "\t%s=%s\n", key.szKey, YesNo((ftpDisable & key.bit) != 0)) >= 0;
    }
    // The two lists are also written separately, because the merged "valid users" no longer shows
    // who may only read.
    fOk = fOk && PutList(fp, "read list", szRead) >= 0;
    fOk = fOk && PutList(fp, "write list", szWrite) >= 0;
    fOk = fOk && fprintf(fp, "\twriteable=%s\n", szWriteable) >= 0;
    if (!fOk) {
        ORVA_ERR_SET(ORVA_ERR_WRITE);
        return -1;
    }
    return 0;
}
