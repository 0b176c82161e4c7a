/* SMS notifications: a short message to up to two phones through an SMS
 * provider's web interface, described by a URL template of the settings file
 * "/usr/orva/etc/orvasms.conf"; the text is the subject line of the event
 * tag's English mail template; one rate limit per category of events. */
#ifndef ORVA_SMS_H
#define ORVA_SMS_H

#include <stdint.h>

#include "orva/hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_SMS_CONF          "/usr/orva/etc/orvasms.conf"
#define ORVA_SMS_WGET          "/usr/orva/bin/wget"
#define ORVA_SMS_TEXT_SIZE     1024
#define ORVA_SMS_URL_SIZE      2048

/* Rate-limit categories and their files (the time of the last message,
 * "%ld" seconds since the epoch). */
#define ORVA_SMS_CATEGORY_SURVEILLANCE 0   /* "/tmp/LastSmsTime.Surveillance" */
#define ORVA_SMS_CATEGORY_MANAGEMENT   1   /* "/tmp/LastSmsTime.Management" */

/* Section orvasms. */
typedef struct {
    int32_t fEnabled;        /* sms_enable is exactly "yes" */
    int32_t interval;        /* minutes between two messages of a category */
    char *szServer;          /* the provider's section */
    char *szUser;
    char *szPassword;        /* plain, at most 24 characters */
    char *szPhone1Code;
    char *szPhone1Num;
    char *szPhone2Code;
    char *szPhone2Num;
} ORVASMSCONF;

/* A provider section. */
typedef struct {
    int32_t port;
    int32_t fSSL;            /* needssl is exactly "yes" */
    char *szName;
    char *szSepChar;         /* replaces each blank of the message */
    char *szUrl;
    char *szTemplate;        /* the URL template: the whole request */
} ORVASMSPROVIDER;

/* The settings used for sending; texts are heap strings owned by it. */
typedef struct {
    char *szProvider;
    char *szUrlTemplate;
    char *szSepChar;
    char *szUser;
    char *szPassword;
    char *szPhone1;          /* code and number joined */
    char *szPhone2;
    int32_t port;
    int32_t fSSL;
    int32_t interval;        /* minutes */
    int32_t fRateLimit;      /* interval above 0 */
    char *szTemplateDir;     /* null until set */
} ORVASMS;

/* A new record of the section orvasms, or null (every key required; a
 * password that does not unscramble into 24 characters fails too). */
ORVASMSCONF *ORVASmsConfGet(void);
void ORVASmsConfFree(ORVASMSCONF *pConf);
/* A new record of the provider's section, or null. */
ORVASMSPROVIDER *ORVASmsProviderGet(const char *szName);
void ORVASmsProviderFree(ORVASMSPROVIDER *pProvider);
/* Fills the caller's record from the settings and their provider. 0 or -1. */
int ORVASmsGet(ORVASMS *pSms);
/* 1 when SMS is enabled; 0 when not or when the settings cannot be read. */
int ORVASmsIsEnabled(void);
int ORVASmsTemplateDirSet(ORVASMS *pSms, const char *szDir);
/* Copies every text and number of pSrc into pDst (which it overwrites). 0,
 * or -1 (null argument; no memory: pDst then holds nothing). */
int ORVASmsDup(ORVASMS *pDst, const ORVASMS *pSrc);
/* Frees the texts (the password wiped) and nulls them. */
void ORVASmsFree(ORVASMS *pSms);

/* The message text of the tag: the text after "Subject: " of each such line
 * of its section in the English template, variables replaced, each blank
 * replaced by szSep, line feeds removed, cut to cbText - 1. 0 or -1. */
int ORVASmsReadByTagAndConvert(const char *szLang, const char *szTag, const char *szSep, char *szText, int cbText,
                               OLIBSZHASH **ppshHash, const char *szTemplateDir);
/* 0 when a message of the category may go now (the time is then recorded),
 * -1 when not or on failure. fRateLimit 0: always 0, nothing recorded. The
 * check and the record are one exclusive hold of the category's file. */
int ORVASmsIntervalCheck(int fRateLimit, int minutes, int category);

/* Sends the tag's message to both phones (pSms null: the settings are read).
 * Phone mode 0: code and number as stored; 1: '+' before them; other: '+'
 * unless sms_phone<n>_prefix of "/etc/orvainfo.conf" is present and empty.
 * The request is "/usr/orva/bin/wget" reading the URL on its standard input
 * (never on a command line: it holds the password). Failures are logged. */
void ORVASmsSendMessage(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms, int category, int phoneMode);
void ORVASmsSendMessagePlusPrefix(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms, int category);
/* The same in a detached background process holding none of the caller's
 * named locks; returns at once. */
void ORVASmsSendMessageWithoutBlock(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms, int category,
                                    int phoneMode);
void ORVASmsSendMessageWithoutBlockPlusPrefix(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms,
                                              int category);

#ifdef __cplusplus
}
#endif

#endif
