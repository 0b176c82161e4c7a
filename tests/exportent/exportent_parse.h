/* The stand-in export-table library's parser of the exports text: one entry
 * per path and client. Shared by the library (exportent_lib.cpp) and the
 * fuzz target, which checks that what the writer writes reads back the same.
 *
 * Text: '#' starts a comment outside a quoted path; a line is a path (a
 * word with "\ooo" escapes, or in double quotes) and clients, each a word
 * with an optional "(options)"; a path without clients is exported to "*".
 * A line that does not parse (or holds a NUL) is left out whole. */
#ifndef EXPORTENT_PARSE_H
#define EXPORTENT_PARSE_H

#include <string>
#include <vector>

#include "orva/nfs.h"

struct ExportentParsed {
    std::string client;
    std::string path;
    int flags = 0;
    int anonUid = 0;
    int anonGid = 0;
    std::vector<int> squashUids;  // pairs: first, last
    std::vector<int> squashGids;
    int fsid = 0;
    bool fMountPoint = false;
    std::string mountPoint;
    int fslocMethod = ORVA_NFS_FSLOC_NONE;
    std::string fslocData;
    bool fUuid = false;
    std::string uuid;
};

// Flags of a client without options, and anonymous ids.
constexpr int kExportentDefaultFlags = ORVA_NFSEXP_READONLY | ORVA_NFSEXP_ROOTSQUASH | ORVA_NFSEXP_NOSUBTREE;
constexpr int kExportentDefaultAnon = 65534;

std::vector<ExportentParsed> ExportentParse(const std::string &text);
// Points the entry's fields into the parsed one (valid while it lives).
void ExportentView(ExportentParsed &parsed, ORVANFSEXPORTENT *pEnt);

#endif
