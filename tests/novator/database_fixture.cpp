#include "database_fixture.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sandbox/disk_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace novatortest {

const std::vector<std::string> &DumpedDatabases()
{
    static const std::vector<std::string> dbs = {"photo", "download", "surveillance", "roundcubemail"};
    return dbs;
}

const std::map<std::string, std::string> &OldPgSqlTree()
{
    static const std::map<std::string, std::string> tree = [] {
        // Just over 2 MiB, with a pattern that repeats every 251 bytes and so does not line up
        // with power-of-two blocks. The byte at offset 0 is 0 but the one at 1048576 is 192, so a
        // block copied to the wrong place shows up as a difference.
        std::string big(2 * 1048576 + 100, '\0');
        for (size_t i = 0; i < big.size(); ++i) {
            big[i] = static_cast<char>((i * 131) % 251);
        }
        return std::map<std::string, std::string>{
            {"PG_VERSION", "8.3\n"},
            {"postgresql.conf", "listen_addresses = 'localhost'\n"},
            {"base", ""},
            {"base/1", ""},
            {"base/1/1259", big},
            {"base/1/2608", std::string(8192, 'x')},
            {"global", ""},
            {"global/pg_control", std::string("\x01\x02\x00\x03", 4)},
        };
    }();
    return tree;
}

