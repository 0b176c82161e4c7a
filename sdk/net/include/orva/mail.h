/* Mail notifications: the event-mail settings, the mail templates with their
 * variables, and the sending of an event's mail through the mail-sender
 * library "/lib/liborvasmtp.so", a shared object outside this system that is
 * loaded for each mail. The mail record and the address node below are the
 * contract with that library: it includes this header. */
#ifndef ORVA_MAIL_H
#define ORVA_MAIL_H

#include <stdint.h>

#include "orva/hash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ORVA_MAIL_SMTP_LIB        "/lib/liborvasmtp.so"
#define ORVA_MAIL_TEXTS_DIR       "/usr/orva/orvaman/webman/texts/"
#define ORVA_MAIL_NOTIFY_DIR      "/usr/orva/etc/notification/"
#define ORVA_MAIL_DDNS_TOOL       "/usr/orva/sbin/orvaddnsinfo"
#define ORVA_MAIL_COMPANY_DEFAULT "Vaultkeeper"
/* Event of a failed mail: log class 1, level 3, the text as first argument. */
#define ORVA_MAIL_EVENT_FAILED    0x11100800u

#define ORVA_MAIL_SUBJECT_SIZE    512
#define ORVA_MAIL_BODY_SIZE       4096

/* The event-mail settings ("/etc/orvainfo.conf"). Texts are heap strings
 * owned by the record (ORVAMailFree). */
typedef struct {
    char *szSmtpServer;      /* eventsmtp */
    int32_t port;            /* eventport; 0, missing or not a number: 25 */
    int32_t fAuth;           /* eventauth is "yes" (any case) */
    char *szUser;            /* eventuser */
    char *szPassword;        /* eventpasscrypted, unscrambled (plain) */
    int32_t fSSL;            /* eventusessl is "yes" (any case) */
    char *szMail1;           /* eventmail1: first recipient, also the sender */
    char *szMail2;           /* eventmail2 */
    char *szSubjectPrefix;   /* eventsubjectprefix */
    char *szTemplateDir;     /* null, or set by ORVAMailTemplateDirSet */
} ORVAMAIL;

/* A recipient or the sender. Nodes are allocated zeroed; texts are heap
 * copies. */
typedef struct ORVAMAILADDR {
    char *szName;
    char *szAddress;
    struct ORVAMAILADDR *pNext;
} ORVAMAILADDR;

/* The mail record handed to the mail-sender library, which frees what it
 * holds (every text and node, heap copies) with its own free function. */
typedef struct {
    char *szSmtpServer;
    int32_t port;
    int32_t fAuth;
    char *szUser;            /* only with fAuth */
    char *szPassword;        /* only with fAuth */
    int32_t fSSL;
    ORVAMAILADDR *pTo;       /* recipients, in sending order */
    ORVAMAILADDR *pFrom;     /* the sender */
    void *pReserved1;        /* left zero */
    void *pReserved2;        /* left zero */
    char *szSubject;         /* an RFC 2047 encoded word */
    char *szBody;
    char *szExtraHeader;     /* header lines, each ending in "\n" */
} ORVASMTP;

/* The error function handed to the library. */
typedef void (*ORVAMAILERRORFN)(const char *szError);

/* The mail-sender library's symbols, looked up by name and never linked, so
 * this library declares only their types: "ORVASMTPSendEmail",
 * "ORVASMTPFreeORVASMTP" and "SzBase64Encode" (a new heap Base64 text of
 * cbText bytes, freed with free, or null). */
typedef int (*ORVASMTPSENDEMAILFN)(ORVASMTP *pSmtp, ORVAMAILERRORFN pfnError);
typedef void (*ORVASMTPFREEFN)(ORVASMTP *pSmtp);
typedef char *(*ORVASMTPBASE64ENCODEFN)(const char *szText, int cbText);

/* ---- Settings ------------------------------------------------------------ */

/* Fills *pMail from "/etc/orvainfo.conf" (values up to 255 characters). 0, or
 * -1 after freeing what was filled. */
int ORVAMailGet(ORVAMAIL *pMail);
/* Frees every text (the password wiped first) and nulls it. */
void ORVAMailFree(ORVAMAIL *pMail);
/* Replaces the template directory with a copy. 0, or -1 (null argument, no
 * memory). */
int ORVAMailTemplateDirSet(ORVAMAIL *pMail, const char *szDir);

/* ---- Templates ----------------------------------------------------------- */

/* Subject and body of the tag's section of the template "mails" with the
 * variables replaced. The template is "<dir><lang>/mails", with
 * ORVA_MAIL_TEXTS_DIR for a null szTemplateDir and without the language for
 * ORVA_MAIL_NOTIFY_DIR. ppshHash: the address of the caller's variables
 * (name with its percent signs as key) or null; the module's variables are
 * set into it. 0 or -1; failures also go to ORVAMailSmtpErrorCallBack. */
int ORVAMailReadByTagAndConvert(const char *szLang, const char *szTag, char *szSubject, int cbSubject, char *szBody,
                                int cbBody, OLIBSZHASH **ppshHash, const char *szTemplateDir);
int ORVAMailReadByTagAndConvertDefDir(const char *szLang, const char *szTag, char *szSubject, int cbSubject,
                                      char *szBody, int cbBody, OLIBSZHASH **ppshHash);
/* Removes trailing blanks, tabs, CR and LF in place. 0, or -1 for null. */
int ORVAMailTrimTail(char *szText);
/* Writes the failure text to the event log (ORVA_MAIL_EVENT_FAILED) and to
 * syslog. */
void ORVAMailSmtpErrorCallBack(const char *szError);

/* ---- Sending ------------------------------------------------------------- */

/* Sends the mail of the tag to szRecipient, or to the settings' recipients
 * when it is null. pMail null: the settings are read. fWait 0: the work runs
 * in a detached background process (holding none of the caller's named
 * locks) and the call returns at once. Failures are logged, never returned. */
void ORVAMailSendMessage(const char *szTag, OLIBSZHASH **ppshHash, const char *szRecipient, const ORVAMAIL *pMail,
                         int fWait);
void ORVAMailSendMessageNoWait(const char *szTag, OLIBSZHASH **ppshHash, const char *szRecipient,
                               const ORVAMAIL *pMail);
/* Zeroes and fills *pSmtp from the settings, the sender text and the
 * explicit recipient (or null). 0, or -1 with *pSmtp left empty. */
int ORVAMailFillSmtpStruct(ORVASMTP *pSmtp, const ORVAMAIL *pMail, const char *szSender, const char *szRecipient);

#ifdef __cplusplus
}
#endif

#endif
