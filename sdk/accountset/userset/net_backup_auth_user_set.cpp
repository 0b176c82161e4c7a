/*
 * Keeps the backup server's accounts and the smmsp group in step with a user change. Whether the
 * old and the new name are server users selects one of four paths: nothing, add, remove or change.
 * The secret is prepared before the path is taken, either read back from the server or made by
 * SecretMake, and is wiped on return. Where the group has to change, that happens before the
 * server's entry, and a failure between the two is not undone.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "orva/crypt.h"
#include "orva/encoding.h"
#include "orva/errcheck.h"
#include "orva/group_set.h"
#include "orva/netbkp.h"
#include "userset_internal.h"

namespace {

const size_t kSecretSize = 3074;
const size_t kCryptSize = 769;

// The secret of a password: its DES-crypt text and the one-line Base64 of
// the scrambled password. Never cut: a cut secret is a wrong one.
int SecretMake(const char *szPassword, char *szSecret)
{
    char szCrypt[kCryptSize];
    orva::ScopeExit wipeCrypt([&] { explicit_bzero(szCrypt, sizeof(szCrypt)); });
    if (ORVANetBkpCryptPass(szPassword, szCrypt, sizeof(szCrypt)) != 0) {
        return -1;
    }
    const size_t cbPassword = strlen(szPassword);
    // The extra byte keeps an empty password from asking for a block of size zero, for which
    // calloc may return null and look like a lack of memory.
    unsigned char *pScrambled = static_cast<unsigned char *>(calloc(1, cbPassword + 1));
    if (pScrambled == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The wipe has to come before the free, as the block may not be touched afterwards.
    orva::ScopeExit freeScrambled([&] {
        explicit_bzero(pScrambled, cbPassword + 1);
        free(pScrambled);
    });
    size_t cbScrambled = cbPassword + 1;
    if (ORVABufEncrypt(szPassword, cbPassword, pScrambled, &cbScrambled) != 0) {
        return -1;
    }
    char *szBase64 = SzBase64EncodeOneLine(pScrambled, cbScrambled);
    if (szBase64 == nullptr) {
        ORVA_LOG("SzBase64EncodeOneLine() failed!");
        return -1;
    }
    const int cch = snprintf(szSecret, kSecretSize, "%s|%s", szCrypt, szBase64);
    // The encoder's buffer is shared by the process: leave no secret in it.
    explicit_bzero(szBase64, strlen(szBase64));
    // Tested only after the shared buffer is wiped, so a text that did not fit leaves nothing
    // there either. snprintf returns the full length it needed: 3073 characters still fit, 3074 or
    // more mean a cut secret, which is cleared.
    if (cch < 0 || static_cast<size_t>(cch) >= kSecretSize || cbScrambled > 2301) {
        explicit_bzero(szSecret, kSecretSize);
        ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
        return -1;
    }
    return 0;
}

// Turns "admin" in any case into "root". The result is the argument itself or a literal, so there
// is nothing to free.
const char *AsServerName(const char *szName)
{
    return strcasecmp(szName, "admin") == 0 ? "root" : szName;
}

}  // namespace

int NetBackupAuthUserSet(const char *szOldName, const char *szNewName, const char *szPassword)
{
    ORVA_CHECK_ARG(((void *)0) != szPassword, -1);
    const bool fOldServer = ORVANetBkpIsServerUser(szOldName) == 1;
    const bool fNewServer = ORVANetBkpIsServerUser(szNewName) == 1;
    if (!fOldServer && !fNewServer) {
        return 0;
    }
    char szSecret[kSecretSize] = "";
    orva::ScopeExit wipeSecret([&] { explicit_bzero(szSecret, sizeof(szSecret)); });
    // A failed read-back does not end the call at once: the remove path needs no secret, and only
    // the change path is stopped by this flag.
    bool fSecret = true;
    if (fOldServer && ORVAUserIsPasswdMD5Encrypt(szPassword)) {
        // The password is unchanged: the server keeps the secret it has.
        if (ORVANetBackupGetServerPasswd(szOldName, szSecret, static_cast<int>(sizeof(szSecret))) != 0) {
            ORVA_LOG("ORVANetBackupGetServerPasswd() failed!! szOldName=[%s], orvaerr=[0x%04X]", szOldName,
                     OLIBCErrGet());
            fSecret = false;
        }
    } else if (SecretMake(szPassword, szSecret) != 0) {
        return -1;
    }
    // The old name is no server user here, so the secret was made from szPassword and not read
    // back.
    if (fNewServer && !fOldServer) {
        if (ORVASmmspGroupSet(nullptr, szNewName, 1) != 0) {
            ORVA_LOG("ORVASmmspGroupSet() add [%s] failed!! orvaerr=0x%04X", szNewName, OLIBCErrGet());
            return -1;
        }
        if (ORVANetBackupSetServerPasswd(nullptr, szNewName, szSecret, ORVA_NETBKP_ADD) != 0) {
            ORVA_LOG("ORVANetBackupSetServerPasswd() failed");
            return -1;
        }
        return 0;
    }
    if (fOldServer && !fNewServer) {
        // The group lists were respelled before: the member may already
        // carry the new name, and an ordinary user in smmsp could read the
        // server's secrets.
        for (const char *szMember : {szOldName, szNewName}) {
            // Removing a name that is not a member is no error in itself, the group is just stored
            // again, so both spellings can be tried in turn.
            if (szMember != nullptr && ORVASmmspGroupSet(szMember, nullptr, 3) != 0) {
                ORVA_LOG("ORVASmmspGroupSet() delete [%s] failed!! orvaerr=0x%04X", szMember, OLIBCErrGet());
                return -1;
            }
        }
        if (ORVANetBackupSetServerPasswd(szOldName, nullptr, nullptr, ORVA_NETBKP_REMOVE) != 0) {
            ORVA_LOG("ORVANetBackupSetServerPasswd() failed");
            return -1;
        }
        return 0;
    }
    // Never an empty secret for a server account.
    if (!fSecret) {
        return -1;
    }
    // The comparison is exact, so a change in case only also respells the member; with equal names
    // only the secret is set below.
    if (strcmp(szOldName, szNewName) != 0 && ORVASmmspGroupSet(szOldName, szNewName, 2) != 0) {
        ORVA_LOG("ORVASmmspGroupSet() modify [%s]->[%s] failed!! orvaerr=0x%04X", szOldName, szNewName,
                 OLIBCErrGet());
        return -1;
    }
    if (ORVANetBackupSetServerPasswd(AsServerName(szOldName), AsServerName(szNewName), szSecret,
                                     ORVA_NETBKP_CHANGE) != 0) {
        ORVA_LOG("ORVANetBackupSetServerPasswd() failed");
        return -1;
    }
    return 0;
}
