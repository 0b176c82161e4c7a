/*
 * Puts one of two library builds in place and turns the line-based log back into counts and
 * arguments; a missing log gives an empty journal.
 */
#include "sandbox/exportent_harness.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sandbox/harness.h"

namespace orvatest {

void InstallExportLib(ExportLibBuild build)
{
    const char *szSrc = build == kExportLibWhole ? ORVA_TEST_EXPORTENT_LIB : ORVA_TEST_EXPORTENT_LIB_NOEND;
    MkdirP("/lib");
    WriteFile("/lib/libexportent.so", ReadFile(szSrc), 0755);
}

ExportLibJournal ReadExportLibJournal()
{
    ExportLibJournal j;
    std::istringstream in(FileExists("/.sandbox/exportent.log") ? ReadFile("/.sandbox/exportent.log") : "");
    std::string line;
    while (std::getline(in, line)) {
        if (line == "load") {
            ++j.loads;
        } else if (line == "unload") {
            ++j.unloads;
        } else if (line == "end") {
            ++j.ends;
        } else if (line.rfind("set ", 0) == 0) {
            // Drops the four characters of "set ", so "set a b" is kept as "a b".
            j.sets.push_back(line.substr(4));
        }
    }
    return j;
}

bool ExportLibMapped()
{
    // Matches from the last slash, so the directory the kernel shows does not matter.
    return ReadFile("/proc/self/maps").find("/libexportent.so") != std::string::npos;
}

}  // namespace orvatest
