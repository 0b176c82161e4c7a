// Small helpers of shared-folder encryption: checks, hashing, running tools.
#include <crypt.h>
#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orva/errcheck.h"
#include "orva/proc.h"
#include "orva/service.h"
#include "orva/unicode.h"
#include "share_enc_internal.h"
#include "share_enc_setting.h"


// Holds the shared groundwork for the key, lock and unlock steps: argument checks, hashing,
// running tools and handling key files. Tools are started through ShareEncRun with an argument
// vector, so no shell parses names or paths. Key files and their backups lie in one directory, a
// key file under the share name and a backup as name@time. Hashes use one fixed setting unless a
// caller passes another, which lets a wrapping passphrase be worked out again from the share name.
static_assert(sizeof(ORVA_SHARE_ENC_SETTING) == 12, "setting: $1$ and 8 salt characters");

// The memchr checks come first because strchr, strcmp and strpbrk below need terminated strings.
int ShareEncArgCheck(const ORVASHAREENCARG *pArg)
{
    ORVA_CHECK_ARG(pArg != NULL, -1);
    ORVA_CHECK_ARG(memchr(pArg->szName, '\0', sizeof(pArg->szName)) != NULL, -1);
    ORVA_CHECK_ARG(memchr(pArg->szKeyFile, '\0', sizeof(pArg->szKeyFile)) != NULL, -1);
    ORVA_CHECK_ARG(memchr(pArg->szEncPath, '\0', sizeof(pArg->szEncPath)) != NULL, -1);
    ORVA_CHECK_ARG(memchr(pArg->szPassphrase, '\0', sizeof(pArg->szPassphrase)) != NULL, -1);
    // The name becomes a file name in the key directory and under /tmp.
    ORVA_CHECK_ARG(strchr(pArg->szName, '/') == NULL, -1);
    // Either name would point at a directory instead of a file in it.
    ORVA_CHECK_ARG(strcmp(pArg->szName, ".") != 0 && strcmp(pArg->szName, "..") != 0, -1);
    // The tools read one passphrase a line: a line break would make the
    // rest of it the wrapping passphrase.
    ORVA_CHECK_ARG(strpbrk(pArg->szPassphrase, "\r\n") == NULL, -1);
    return 0;
}

int ShareEncHash(const char *szText, const char *szSetting, char szOut[ENC_HASH_MAX])
{
    // The structure is large, so it goes on the heap, and it has to start zeroed for crypt_rn.
    struct crypt_data *pData = static_cast<struct crypt_data *>(calloc(1, sizeof(struct crypt_data)));
    if (pData == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const char *szHash = crypt_rn(szText, szSetting ? szSetting : ORVA_SHARE_ENC_SETTING, pData,
                                  sizeof(struct crypt_data));
    int ret = -1;
    // A failure answer ("*..." or NULL) must never stand in for a passphrase.
    if (szHash == nullptr || szHash[0] == '*' || strlen(szHash) >= ENC_HASH_MAX) {
        ORVA_LOG("hash failed.");
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
    } else {
        snprintf(szOut, ENC_HASH_MAX, "%s", szHash);
        ret = 0;
    }
    ShareEncWipe(pData, sizeof(struct crypt_data));
    free(pData);
    return ret;
}

// explicit_bzero is used because a plain memset before a free or return may be optimised away.
void ShareEncWipe(void *pv, size_t cb)
{
    if (pv != nullptr) {
        explicit_bzero(pv, cb);
    }
}

// The input is sent without its NUL, and line feeds are up to the caller. Captured output is
// limited to 4096 bytes.
int ShareEncRun(const char *szProg, const char *const rgszArgv[], const char *szInput, char **ppszOut)
{
    OLIBPROCIO io = OLIBPROCIO_INIT;
    if (szInput != nullptr) {
        io.pvStdin = szInput;
        io.cbStdin = strlen(szInput);
    }
    io.ppszStdout = ppszOut;
    io.cbStdoutMax = ppszOut ? 4096 : 0;
    return OLIBCProcExecIO(szProg, const_cast<char *const *>(rgszArgv), &io);
}

int ShareEncFileSecure(const char *szPath)
{
    int fd = open(szPath, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ORVA_LOG("open(%s) failed. errno=%d/%m", szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        return -1;
    }
    struct stat st;
    int ret = 0;
    // Type check and mode change both go through the descriptor, so they concern the same file
    // even if the name is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fchmod(fd, 0600) != 0) {
        ORVA_LOG("chmod(%s) failed. errno=%d/%m", szPath, errno);
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        ret = -1;
    }
    close(fd);
    return ret;
}

int ShareEncBackupFind(const char *szName, char *szEntry, size_t cbEntry)
{
    DIR *pDir = opendir(ORVA_SHARE_ENC_KEY_DIR);
    if (pDir == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OPEN);
        ORVA_LOG("can't open dir [%s][0x%04X %s:%d]", ORVA_SHARE_ENC_KEY_DIR, OLIBCErrGet(),
                 OLIBCErrGetFile(), OLIBCErrGetLine());
        return -1;
    }
    int found = 0;
    struct dirent *pEnt;
    while (!found && (pEnt = readdir(pDir)) != nullptr) {
        char szShare[257];
        char szRest[256];
        // Entries without '@' are key files. Docs@100 splits into Docs and 100; @100 and docs@
        // lack one part and are skipped.
        if (strchr(pEnt->d_name, '@') == nullptr ||
            sscanf(pEnt->d_name, "%256[^@]@%255s", szShare, szRest) != 2) {
            continue;
        }
        // Case is ignored, so Docs@100 is also the backup of docs.
        if (OLIBCUnicodeUTF8StrCaseCmp(szShare, szName) == 0) {
            snprintf(szEntry, cbEntry, "%s", pEnt->d_name);
            found = 1;
        }
    }
    closedir(pDir);
    return found;
}

