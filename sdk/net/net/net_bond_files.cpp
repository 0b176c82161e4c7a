// The interface files of a bonding change: names, paths, the copy program,
// key hashes and the snapshot that puts the files back after a failure.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>

#include "net_internal.h"
#include "orva/errcheck.h"
#include "orva/file.h"
#include "orva/proc.h"

// The length test comes first, so that NetIfNamePathSafe sees only a string that ends inside its
// field. With cbField 16, a name of 15 characters goes on to that test, while 16 characters
// without a terminator are turned down.
bool orva::NetIfNameUsable(const char *szName, size_t cbField)
{
    return szName != nullptr && strnlen(szName, cbField) < cbField && NetIfNamePathSafe(szName);
}

// The parts are joined unchecked, so the name has to be tested before, as NetBondFiles does with
// NetIfNameUsable.
std::string orva::NetIfcfgPath(const char *szIfName, const char *szSuffix)
{
    return std::string(kNetIfcfgDir) + szIfName + szSuffix;
}

int orva::NetCopyForced(const char *szFrom, const char *szTo)
{
    char *rgszArgv[] = {const_cast<char *>(kNetCopy), const_cast<char *>("-f"), const_cast<char *>(szFrom),
                        const_cast<char *>(szTo), nullptr};
    return OLIBCProcExecIO(kNetCopy, rgszArgv, nullptr);
}

// When only one of the two tables can be made, it stays in its member until the destructor frees
// it.
bool orva::NetKeyHashes::Alloc()
{
    pshSet = OLIBCSzHashAlloc(1024);
    pshRemove = OLIBCSzHashAlloc(1024);
    if (pshSet == nullptr || pshRemove == nullptr) {
        ORVA_ERR_SET(ORVA_ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

orva::NetKeyHashes::~NetKeyHashes()
{
    OLIBCSzHashFree(pshSet);
    OLIBCSzHashFree(pshRemove);
}

// Either setting may be null, as when a bond is created or removed. A bond0 with slaves eth0 and
// eth1 gives six paths: each name's file, followed by the same path with ".saved".
std::vector<std::string> orva::NetBondFiles(const ORVALINKAGGR *pA, const ORVALINKAGGR *pB)
{
    std::vector<std::string> names;
    for (const ORVALINKAGGR *p : {pA, pB}) {
        if (p == nullptr) {
            continue;
        }
        // The name fields need not be terminated: strnlen stops at the end of the field.
        names.emplace_back(p->szBondName, strnlen(p->szBondName, sizeof(p->szBondName)));
        for (int i = 0; i < p->nSlaves && i < ORVA_LINKAGGR_SLAVES_MAX; ++i) {
            names.emplace_back(p->rgszSlaves[i], strnlen(p->rgszSlaves[i], sizeof(p->rgszSlaves[i])));
        }
    }
    std::vector<std::string> paths;
    for (const std::string &name : names) {
        if (!NetIfNameUsable(name.c_str(), 16)) {
            continue;
        }
        for (const char *szSuffix : {"", ".saved"}) {
            std::string path = NetIfcfgPath(name.c_str(), szSuffix);
            // A bond or slave named in both settings gives its paths once, so the snapshot holds
            // one entry for each file.
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
                paths.push_back(std::move(path));
            }
        }
    }
    return paths;
}

// Reads each file whole into memory with its owner and mode. A missing file gets an entry too, so
// that Restore can remove one created later. The first path that can't be read ends the run with
// false, and the entries then cover just the paths before it.
bool orva::NetFileSnapshot::Take(const std::vector<std::string> &paths)
{
    m_entries.clear();
    for (const std::string &path : paths) {
        Entry e;
        e.path = path;
        // O_NOFOLLOW makes the open fail when the path itself is a symbolic link, and the S_ISREG
        // test turns down directories and devices. Either one fails the whole snapshot.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            m_entries.push_back(std::move(e));
            continue;
        }
        struct stat st;
        bool fOk = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (fOk) {
            e.fPresent = true;
            e.uid = st.st_uid;
            e.gid = st.st_gid;
            // Drops the file type and keeps the permission, set-id and sticky bits: 0100644
            // becomes 0644.
            e.mode = st.st_mode & 07777;
            char buf[4096];
            ssize_t cb;
            while ((cb = read(fd, buf, sizeof(buf))) > 0) {
                e.content.append(buf, static_cast<size_t>(cb));
            }
            // The loop ends with 0 at the end of the file and -1 on a read error, so a partly read
            // file is not taken for a whole one.
            fOk = cb == 0;
        }
        if (fd >= 0) {
            close(fd);
        }
        if (!fOk) {
            ORVA_LOG("Failed to read %s: %m", path.c_str());
            ORVA_ERR_SET(ORVA_ERR_READ);
            return false;
        }
        m_entries.push_back(std::move(e));
    }
    return true;
}

// Goes on after a failure, so that one bad file does not keep the others from being put back;
// false means at least one was not. The entries are not changed, so it can be run again.
bool orva::NetFileSnapshot::Restore() const
{
    bool fAll = true;
    for (const Entry &e : m_entries) {
        if (!e.fPresent) {
            // The file did not exist at the snapshot, so finding it already gone counts as
            // success.
            if (unlink(e.path.c_str()) != 0 && errno != ENOENT) {
                ORVA_LOG("Failed to remove %s: %m", e.path.c_str());
                fAll = false;
            }
            continue;
        }
        OLIBFILEREWRITE rw;
        if (OLIBCFileRewriteBegin(&rw, e.path.c_str(), nullptr) != 0) {
            ORVA_LOG("Failed to restore %s", e.path.c_str());
            fAll = false;
            continue;
        }
        rw.uid = e.uid;
        rw.gid = e.gid;
        rw.mode = e.mode;
        if (fwrite(e.content.data(), 1, e.content.size(), rw.fpOut) != e.content.size()) {
            OLIBCFileRewriteAbort(&rw);
            ORVA_LOG("Failed to restore %s", e.path.c_str());
            fAll = false;
            continue;
        }
        if (OLIBCFileRewriteCommit(&rw) != 0) {
            ORVA_LOG("Failed to restore %s", e.path.c_str());
            fAll = false;
        }
    }
    return fAll;
}
