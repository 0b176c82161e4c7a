/* Event notifications: the dispatcher that hands an event to every channel
 * the notification filter allows (desktop, mail, SMS, push), the push
 * channel (posts to the push service's pages over HTTPS), and the device
 * token by which the push service knows this appliance. */
#ifndef ORVA_NOTIFY_H
#define ORVA_NOTIFY_H

#include <stddef.h>

#include "orva/hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_NOTIFY_DIR          "/usr/orva/etc/notification/"
#define ORVA_NOTIFY_FILTER       "/usr/orva/etc/notification/notification_filter.setting"
#define ORVA_NOTIFY_CUSTOM_MAILS "/usr/orva/etc/notification/mails"
#define ORVA_NOTIFY_SYNC_TOOL    "/usr/orva/bin/notification_utils"
#define ORVA_NOTIFY_DESKTOP_TOOL "/usr/orva/bin/orvaqornotify"
#define ORVA_PUSH_CURL           "/usr/bin/curl"

/* ---- Device token ------------------------------------------------------- */

/* The token is a credential: anyone knowing the serial number and this
 * method can compute it, so it goes into no log, argument vector or file.
 * ORVAVkrtokenGet: the serial number used (the custom one when it is set,
 * else the factory one; cut to cbSerial) and the token (32 lowercase hex
 * digits, cut to cbToken; pass 33 bytes). 0 or -1. */
int ORVAVkrtokenGet(char *szSerial, int cbSerial, char *szToken, int cbToken);
int ORVAVkrtokenGenerateToken(const char *szSeed, char *szToken, int cbToken);
/* The MD5 digest of the text's bytes as 32 lowercase hex digits, cut to
 * cbOut. 0 or -1. */
int GetMd5String(const char *szText, char *szOut, int cbOut);

/* ---- Dispatch and filter ------------------------------------------------ */

/* Hands the event to every allowed channel; mail, SMS and push run in
 * background processes. 0 once handed over, -1 on failure. */
int ORVASysNotifySendNotifiction(const char *szTag, OLIBSZHASH **ppshHash);
/* 1 when the filter allows the channel word for the tag, else 0. */
int ORVASysNotifyFilterCheck(const char *szTag, const char *szChannel);
int ORVASysNotifyFilterCheckFile(const char *szTag, const char *szChannel, const char *szFilterFile);
/* The subject and body of the tag's section of a template file. 0 when the
 * section was found (subject "" when it has no subject line), else -1. */
int ORVASysNotifyGetNotificationContent(const char *szFile, const char *szTag, char *szSubject, int cbSubject,
                                        char *szBody, int cbBody);
/* Removes blanks, tabs, CR and LF from the end of the text in place. */
void TrimTail(char *szText);

/* ---- Push --------------------------------------------------------------- */

/* Sends one event to the push service for the target list ("mobile",
 * ",msn", ",skype" joined). szCustomFile: a template whose section of the
 * tag gives the text, or null (the app's own texts by tag and language).
 * fWait 0: the work runs in a background process and the call returns at
 * once. Failures are logged. */
void ORVAPushserviceSendNotificationForToken(const char *szCategory, const char *szTag, const char *szCustomFile,
                                             const char *szTargets, OLIBSZHASH **ppshHash,
                                             OLIBSZHASH **ppshExtra, int fWait);
void ORVAPushserviceSendNotification(const char *szCategory, const char *szTargets, const char *szTag,
                                     OLIBSZHASH **ppshHash, OLIBSZHASH **ppshExtra);
void ORVAPushserviceSendNotificationEx(const char *szCategory, const char *szTargets, const char *szTag,
                                       OLIBSZHASH **ppshHash, OLIBSZHASH **ppshExtra, int fWait);
/* Registrations; the first non-empty response line into szResponse. 0/-1. */
int ORVAPushserviceUpdateVkrInfo(char *szResponse, int cbResponse);
int ORVAPushserviceUpdateMsnAccount(const char *szAccount, const char *szCategory, char *szResponse,
                                    int cbResponse);
int ORVAPushserviceUpdateSkypeAccount(const char *szAccount, const char *szCategory, char *szResponse,
                                      int cbResponse);
#define ORVA_ERR_PUSH_NO_PARAMS 0x2A00  /* the request table is empty */
/* Posts the table as an HTML form (names and values percent-encoded) to
 * server 1, then server 2, plus szPage, over HTTPS with certificate checks.
 * 0 when one answered status 200 with a non-empty body line (copied into
 * szResponse), else -1 (ORVA_ERR_PUSH_NO_PARAMS for an empty table). */
int ORVASendQvnRequest(const char *szPage, OLIBSZHASH **ppshRequest, char *szResponse, int cbResponse);
/* Sets local_time, target_filter, event_category, vkr_token, vkr_version. */
int AddParamToHash(OLIBSZHASH **ppshRequest, const char *szCategory, const char *szTargets);
/* Appends the variables (and "extra_data") as JSON members to szContent. */
int HashParamToStringEventContent(OLIBSZHASH **ppshHash, OLIBSZHASH **ppshExtra, char *szContent, int cbContent);
/* The decimal interval after the first ':' of a response ("" when none). */
void GetSendingInterval(const char *szResponse, char *szOut, int cbOut);

#ifdef __cplusplus
}
#endif

#endif
