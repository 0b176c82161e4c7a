/*
 * Rewrites a file by splicing: Begin opens the rewrite and reads the text, Replace swaps ranges of
 * it, and Finish copies the rest and commits. Ranges must come in ascending order without overlap,
 * since copying resumes from the end of the last one. A write error is held until Finish, which
 * reports it and aborts.
 */
#include <errno.h>
#include <stdio.h>

#include "file_internal.h"
#include "orva/errcheck.h"

namespace orva::file {

bool Splice::Begin(const char *szFile, uint32_t codeOpen, bool fReadAsWrite)
{
    FILE *fpIn = nullptr;
    int err = 0;
    if (uint32_t code = OpenToRewrite(szFile, &fpIn, &err, true)) {
        // What stands at the name but is no file to rewrite is refused
        // with its code, whatever the caller records for a failed open.
        if (err == EINVAL) {
            ORVA_ERR_SET(code);
        } else if (codeOpen != 0) {
            // A codeOpen of 0 records nothing here for a failed open.
            ORVA_ERR_SET(codeOpen);
        }
        return false;
    }
    if (OLIBCFileRewriteBegin(&m_rw, szFile, fpIn) != 0) {
        return false;
    }
    if (uint32_t code = ReadAll(fileno(m_rw.fpIn), &m_text)) {
        ORVA_ERR_SET(fReadAsWrite && code == ORVA_ERR_READ ? ORVA_ERR_WRITE : code);
        OLIBCFileRewriteAbort(&m_rw);
        return false;
    }
    return true;
}

// On "abcdef", Replace(2, 1, "X") writes "ab" and "X" and moves m_offCopied to 3; Finish then adds
// "def".
bool Splice::Replace(size_t off, size_t cb, std::string_view s)
{
    if (m_errWrite == 0 && (!Put(m_rw.fpOut, View().substr(m_offCopied, off - m_offCopied)) || !Put(m_rw.fpOut, s))) {
        // A nonzero m_errWrite is what marks the failure, so an errno of 0 becomes EIO.
        m_errWrite = errno != 0 ? errno : EIO;
    }
    m_offCopied = off + cb;
    return m_errWrite == 0;
}

int Splice::Finish(int n)
{
    // With n at 0 the rewrite is dropped; otherwise n comes back as the result after the commit.
    if (m_errWrite == 0 && n == 0) {
        OLIBCFileRewriteAbort(&m_rw);
        ORVA_ERR_SET(ORVA_ERR_NOT_FOUND);
        return 0;
    }
    if (m_errWrite == 0 && !Put(m_rw.fpOut, View().substr(m_offCopied))) {
        m_errWrite = errno != 0 ? errno : EIO;
    }
    if (m_errWrite != 0) {
        OLIBCErrSetEx(WriteError(m_errWrite), ORVA_SRC, __LINE__);
        OLIBCFileRewriteAbort(&m_rw);
        return -1;
    }
    return OLIBCFileRewriteCommit(&m_rw) == 0 ? n : -1;
}

}  // namespace orva::file
