/* The error and argument-check idiom of the library's own sources.
 * Every source gets ORVA_SRC from the build: its file name without folder or
 * extension, which is what the system logs and records as the file. */
#ifndef ORVA_ERRCHECK_H
#define ORVA_ERRCHECK_H

#include <syslog.h>
#include "orva/error.h"

#ifndef ORVA_SRC
#error "ORVA_SRC must name the source file (set by the build)"
#endif

/* Records code, this file and this line. */
#define ORVA_ERR_SET(code) OLIBCErrSetEx((code), ORVA_SRC, __LINE__)

/* Logs "<file>:<line> <fmt>" at error priority. */
#define ORVA_LOG(fmt, ...) syslog(LOG_ERR, "%s:%d " fmt, ORVA_SRC, __LINE__ __VA_OPT__(,) __VA_ARGS__)

/* The base library's argument check. The condition text is logged exactly as
 * written at the call (the # operator does not expand it), with its value,
 * which is always 0; 0x0D00 is recorded and `ret` returned. */
#define ORVA_CHECK_ARG(cond, ret)                                              \
    do {                                                                       \
        if (!(cond)) {                                                         \
            syslog(LOG_ERR, "%s:%d Invaild Argument (%s)=[%d]\n", ORVA_SRC,    \
                   __LINE__, #cond, 0);                                        \
            OLIBCErrSetEx(ORVA_ERR_BAD_ARG, ORVA_SRC, __LINE__);               \
            return ret;                                                        \
        }                                                                      \
    } while (0)

/* The same check for functions documented to record 0x0D00 without a log. */
#define ORVA_CHECK_ARG_QUIET(cond, ret)                                        \
    do {                                                                       \
        if (!(cond)) {                                                         \
            OLIBCErrSetEx(ORVA_ERR_BAD_ARG, ORVA_SRC, __LINE__);               \
            return ret;                                                        \
        }                                                                      \
    } while (0)

#ifdef __cplusplus
#include <utility>
namespace orva {
/* Runs a clean-up when the scope ends (descriptors, streams, heap blocks). */
template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : m_f(std::move(f)) {}
    ~ScopeExit() { if (m_armed) m_f(); }
    void Release() { m_armed = false; }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;
private:
    F m_f;
    bool m_armed = true;
};
}  // namespace orva
#endif

#endif
