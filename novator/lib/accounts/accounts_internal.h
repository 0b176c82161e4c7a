// Private helpers of the account steps.
#ifndef NOVATOR_LIB_ACCOUNTS_INTERNAL_H
#define NOVATOR_LIB_ACCOUNTS_INTERNAL_H

#include "../common/common_internal.h"

extern "C" {
int UpdateRenewUserUid(void);
int UpdateRenewGroupGid(void);
int UPDTOrvaUserConfInit(void);
int UPDTpasswdRewrite(void);
}

#endif
