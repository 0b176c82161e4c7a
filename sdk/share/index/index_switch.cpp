#include <strings.h>

#include "index_internal.h"
#include "orva/conf.h"
#include "orva/error.h"
#include "orva/file.h"

namespace {

// Reading a setting records "not found" for a missing key; a switch is no
// failure, so the caller's record is put back.
class KeepErrorRecord {
public:
    KeepErrorRecord() : m_code(OLIBCErrGet()), m_szFile(OLIBCErrGetFile()), m_line(OLIBCErrGetLine()) {}
    ~KeepErrorRecord() { OLIBCErrSetEx(m_code, m_szFile, m_line); }

private:
    uint32_t m_code;
    const char *m_szFile;
    int m_line;
};

}  // namespace

int IndexISwitch(int *pCache, const char *szKey)
{
    if (*pCache == INDEX_SWITCH_UNKNOWN) {
        KeepErrorRecord keep;
        *pCache = OLIBCINFOIsYes(szKey) == 1 ? 1 : 0;
    }
    return *pCache;
}

int IndexIPersonalSetting(const char *szFile, const char *szKey)
{
    KeepErrorRecord keep;
    char szValue[16] = {};
    if (OLIBCFileGetKeyValue(szFile, szKey, szValue, sizeof(szValue), 0) <= 0) {
        return 0;
    }
    return strcasecmp(szValue, "yes") == 0 ? 1 : 0;
}
