/* The plugin runner: outside programs laid in one directory per event take
 * part in account, shared-folder, service and network changes. A module
 * opens a handle for its module name and event, sets the change's details as
 * named arguments, and runs every accepted plugin once before the change
 * (PRE) and once after it (POST, after setting "RESULT").
 *
 * Plugins of event E are the regular files (links to them count) of
 * "/usr/libexec/E" and then of "/usr/local/libexec/E", each accepted once it
 * answers "<file> --sdk-mod-ver" with "<major>.<minor>" on its first line:
 * the module's major version and a minor version not above the module's.
 * The handshake is given at most 5 seconds (a file still running then is
 * stopped, logged and rejected) and runs, like the actions, with PATH alone.
 *
 * Every function returns 0 or -1 and leaves the caller's error code as it
 * was at entry; codes set inside are seen only in the log lines. */
#ifndef ORVA_PLUGIN_H
#define ORVA_PLUGIN_H

#include <stdint.h>

#include "orva/hash.h"
#include "orva/list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_PLUGIN_ACTION_PRE  4   /* plugins get "--pre" */
#define ORVA_PLUGIN_ACTION_POST 5   /* plugins get "--post" */

#define ORVA_ERR_PLUGIN_ACTION  0x8000  /* the action's child did not end with 0 */
#define ORVA_ERR_PLUGIN_FORK    0x9700  /* the action's child could not be made */

/* The environment plugins get, besides the arguments. */
#define ORVA_PLUGIN_PATH \
    "/sbin:/bin:/usr/sbin:/usr/bin:/usr/orva/sbin:/usr/orva/bin:/usr/local/sbin:/usr/local/bin"

/* The handle. Every calling module puts it first in its own plugin context
 * record and passes a pointer to that record. */
typedef struct {
    int32_t fInit;          /* 1 after a successful ORVAPluginInit, else 0 */
    OLIBSZLIST *pslPlugins; /* accepted plugins' full paths, in the order found */
    OLIBSZHASH *pshArgs;    /* argument name -> value */
} PLUGIN_COMMON_DATA;

/* Zeroes *pHandle, then opens it for szModule ("share" 2.0, "user", "service",
 * "net", "group" 1.0) and szEvent (may hold "/": a deeper directory) and
 * finds the accepted plugins; missing directories are no failure. Plugins
 * laid later are not seen by this handle. A failed init may leave the list
 * and hash allocated: ORVAPluginExit frees them. */
int ORVAPluginInit(const char *szModule, const char *szEvent, PLUGIN_COMMON_DATA *pHandle);
/* Sets one argument (a later value replaces the earlier one); the value is
 * exported whole to the plugins as the variable szName. A name holding "="
 * cannot be exported: every later action then fails and runs no plugin. */
int ORVAPluginSetArg(PLUGIN_COMMON_DATA *pHandle, const char *szName, const char *szValue);
/* Sets szName to the decimal text of value. */
int ORVAPluginSetIntArg(PLUGIN_COMMON_DATA *pHandle, const char *szName, int32_t value);
/* Sets "<szName>_NUM" to cValues and "<szName>_<i>" (i from 1) to each
 * value that is not NULL; a NULL value's number is left out. The first
 * failing set ends the call, keeping the arguments already set. */
int ORVAPluginSetArrayArg(PLUGIN_COMMON_DATA *pHandle, const char *szName, const char *const rgszValues[],
                          int cValues);
/* Runs every accepted plugin, one after another in one child process, with
 * the single argument "--pre" (4) or "--post" (5), an environment of PATH
 * (ORVA_PLUGIN_PATH) and the arguments as they stand now, and standard
 * descriptors on "/dev/null". A plugin is given 2 seconds (then SIGTERM and
 * SIGKILL); its exit status is not looked at, and one that fails or is
 * stopped is logged while the others still run. An uninitialised handle
 * runs nothing and succeeds. */
int ORVAPluginAction(int action, PLUGIN_COMMON_DATA *pHandle);
/* Frees the list and the hash and zeroes the handle; again is harmless. */
int ORVAPluginExit(PLUGIN_COMMON_DATA *pHandle);

#ifdef __cplusplus
}
#endif

#endif