namespace {

// rel is empty for the root and otherwise starts with a slash, while the keys in out never do.
// From "/base" and the entry "1" the key is "base/1", and the recursion gets "/base/1". A folder
// that cannot be opened adds nothing, so a missing root gives an empty map.
void Walk(const std::string &root, const std::string &rel, std::map<std::string, std::string> &out)
{
    DIR *pDir = opendir((root + rel).c_str());
    if (pDir == nullptr) {
        return;
    }
    while (dirent *pEnt = readdir(pDir)) {
        const std::string name = pEnt->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string relPath = rel.empty() ? name : rel.substr(1) + "/" + name;
        struct stat st;
        // lstat does not follow links, so a symlink is recorded as "<other>" and the walk never
        // leaves the tree through one.
        if (lstat((root + "/" + relPath).c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            out[relPath] = "";
            Walk(root, "/" + relPath, out);
        } else if (S_ISREG(st.st_mode)) {
            out[relPath] = ReadFile(root + "/" + relPath);
        } else {
            out[relPath] = "<other>";
        }
    }
    closedir(pDir);
}

std::string Journal(const std::string &line)
{
    // The double quotes let the shell fill in $1 or $5 when the fake runs. The closing newline
    // lets more commands follow.
    return "echo \"" + line + "\" >> " + kDbJournal + "\n";
}

}  // namespace

std::map<std::string, std::string> ReadTree(const std::string &root)
{
    std::map<std::string, std::string> out;
    Walk(root, "", out);
    return out;
}

::testing::AssertionResult HoldsOldPgSqlTree(const std::string &root)
{
    const std::map<std::string, std::string> tree = ReadTree(root);
    for (const auto &[rel, content] : OldPgSqlTree()) {
        const auto it = tree.find(rel);
        if (it == tree.end()) {
            return ::testing::AssertionFailure() << root << "/" << rel << " is missing";
        }
        if (it->second != content) {
            return ::testing::AssertionFailure() << root << "/" << rel << " differs (" << it->second.size()
                                                 << " bytes)";
        }
    }
    // The first loop finds lost or changed entries; this one finds entries the old tree never had.
    for (const auto &[rel, content] : tree) {
        if (OldPgSqlTree().count(rel) == 0) {
            return ::testing::AssertionFailure() << root << "/" << rel << " is extra";
        }
    }
    return ::testing::AssertionSuccess();
}

// Must stay equal to what the fake pg_dump prints for the same name, where printf ends each of its
// two arguments with a newline.
std::string DumpOf(const std::string &db)
{
    return "-- dump of " + db + "\nCREATE DATABASE " + db + ";\n";
}

void InstallDatabaseServerPrograms()
{
    FakeProgram server;
    server.script = Journal("pgsql $1");
    InstallFakeProgram(kPgServer, server);
    FakeProgram dump;
    // As pg_dump, it fails when it cannot write its output.
    dump.script = Journal("pg_dump $5") + "printf '%s\\n' \"-- dump of $5\" \"CREATE DATABASE $5;\"\n";
    dump.scriptStatus = true;
    InstallFakeProgram(kPgDump, dump);
    FakeProgram su;
    su.script = Journal("su");
    InstallFakeProgram(kSu, su);
    FakeProgram index;
    index.script = Journal("orvaindex");
    InstallFakeProgram(kIndexer, index);
}

void InstallDatabasePrograms(bool fRaid)
{
    InstallDatabaseServerPrograms();
    FakeProgram getKey;
    getKey.out = fRaid ? "yes\n" : "no\n";
    InstallFakeProgram(kGetKeyValue, getKey);
}

void DetachVolume(const std::string &path)
{
    // The result is ignored, so a path with nothing mounted is fine. MNT_DETACH lets go even of a
    // busy mount.
    umount2(path.c_str(), MNT_DETACH);
}

void LayOldDatabase()
{
    // Detaching first keeps repeated calls from stacking mounts, and the new tmpfs starts empty,
    // without leftovers from an earlier case.
    DetachVolume(kDbVolume);
    MountTmpfs(kDbVolume, 0, "size=64m");
    DetachVolume("/var/database");
    MountTmpfs("/var/database", 0, "size=16m");
    MkdirP(kPgSqlDir, 0700);
    // The map is sorted, so "base" comes before "base/1" and each directory exists before its
    // files are written.
    for (const auto &[rel, content] : OldPgSqlTree()) {
        const std::string path = std::string(kPgSqlDir) + "/" + rel;
        if (content.empty()) {
            MkdirP(path, 0700);
            EXPECT_EQ(chown(path.c_str(), 1024, 100), 0);
        } else {
            WriteFile(path, content, 0600, 1024, 100);
        }
    }
    EXPECT_EQ(chown(kPgSqlDir, 1024, 100), 0);
    MkdirP("/var/services", 0777);
    // symlink fails when the name exists, and a link from an earlier call may still be here.
    unlink(kPgSqlLink);
    EXPECT_EQ(symlink(kPgSqlDir, kPgSqlLink), 0);
    WriteFile("/etc/orvainfo.conf", "hostname=\"nas\"\nrunpgsql=\"no\"\n");
    unlink(kErrMsgSys);
    unlink(kErrMsgTxt);
    WriteFile(kErrMsgSys, "old errmsg.sys\n");
    WriteFile(kErrMsgTxt, "old errmsg.txt\n");
    WriteFile(kSysErrMsgSys, "system errmsg.sys\n");
    WriteFile(kSysErrMsgTxt, "system errmsg.txt\n");
    InstallDatabasePrograms(true);
}

std::vector<std::string> DatabasePaths()
{
    std::vector<std::string> paths = {kPgSqlDir,  kPgSqlLink, "/volume1/@database", kMovedPgSqlDir,
                                      kDumpDir,   kErrMsgSys, kErrMsgTxt,           "/etc/orvainfo.conf",
                                      "/.pgsql_bkp"};
    // Each entry is listed at both the old and the moved place, so one list serves before and
    // after a move.
    for (const auto &[rel, content] : OldPgSqlTree()) {
        paths.push_back(std::string(kPgSqlDir) + "/" + rel);
        paths.push_back(std::string(kMovedPgSqlDir) + "/" + rel);
    }
    for (const std::string &db : DumpedDatabases()) {
        paths.push_back(std::string(kDumpDir) + "/" + db + ".sql");
    }
    return paths;
}

}  // namespace novatortest
