// Helpers of the SSD-cache and high-availability tests: the stand-in
// libraries (tests/sharedobj), their fixtures and call logs, configuration
// records and the rows of the layer table.
#ifndef ORVA_TEST_FCACHE_FIXTURE_H
#define ORVA_TEST_FCACHE_FIXTURE_H

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/storage.h"
#include "sandbox/harness.h"
#include "sandbox/shared_object_harness.h"

namespace orvatest {

constexpr char kFcLog[] = "/.sandbox/flashcache.log";
constexpr char kHaLog[] = "/.sandbox/ha.log";

// The flash-cache stand-in at "/lib/liborvaflashcache.so" ("" whole, else
// the variant without that symbol).
inline void InstallFlashCache(const std::string &omit = "")
{
    InstallSharedObject(omit.empty() ? "so_flashcache" : "so_flashcache_no_" + omit, ORVA_FLASHCACHE_LIB);
}

inline void InstallHA(const std::string &omit = "")
{
    InstallSharedObject(omit.empty() ? "so_ha" : "so_ha_no_" + omit, ORVA_HA_LIB);
}

inline void FcFixture(const std::string &text)
{
    WriteFile("/.sandbox/flashcache.fixture", text);
}

inline void HaFixture(const std::string &text)
{
    WriteFile("/.sandbox/ha.fixture", text);
}

inline std::vector<std::string> LogLines(const char *szLog)
{
    std::vector<std::string> v;
    if (!FileExists(szLog)) {
        return v;
    }
    std::istringstream in(ReadFile(szLog));
    for (std::string line; std::getline(in, line);) {
        v.push_back(line);
    }
    return v;
}

// The flash-cache calls since the last clear; the memory questions left
// out unless asked for.
inline std::vector<std::string> FcCalls(bool fMemory = false)
{
    std::vector<std::string> v;
    for (const std::string &line : LogLines(kFcLog)) {
        if (fMemory || (line.rfind("RamNeedGet", 0) != 0 && line.rfind("CountByMemSize", 0) != 0)) {
            v.push_back(line);
        }
    }
    return v;
}

inline void FcClear()
{
    unlink(kFcLog);
}

// The settings bytes 01..10 as the stand-in logs them.
constexpr char kSettingsHex[] = "0102030405060708090a0b0c0d0e0f10";

// A configuration record as the library would give it (free with
// FreeConfig).
inline ORVAFLASHCACHECONF *MakeConfig(const char *szSsdUuid, const char *szSsdPath, const char *szRaidUuid,
                                      const char *szDevice, const char *szReference)
{
    auto *p = static_cast<ORVAFLASHCACHECONF *>(calloc(1, sizeof(ORVAFLASHCACHECONF)));
    p->szSsdUuid = strdup(szSsdUuid);
    p->szSsdPath = strdup(szSsdPath);
    p->szRaidUuid = strdup(szRaidUuid);
    p->szDevice = strdup(szDevice);
    p->szReference = strdup(szReference);
    for (int i = 0; i < 16; i++) {
        p->settings[i] = static_cast<uint8_t>(i + 1);
    }
    return p;
}

inline void FreeConfig(ORVAFLASHCACHECONF *p)
{
    free(p->szSsdUuid);
    free(p->szSsdPath);
    free(p->szRaidUuid);
    free(p->szDevice);
    free(p->szReference);
    free(p);
}

inline const VSPACE_LAYER_IMPLEMENT &Row(uint32_t type)
{
    for (const VSPACE_LAYER_IMPLEMENT *p = g_rgVSpaceLayerImpl; p->type != 0; p++) {
        if (p->type == type) {
            return *p;
        }
    }
    ADD_FAILURE() << "no row of type " << type;
    return g_rgVSpaceLayerImpl[0];
}

// Whether a shared object of that path is mapped in this process.
inline bool Mapped(const std::string &path)
{
    return ReadFile("/proc/self/maps").find(path) != std::string::npos;
}

}  // namespace orvatest

#endif
