// The auto-block service's list of login failures at its fixed "/tmp" name,
// converted from 8-byte IPv4 records to 44-byte records of address text.
// Input: the list file's bytes.
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "novator/updt.h"

namespace {

std::string Read(const char *szPath)
{
    std::string data;
    FILE *fp = fopen(szPath, "re");
    if (fp == nullptr) {
        abort();
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) {
        data.append(buf, n);
    }
    fclose(fp);
    return data;
}

// Records of 44 bytes whose address field is address characters, then NULs.
bool NewForm(const std::string &data)
{
    if (data.size() % 44 != 0) {
        return false;
    }
    for (size_t off = 0; off < data.size(); off += 44) {
        const std::string field = data.substr(off + 4, 40);
        const size_t len = strnlen(field.data(), 40);
        if (field.find_first_not_of("0123456789abcdefABCDEF.:", 0) < len ||
            field.find_first_not_of('\0', len) != std::string::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    const std::string list(reinterpret_cast<const char *>(pData), cb);
    unlink(UPDT_LOGIN_FAIL_LIST);
    orvafuzz::WriteWhole(UPDT_LOGIN_FAIL_LIST, list.data(), list.size());
    if (UPDTConvertDenyFile(UPDT_LOGIN_FAIL_LIST) != 0) {
        abort();
    }
    const std::string out = Read(UPDT_LOGIN_FAIL_LIST);
    if (NewForm(list)) {
        // Already converted (or empty): left as it was.
        if (out != list) {
            abort();
        }
    } else {
        // Each whole old record: its time word, then its address as text.
        if (out.size() != list.size() / 8 * 44) {
            abort();
        }
        for (size_t i = 0; i < list.size() / 8; i++) {
            const char *pRec = out.data() + i * 44;
            unsigned char addr[4];
            if (memcmp(pRec, list.data() + i * 8, 4) != 0 || strnlen(pRec + 4, 40) > 15 ||
                inet_pton(AF_INET, pRec + 4, addr) != 1 || memcmp(addr, list.data() + i * 8 + 4, 4) != 0) {
                abort();
            }
        }
    }
    // A converted list is in the new form: a second run leaves it.
    if (!NewForm(out) || UPDTConvertDenyFile(UPDT_LOGIN_FAIL_LIST) != 0 || Read(UPDT_LOGIN_FAIL_LIST) != out) {
        abort();
    }
    return 0;
}
