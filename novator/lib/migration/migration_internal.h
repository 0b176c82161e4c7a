// Private helpers of the migration steps.
#ifndef NOVATOR_LIB_MIGRATION_INTERNAL_H
#define NOVATOR_LIB_MIGRATION_INTERNAL_H

#include "../common/common_internal.h"

// The old system's folder, with its settings file and ".system_info".
#define UPDT_OLD_PATCH_INFO "/.old_patch_info"

extern "C" {
/* 1 same, 0 different, -1 when the old platform cannot be read. */
int IsSameEndian(void);
int IsSameMaxAlign(void);
/* 1 when the factory `supportdomain` is "yes" (any case), else 0. */
int IsSupportDomain(void);
/* 1 when smb.conf makes the appliance a domain member, else 0. */
int IsDomainEnabled(void);
/* Deletes the event-log file of every log class. */
void MigrateCleanOldLogs(void);
}

#endif
