// The AFP readers: the transports of afpd.conf's first line, the AFP switch
// and the Time Machine share of the settings file. Input: a selector byte
// (the caller's buffer size), afpd.conf up to a NUL, then the settings file.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/afp.h"
#include "orva/lock.h"

namespace {

// The answer as the documents define it: the first line (at most 255
// bytes, as a C text), split at blanks, tabs and line feeds.
int Expected(const std::string &conf)
{
    std::string line = conf.substr(0, 255);
    const size_t eol = line.find('\n');
    if (eol != std::string::npos) {
        line.resize(eol + 1);
    }
    line = orvafuzz::CText(line);
    std::vector<std::string> words;
    size_t pos = 0;
    while ((pos = line.find_first_not_of(" \t\n", pos)) != std::string::npos) {
        const size_t end = line.find_first_of(" \t\n", pos);
        words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end;
    }
    if (words.size() < 3) {
        return -1;
    }
    return (words[1] == "-tcp" ? 1 : 0) + (words[2] == "-ddp" ? 2 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    mkdir("/usr/orva", 0755);
    mkdir("/usr/orva/etc", 0755);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    const int cbBuf = in.Byte();
    const std::string conf = in.Text('\0');
    const std::string info = in.Rest();
    orvafuzz::WriteWhole(ORVA_AFP_CONF, conf.data(), conf.size());
    orvafuzz::WriteWhole("/etc/orvainfo.conf", info.data(), info.size());

    if (ORVAAFPQueryNetwork() != Expected(conf)) {
        abort();
    }
    // The shared lock was given back.
    if (OLIBCFileLock(ORVA_LOCK_APPLE | ORVA_LOCK_EX | ORVA_LOCK_NB, 0) != 0) {
        abort();
    }
    OLIBCFileUnlock(ORVA_LOCK_APPLE);

    const int fRunning = ORVAAFPIsRunning();
    if (fRunning != 0 && fRunning != 1) {
        abort();
    }

    // The name ends inside the buffer, and the bytes behind it are untouched.
    std::vector<char> buf(static_cast<size_t>(cbBuf) + 16, '\x5a');
    const int ret = ORVAAFPGetTimeMachine(buf.data(), cbBuf);
    if (ret < -1 || ret > 1 || (cbBuf == 0 && ret != -1)) {
        abort();
    }
    if (ret == 1 && (strnlen(buf.data(), cbBuf) >= static_cast<size_t>(cbBuf) || buf[0] == '\0')) {
        abort();
    }
    for (size_t i = static_cast<size_t>(cbBuf); i < buf.size(); ++i) {
        if (buf[i] != '\x5a') {
            abort();
        }
    }
    return 0;
}
