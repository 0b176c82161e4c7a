// NFS export tables: the entries the export-table library reads from a
// table are written back by the rule writer. Read with the stand-in
// library's parser, the written table must give the same entries, less
// those of the dropped path.
// Input: a selector byte, the dropped path (ended by a line feed), then the
// table. An odd selector drops the path of one of the table's entries,
// with the case of its ASCII letters flipped.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "orva/unicode.h"
#include "sdk/share/nfs/nfs_internal.h"
#include "tests/exportent/exportent_parse.h"

namespace {

std::vector<ExportentParsed> *g_pEntries = nullptr;
size_t g_next = 0;
ORVANFSEXPORTENT g_ent;

ORVANFSEXPORTENT *Next(int, int)
{
    if (g_next >= g_pEntries->size()) {
        return nullptr;
    }
    ExportentView((*g_pEntries)[g_next++], &g_ent);
    return &g_ent;
}

bool Same(const ExportentParsed &a, const ExportentParsed &b)
{
    return a.client == b.client && a.path == b.path && a.flags == b.flags && a.anonUid == b.anonUid &&
           a.anonGid == b.anonGid && a.squashUids == b.squashUids && a.squashGids == b.squashGids &&
           a.fsid == b.fsid && a.fMountPoint == b.fMountPoint && a.mountPoint == b.mountPoint &&
           a.fslocMethod == b.fslocMethod && a.fslocData == b.fslocData && a.fUuid == b.fUuid && a.uuid == b.uuid;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    uint8_t selector = in.Byte();
    std::string drop = in.Text('\n');
    std::vector<ExportentParsed> read = ExportentParse(in.Rest());
    if ((selector & 1) != 0 && !read.empty()) {
        drop = read[(selector >> 1) % read.size()].path;
        for (char &c : drop) {
            c = isupper(static_cast<unsigned char>(c)) ? static_cast<char>(tolower(c)) : static_cast<char>(toupper(c));
        }
    }

    char *pOut = nullptr;
    size_t cbOut = 0;
    FILE *fp = open_memstream(&pOut, &cbOut);
    if (fp == nullptr) {
        return 0;
    }
    g_pEntries = &read;
    g_next = 0;
    int rc = NFSEntriesCopy(Next, "fuzz", drop.c_str(), fp);
    fclose(fp);
    std::string out(pOut, cbOut);
    free(pOut);
    if (rc != 0) {
        abort();  // every parsed path is terminated
    }
    // The table's own layout: it starts with a line feed and ends without one.
    if (!out.empty() && (out.front() != '\n' || out.back() == '\n')) {
        abort();
    }

    std::vector<ExportentParsed> want;
    for (const ExportentParsed &e : read) {
        if (OLIBCUnicodeUTF8StrCaseCmp(e.path.c_str(), drop.c_str()) != 0) {
            want.push_back(e);
        }
    }
    std::vector<ExportentParsed> got = ExportentParse(out);
    if (got.size() != want.size()) {
        abort();
    }
    for (size_t i = 0; i < got.size(); ++i) {
        if (!Same(got[i], want[i])) {
            abort();
        }
    }
    return 0;
}
