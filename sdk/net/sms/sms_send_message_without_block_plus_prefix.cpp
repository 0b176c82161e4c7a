/*
 * Hands the tagged SMS to SendInBackground with the phone mode fixed at 1.
 */
#include "sms_internal.h"

extern "C" void ORVASmsSendMessageWithoutBlockPlusPrefix(const char *szTag, OLIBSZHASH **ppshHash,
                                                         const ORVASMS *pSms, int category)
{
    orva::sms::SendInBackground(szTag, ppshHash, pSms, category, 1);
}
