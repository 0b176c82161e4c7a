/* The stand-in export-table library: copied to "/lib/libexportent.so" by
 * the tests. It keeps a journal of its loads, releases and calls in
 * "/.sandbox/exportent.log" (one word a line: "load", "unload", "set <mode>
 * <table>", "get", "end"), which outlives the library when it is unmapped.
 * Built a second time without "endexportent" (EXPORTENT_WITHOUT_END). */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "exportent_parse.h"

namespace {

std::vector<ExportentParsed> *s_pEntries = nullptr;
size_t s_next = 0;
ORVANFSEXPORTENT s_ent;

void Journal(const std::string &line)
{
    int fd = open("/.sandbox/exportent.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        std::string s = line + "\n";
        if (write(fd, s.data(), s.size()) < 0) {
            // Nothing to do: the test sees the missing line.
        }
        close(fd);
    }
}

std::string ReadAll(const char *szPath)
{
    std::string s;
    int fd = open(szPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return s;
    }
    char rgBuf[4096];
    ssize_t n;
    while ((n = read(fd, rgBuf, sizeof(rgBuf))) > 0) {
        s.append(rgBuf, static_cast<size_t>(n));
    }
    close(fd);
    return s;
}

__attribute__((constructor)) void Loaded()
{
    Journal("load");
}

__attribute__((destructor)) void Unloaded()
{
    delete s_pEntries;
    s_pEntries = nullptr;
    Journal("unload");
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void setexportent(const char *szTable, const char *szMode)
{
    Journal(std::string("set ") + (szMode != nullptr ? szMode : "") + " " + (szTable != nullptr ? szTable : ""));
    delete s_pEntries;
    s_pEntries = new std::vector<ExportentParsed>(ExportentParse(szTable != nullptr ? ReadAll(szTable) : ""));
    s_next = 0;
}

__attribute__((visibility("default"))) ORVANFSEXPORTENT *getexportent(int, int)
{
    Journal("get");
    if (s_pEntries == nullptr || s_next >= s_pEntries->size()) {
        return nullptr;
    }
    ExportentView((*s_pEntries)[s_next++], &s_ent);
    return &s_ent;
}

#ifndef EXPORTENT_WITHOUT_END
__attribute__((visibility("default"))) void endexportent(void)
{
    Journal("end");
    delete s_pEntries;
    s_pEntries = nullptr;
    s_next = 0;
}
#endif
}
