/* Section headers of the share settings file (and of every sectioned
 * settings file whose sections are named in square brackets). */
#ifndef ORVA_SHARE_SECTION_H
#define ORVA_SHARE_SECTION_H

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the text after the first '[' of szLine (the whole line when it has
 * none) into szBuf, cut to cbBuf - 1 characters, then ends it at its last
 * ']' (when it still holds one). The text is copied as it is, never used as
 * a format. 0, or -1 with 0x0D00 for a NULL pointer or cbBuf below 1. */
int ORVAShareParseSectionName(const char *szLine, char *szBuf, int cbBuf);

#ifdef __cplusplus
}
#endif

#endif
