/*
 * Reads a mail from the default texts: a null template directory makes TemplatePath use
 * ORVA_MAIL_TEXTS_DIR.
 */
#include "mail_internal.h"

extern "C" int ORVAMailReadByTagAndConvertDefDir(const char *szLang, const char *szTag, char *szSubject,
                                                 int cbSubject, char *szBody, int cbBody, OLIBSZHASH **ppshHash)
{
    return ORVAMailReadByTagAndConvert(szLang, szTag, szSubject, cbSubject, szBody, cbBody, ppshHash, nullptr);
}
