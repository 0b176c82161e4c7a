/*
 * Hands the tagged SMS to SendInBackground, passing the caller's category and phone mode on
 * unchanged.
 */
#include "sms_internal.h"

extern "C" void ORVASmsSendMessageWithoutBlock(const char *szTag, OLIBSZHASH **ppshHash, const ORVASMS *pSms,
                                               int category, int phoneMode)
{
    orva::sms::SendInBackground(szTag, ppshHash, pSms, category, phoneMode);
}
