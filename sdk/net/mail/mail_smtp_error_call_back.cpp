/*
 * Records a mail failure twice, as a system log event and in syslog; a null text becomes an empty
 * one.
 */
#include <syslog.h>

#include "mail_internal.h"
#include "orva/log.h"
#include "orva/log_user.h"

extern "C" void ORVAMailSmtpErrorCallBack(const char *szError)
{
    const char *szText = szError != nullptr ? szError : "";
    ORVALogSet1(ORVA_LOG_CLASS_SYS, ORVA_LOG_LEVEL_ERROR, ORVA_MAIL_EVENT_FAILED, szText, nullptr, nullptr, nullptr);
    syslog(LOG_ERR, "%s (%d) Failed to send email. (%s)", ORVA_SRC, __LINE__, szText);
}
