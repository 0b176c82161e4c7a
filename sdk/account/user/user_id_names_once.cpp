/*
 * Checks that no local name occurs twice in an id database, by walking it and collecting the names
 * in a set. Returns 1 when all are unique, 0 at the first duplicate and -1 if the walk fails.
 */
#include <syslog.h>

#include <set>
#include <string>

#include "orva/errcheck.h"
#include "user_internal.h"

namespace {

struct Ctx {
    std::set<std::string> seen;
    const char *szWord;
    const char *szPath;
    const char *szSrc;
    int line;
};

int Each(const char *szUpper, void *pCtx)
{
    Ctx &ctx = *static_cast<Ctx *>(pCtx);
    // Names of other kinds pass without being recorded.
    if (UserINameKind(szUpper) != ORVA_ACCOUNT_KIND_LOCAL || ctx.seen.insert(szUpper).second) {
        return 1;
    }
    syslog(LOG_ERR, "%s:%d %s [%s] stands on more than one line of %s", ctx.szSrc, ctx.line, ctx.szWord, szUpper,
           ctx.szPath);
    OLIBCErrSetEx(ORVA_ERR_LINE_FORMAT, ctx.szSrc, ctx.line);
    return 0;
}

}  // namespace

int UserIIdNamesOnce(OLIBBDB *pId, const char *szWord, const char *szPath, const char *szSrc, int line)
{
    Ctx ctx{{}, szWord, szPath, szSrc, line};
    return UserIIdWalk(pId, Each, &ctx);
}
