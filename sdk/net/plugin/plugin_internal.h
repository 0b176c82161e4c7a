// Shared pieces of the plugin runner's sources.
#ifndef ORVA_PLUGIN_INTERNAL_H
#define ORVA_PLUGIN_INTERNAL_H

#include <stdint.h>

#include "orva/error.h"
#include "orva/plugin.h"

namespace orva {

// A row of the module table: the plugin interface version of a module.
struct PluginModule {
    const char *szModule;
    int major;
    int minor;
};
// Closed by a row with a null name.
extern const PluginModule g_rgPluginModules[];

// Puts the caller's error code back when the function ends, should anything
// inside have changed it: callers see only their own code, the log lines
// carry the inner ones. Sets it with the file and line of the keeper.
class PluginErrKeep {
public:
    PluginErrKeep(const char *szFile, int line) : m_code(OLIBCErrGet()), m_szFile(szFile), m_line(line) {}
    ~PluginErrKeep()
    {
        if (OLIBCErrGet() != m_code) {
            OLIBCErrSetEx(m_code, m_szFile, m_line);
        }
    }
    PluginErrKeep(const PluginErrKeep &) = delete;
    PluginErrKeep &operator=(const PluginErrKeep &) = delete;

private:
    uint32_t m_code;
    const char *m_szFile;
    int m_line;
};

// Reads "<int>.<int>" at the start of szText as "%d.%d" does (blanks and a
// sign before each number; text after the second ignored); a number beyond
// 32 bits ends the match. The count of numbers read: 0, 1 or 2.
int PluginVersionParse(const char *szText, int *pMajor, int *pMinor);

// The handshake: 1 when szPath answers "--sdk-mod-ver" with a version of
// major and at most minor, else 0 (the reason recorded as the error code).
int PluginVersionTest(const char *szPath, int major, int minor);

// Appends the accepted plugins of szDir to *ppslPlugins; a directory that
// does not exist adds nothing. 0 or -1.
int PluginScanDir(const char *szDir, int major, int minor, OLIBSZLIST **ppslPlugins);

}  // namespace orva

#define PLUGIN_ERR_KEEP() orva::PluginErrKeep errKeep_(ORVA_SRC, __LINE__)

#endif
