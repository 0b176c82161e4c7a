/* The event writer's forms that name the effective user in the record: the
 * accounts library's, since only the account lookup knows the name; the base
 * library's log.h holds the writer itself (the ...Named forms). */
#ifndef ORVA_LOG_USER_H
#define ORVA_LOG_USER_H

#include <stddef.h>
#include <stdint.h>

#include "orva/log.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records an event in the log of a class (1 to 8; 2 goes to the file of 1;
 * 4 is refused) and forwards its English sentence when forwarding is on.
 * NULL arguments are stored empty, empty ones as " ". 0, or -1 (also when
 * the record was stored but the forwarding failed). */
int ORVALogSet1(int logClass, int level, uint32_t eventId, const char *szArg1, const char *szArg2,
                const char *szArg3, const char *szArg4);
/* Appends one record to the ring at szPath under the process's current
 * limit, dropping the oldest records as needed. 0, or -1. */
int ORVALogRecordWrite(const char *szPath, int level, uint32_t eventId, const char *szArg1, const char *szArg2,
                       const char *szArg3, const char *szArg4);
/* A new heap record (the caller frees *ppRecord) stamped now with this
 * program's short name; its length, or 0 (no record) when the allocation
 * fails or the record would exceed 65535 bytes. */
size_t ORVALogRecordBuild(unsigned char **ppRecord, int level, uint32_t eventId, const char *szArg1,
                          const char *szArg2, const char *szArg3, const char *szArg4);
/* The user name a record carries: USERNAME when set, else the name of the
 * effective uid ("root" as "SYSTEM"), empty when the lookup fails. A static
 * 256-byte text rewritten by each call; the error record is left as it was. */
const char *ORVALogUserName(void);

#ifdef __cplusplus
}
#endif

#endif
