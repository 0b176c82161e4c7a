/*
 * Reads a whole file and pushes its lines, in file order, onto the list the caller supplies. On
 * failure, items already pushed are not taken back here.
 */
#include "file_internal.h"
#include "orva/errcheck.h"

using namespace orva::file;

extern "C" int OLIBCFileReadLines(const char *szFile, OLIBSZLIST **ppslList)
{
    ORVA_CHECK_ARG_QUIET(szFile != nullptr && ppslList != nullptr && *ppslList != nullptr, -1);
    Text text;
    if (uint32_t code = ReadFile(szFile, &text)) {
        ORVA_ERR_SET(code);
        return -1;
    }
    // Pieces of at most 1023 bytes: a longer line becomes several items.
    constexpr size_t kPiece = 1023;
    Scratch scratch;
    Lines lines(text.View());
    std::string_view line;
    while (lines.Next(&line)) {
        // A line of 2500 bytes gives pieces of 1023, 1023 and 454; the cut counts bytes, so it can
        // split a multibyte character.
        for (size_t off = 0; off < line.size(); off += kPiece) {
            const char *szPiece = scratch.Copy(line.substr(off, kPiece));
            if (szPiece == nullptr) {
                ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
                return -1;
            }
            if (OLIBCSzListPush(ppslList, szPiece) < 0) {
                return -1;
            }
        }
    }
    return 0;
}
