/*
 * Asks sfdisk about one partition and parses the first line of the answer. The sector count is the
 * return value, start and type go to the output parameters, and -1 reports failure. The outputs
 * are written only after all the fields have passed their checks, so a failed call leaves them
 * unchanged.
 */
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

#include "orva/errcheck.h"
#include "orva/model.h"
#include "orva/proc.h"

namespace {

// The first line of the listing, at most 255 characters.
std::string_view FirstLine(const char *szOut)
{
    std::string_view out(szOut);
    // The line feed stays in the view, so a type that ends its line is followed by '\n', which the
    // later check refuses.
    std::string_view line = out.substr(0, out.find('\n') == std::string_view::npos ? out.size() : out.find('\n') + 1);
    return line.substr(0, 255);
}

// An empty field fails, so a passing one has at least one character to convert.
bool AllOf(std::string_view field, const char *szSet)
{
    return !field.empty() && field.find_first_not_of(szSet) == std::string_view::npos;
}

}  // namespace

// The listing's first line is "device start count type name...": blanks or
// tabs between the fields, and the type (hexadecimal) followed by one.
extern "C" int64_t RCPartitionConfigs(int iPart, const char *szDisk, uint64_t *pStart, uint32_t *pType)
{
    if (iPart <= 0 || szDisk == nullptr || pStart == nullptr || pType == nullptr) {
        ORVA_LOG("Bad parameters");
        return -1;
    }
    // Both "hda" and "/dev/hda" are accepted: the prefix is removed here and put back below.
    if (strncmp(szDisk, "/dev/", 5) == 0) {
        szDisk += 5;
    }
    std::string part = "-N" + std::to_string(iPart);
    std::string device = std::string("/dev/") + szDisk;
    const char *rgszArgv[] = {"/sbin/sfdisk", "-l", "-uS", part.c_str(), device.c_str(), nullptr};
    char *szOut = nullptr;
    OLIBPROCIO io = OLIBPROCIO_INIT;
    io.ppszStdout = &szOut;
    if (OLIBCProcExecIO(rgszArgv[0], const_cast<char *const *>(rgszArgv), &io) < 0 || szOut == nullptr) {
        // Output may have been captured before the failure, and free ignores null.
        free(szOut);
        return -1;
    }
    orva::ScopeExit freeOut([szOut] { free(szOut); });

    std::string_view line = FirstLine(szOut);
    std::string_view fields[4];
    size_t pos = 0;
    for (std::string_view &field : fields) {
        // If the previous field ran to the end of the line, pos is npos and this search finds
        // nothing, so a short line fails here.
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string_view::npos) {
            return -1;
        }
        // With "/dev/hda1 256 4980480 fd Linux" the fields are "/dev/hda1", "256", "4980480" and
        // "fd", and pos ends on the blank after "fd".
        size_t end = line.find_first_of(" \t\n", pos);
        field = line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end;
    }
    // The type goes on with its name; the numbers must be numbers.
    if (pos == std::string_view::npos || (line[pos] != ' ' && line[pos] != '\t') || !AllOf(fields[1], "0123456789") ||
        !AllOf(fields[2], "0123456789") || !AllOf(fields[3], "0123456789abcdefABCDEF")) {
        return -1;
    }
    // The views are not null-terminated, so the C conversions need copies.
    std::string start(fields[1]), count(fields[2]), type(fields[3]);
    *pStart = strtoull(start.c_str(), nullptr, 10);
    *pType = static_cast<uint32_t>(strtoul(type.c_str(), nullptr, 16));
    // strtoll stops at the largest value on overflow, so a huge count cannot turn into the -1 that
    // means failure.
    return strtoll(count.c_str(), nullptr, 10);
}
