/*
 * Sends the tagged SMS through ORVASmsSendMessage with the phone mode fixed at 1.
 */
#include "sms_internal.h"

extern "C" void ORVASmsSendMessagePlusPrefix(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms,
                                             int category)
{
    ORVASmsSendMessage(szTag, ppshHash, pSms, category, 1);
}
