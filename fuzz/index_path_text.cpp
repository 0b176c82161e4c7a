// Paths handed to the file-index queue come from clients' file operations:
// the text resolution of "." and ".." and the queueable-path test.
#include <string.h>

#include <string>

#include "fuzz_support.h"
#include "sdk/share/index/index_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string path = "/" + orvafuzz::CText(in.Rest());
    if (path.size() >= FINDEX_PATH_SIZE) {
        return 0;
    }
    std::string norm = path;
    FIndexNormalizeText(&norm[0]);
    norm.resize(strlen(norm.c_str()));
    // Absolute, no empty, "." or ".." component, no trailing "/" but the
    // root's, never longer, and resolving again changes nothing.
    if (norm.empty() || norm[0] != '/' || norm.size() > path.size() ||
        (norm.size() > 1 && norm.back() == '/') || norm.find("//") != std::string::npos) {
        __builtin_trap();
    }
    const std::string padded = norm + "/";
    if (padded.find("/./") != std::string::npos || padded.find("/../") != std::string::npos) {
        __builtin_trap();
    }
    std::string again = norm;
    FIndexNormalizeText(&again[0]);
    if (strcmp(again.c_str(), norm.c_str()) != 0) {
        __builtin_trap();
    }
    // A path the queue takes names none of the index's own files.
    if (FIndexIsIndexablePath(norm.c_str()) == 1 &&
        (norm.find("/@eaDir") != std::string::npos || norm.find("/ORVA@file_index_queue") != std::string::npos ||
         strncmp(norm.c_str(), "/volume", 7) != 0)) {
        __builtin_trap();
    }
    return 0;
}