// From "head\nsecret\n" it takes "secret". A final line without a line feed is accepted as well.
int ShareEncUnwrapParse(const char *szOut, char *szText, size_t cbText)
{
    const char *pEol = szOut ? strchr(szOut, '\n') : nullptr;
    if (pEol == nullptr) {
        return -1;
    }
    const char *pLine = pEol + 1;
    size_t cb = strcspn(pLine, "\n");
    // Nothing follows the first line. An empty second line that has its line feed passes as empty
    // text.
    if (cb == 0 && pLine[0] == '\0') {
        return -1;
    }
    // A longer text is cut to 63 bytes for the caller's buffer, as Compare cuts the passphrase in
    // mode 2.
    if (cb >= cbText) {
        cb = cbText - 1;
    }
    memcpy(szText, pLine, cb);
    szText[cb] = '\0';
    return 0;
}

int ShareEncKeyDirEnsure(void)
{
    int state = ORVAShareCheckFolderState(ORVA_SHARE_ENC_KEY_DIR);
    if (state < 0) {
        return -1;
    }
    if (state == 0) {
        const char *rgszRm[] = {"/bin/rm", "-f", ORVA_SHARE_ENC_KEY_DIR, nullptr};
        ShareEncRun("/bin/rm", rgszRm, nullptr, nullptr);
        if (mkdir(ORVA_SHARE_ENC_KEY_DIR, 0700) != 0) {
            ORVA_LOG("Failed to create encrypt key dir.");
            ORVA_ERR_SET(ORVA_ERR_PERMISSION);
            return -1;
        }
    }
    // Also done for a folder that was already there, whose mode may differ.
    if (chmod(ORVA_SHARE_ENC_KEY_DIR, 0700) != 0) {
        ORVA_LOG("Failed to create encrypt key dir.");
        ORVA_ERR_SET(ORVA_ERR_PERMISSION);
        return -1;
    }
    return 0;
}

// A path set by the caller is kept; clearing szKeyFile is how KeyVerify asks for the default
// again.
int ShareEncDefaultKeyFile(ORVASHAREENCARG *pArg)
{
    if (pArg->szKeyFile[0] == '\0') {
        snprintf(pArg->szKeyFile, sizeof(pArg->szKeyFile), "%s/%s", ORVA_SHARE_ENC_KEY_DIR, pArg->szName);
    }
    return 0;
}

long long ShareEncFileSize(const char *szPath)
{
    struct stat st;
    // lstat does not follow links, so a link counts as no regular file.
    if (lstat(szPath, &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return (long long)st.st_size;
}
