/*
 * Turns a hash of request parameters into a form body and posts it over HTTPS to the first
 * configured server, then to the second when the first attempt fails. Both server settings are
 * read before anything is sent, so a missing second one fails the call even if the first server
 * would have answered. The body is built once and shared by both attempts; the reply text lands in
 * the caller's buffer, and success means HTTP 200 from either server.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "../mail/mail_internal.h"
#include "orva/base.h"
#include "orva/errcheck.h"
#include "pushservice_internal.h"

using namespace orva::push;

namespace {

// One POST through curl: the body (it holds the token) on standard input,
// headers and body read from its output, so no file and no argument carries
// either. 0 when the server answered 200 with a non-empty body line.
int Post(const std::string &url, const std::string &body, char *szResponse, int cbResponse)
{
    // -q has to come first for curl to skip its config file, -i puts the status line in the output
    // for ResponseParse, and =https makes curl refuse other schemes. The 60 seconds cover the
    // whole transfer, connect included, so a caller that tries both servers can block for about
    // 120.
    char *rgszArgv[] = {const_cast<char *>("curl"),
                        const_cast<char *>("-q"),
                        const_cast<char *>("-s"),
                        const_cast<char *>("-i"),
                        const_cast<char *>("--proto"),
                        const_cast<char *>("=https"),
                        const_cast<char *>("--connect-timeout"),
                        const_cast<char *>("10"),
                        const_cast<char *>("--max-time"),
                        const_cast<char *>("60"),
                        const_cast<char *>("-H"),
                        const_cast<char *>("Content-Type: application/x-www-form-urlencoded"),
                        const_cast<char *>("--data-binary"),
                        const_cast<char *>("@-"),
                        const_cast<char *>(url.c_str()),
                        nullptr};
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.pvStdin = body.data();
    io.cbStdin = body.size();
    char *szOut = nullptr;
    size_t cbOut = 0;
    io.ppszStdout = &szOut;
    io.pcbStdout = &cbOut;
    io.cbStdoutMax = 65536;
    io.szEnvPath = "/usr/bin:/bin";
    int rc = OLIBCProcExecIO(ORVA_PUSH_CURL, rgszArgv, &io);
    // szOut is captured by reference and the guard stands before the checks, so each return below
    // frees it.
    orva::ScopeExit freeOut([&] { free(szOut); });
    if (rc < 0) {
        return -1;
    }
    if (rc != 0 || cbOut == 0) {
        // Refused, never answered, a certificate not trusted, or an empty
        // answer: nothing to read.
        ORVA_ERR_SET(ORVA_ERR_READ);
        return -1;
    }
    int status = 0;
    if (ResponseParse(szOut, cbOut, &status, szResponse, cbResponse) != 0) {
        return -1;
    }
    return status == 200 ? 0 : -1;
}

}  // namespace

extern "C" int ORVASendQvnRequest(const char *szPage, OLIBSZHASH **ppshRequest, char *szResponse, int cbResponse)
{
    // The page and the servers make curl's URL: a line break there would be
    // a header or a request of its own.
    if (szPage == nullptr || szResponse == nullptr || cbResponse < 1 || orva::mail::BreaksLine(szPage)) {
        ORVA_ERR_SET(ORVA_ERR_BAD_ARG);
        return -1;
    }
    szResponse[0] = '\0';
    char szServer1[4096], szServer2[4096];
    if (ConfGet(kDefaults, "pushservice_server_1", szServer1, sizeof(szServer1)) != 1 ||
        orva::mail::BreaksLine(szServer1)) {
        syslog(LOG_ERR, "Cant get pushservice_server_1 in %s", kDefaults);
        return -1;
    }
    if (ConfGet(kDefaults, "pushservice_server_2", szServer2, sizeof(szServer2)) != 1 ||
        orva::mail::BreaksLine(szServer2)) {
        syslog(LOG_ERR, "Cant get pushservice_server_2 in %s", kDefaults);
        return -1;
    }
    std::string body;
    if (ppshRequest != nullptr && *ppshRequest != nullptr) {
        OLIBSZLIST *pslKeys = OLIBCSzListAlloc(OLIB_LIST_MIN_SIZE);
        if (pslKeys == nullptr) {
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            return -1;
        }
        orva::ScopeExit freeKeys([&] { OLIBCSzListFree(pslKeys); });
        int cKeys = OLIBCSzHashEnumKey(*ppshRequest, &pslKeys);
        if (cKeys < 0) {
            ORVA_ERR_SET(ORVA_ERR_BUFFER_SIZE);
            return -1;
        }
        // An existing but empty hash is refused, while a null hash skips this block and posts an
        // empty body.
        if (cKeys == 0) {
            ORVA_ERR_SET(ORVA_ERR_PUSH_NO_PARAMS);
            return -1;
        }
        for (int i = 0; i < cKeys; i++) {
            const char *szKey = OLIBCSzListGet(pslKeys, i);
            const char *szValue = OLIBCSzHashGetValue(*ppshRequest, szKey);
            if (szKey == nullptr || szValue == nullptr) {
                ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
                return -1;
            }
            FormAppend(body, szKey, szValue);
        }
    }
    // Wiped only at return, since the second attempt sends the same body; declared after body, the
    // guard runs before the string frees its memory.
    orva::ScopeExit wipeBody([&] { explicit_bzero(body.data(), body.size()); });
    // Nothing is inserted between server and page, so the setting must already end in the
    // separator the URL needs before a name such as "im.php".
    if (Post(std::string(szServer1) + szPage, body, szResponse, cbResponse) == 0) {
        return 0;
    }
    syslog(LOG_ERR, "Send QVN request to %s failed, try %s", szServer1, szServer2);
    if (Post(std::string(szServer2) + szPage, body, szResponse, cbResponse) == 0) {
        return 0;
    }
    // Saved around syslog so the caller reads the error as it stood after the second attempt.
    const uint32_t err = OLIBCErrGet();
    syslog(LOG_ERR, "Send QVN request to %s failed", szServer2);
    OLIBCErrSet(err);
    return -1;
}
