// A move gives up nothing the account saved: whatever lands on the source
// after its copy, or on the destination name before the rename, and the
// attribute data of what is renamed, stand whole at the destination or in
// the source, whatever the call answers; an entry kept is told. The same
// trees untouched (a 255-byte name among them) move whole.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "copy_test_util.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace copytest;

namespace {

const std::string kLong(255, 'n');  // the longest name a folder takes
// One beside a file with attribute data, met before it (so while the
// source's "@eaDir" is there): made first, and first in any order of names.
const std::string kLongBeside(255, 'A');
const std::string kThumb = "/@eaDir/a.txt/ORVA_THUMB_S.jpg";

// Every regular file below root: its path below root -> its content.
void Files(const std::string &root, const std::string &rel, std::map<std::string, std::string> *pOut)
{
    for (const std::string &line : [&] {
             std::string out;
             EXPECT_EQ(0, RunProgram({"/usr/bin/find", root + rel, "-type", "f", "-printf", "%P\\n"}, &out));
             std::vector<std::string> v;
             for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
                 v.push_back(out.substr(at, nl - at));
             }
             return v;
         }()) {
        (*pOut)[line] = ReadFile(root + rel + "/" + line);
    }
}
std::map<std::string, std::string> Files(const std::string &root)
{
    std::map<std::string, std::string> m;
    if (FileExists(root)) {
        Files(root, "", &m);
    }
    return m;
}

// The account's tree: a file with attribute data of its own, files of
// 255-byte names without any (beside it, and in a folder without any), a
// bigger one.
void LayTree()
{
    WriteFile("/volume1/t/" + kLongBeside, "long beside", 0644, 1000, 1000);
    WriteFile("/volume1/t/a.txt", "alpha", 0644, 1000, 1000);
    WriteFile("/volume1/t" + kThumb, "alpha's thumb");
    WriteFile("/volume1/t/s/b.bin", Bytes(70000, 2), 0644, 1000, 1000);
    WriteFile("/volume1/t/s/" + kLong, "long", 0644, 1000, 1000);
    WriteFile("/volume1/t/d/x", "in d", 0644, 1000, 1000);  // a folder with attribute data of its own
    WriteFile("/volume1/t/@eaDir/d/ORVA_THUMB_S.jpg", "d's thumb");
}

struct Row {
    const char *szName;
    bool fFile;        // ORVACopyFile of a.txt, else ORVACopyDirectory of the tree
    bool fOneVolume;   // into "/volume1/u", holding a folder "s" already; else "/volume2/u"
    void (*pfnArrange)();
    // Where each version stands afterwards (path -> content); the content
    // of a.txt's thumbnail is "with a.txt": beside it, wherever it is.
    std::vector<std::pair<std::string, std::string>> where;
    bool fTold;  // a.txt is told as kept
    int rc = 0;
};

void Untouched() {}

// Item: another version saved over the source's name (written aside,
// renamed over it) once its copy is read and closed.
void SavedOverSource()
{
    WriteFile("/volume1/.save", "saved", 0644, 1000, 1000);
    // The first close is of the entry the move held for its rename, which
    // another volume refused; the second ends the copy's read.
    RenameAfterCall("close", "/volume1/t/a.txt", 2, "/volume1/.save", "/volume1/t/a.txt");
}

// A file saved at the destination name right before the rename.
void SavedAtDestination()
{
    WriteFile("/volume1/.save", "saved", 0644, 1000, 1000);
    RenameAfterCall("rename", "/volume1/t/a.txt", 1, "/volume1/.save", "/volume1/u/a.txt");
}

// A destination "@eaDir" that is the account's: no attribute data goes there.
void TheirEaDir()
{
    MkdirP("/volume1/u/@eaDir");
    ASSERT_EQ(0, chown("/volume1/u/@eaDir", 1000, 1000));
}

// The source's removal failing.
void UnlinkFails()
{
    FaultAdd(FK_OP_UNLINK, "/volume1/*a.txt", 1, EIO);
}

}  // namespace

TEST(CopyMoveSave, EveryVersionStandsWhole)
{
    TwoVolumes();
    InstallFakeProgram("/usr/orva/bin/orvaacltool");  // the attribute folders' rights, as on the appliance
    const std::string bin = Bytes(70000, 2);
    const Row rows[] = {
        {"tree untouched, one volume", false, true, Untouched,
         {{"/volume1/u/a.txt", "alpha"}, {"/volume1/u/s/" + kLong, "long"}, {"/volume1/u/" + kLongBeside, "long beside"},
          {"/volume1/u/s/b.bin", bin}},
         false},
        {"tree untouched, across volumes", false, false, Untouched,
         {{"/volume2/u/a.txt", "alpha"}, {"/volume2/u/s/" + kLong, "long"}, {"/volume2/u/" + kLongBeside, "long beside"},
          {"/volume2/u/s/b.bin", bin}},
         false},
        {"file untouched, across volumes", true, false, Untouched, {{"/volume2/u/a.txt", "alpha"}}, false},
        {"tree, saved over the source after its copy", false, false, SavedOverSource,
         {{"/volume1/t/a.txt", "saved"}, {"/volume2/u/a.txt", "alpha"}, {"/volume2/u/s/" + kLong, "long"}}, true},
        {"file, saved over the source after its copy", true, false, SavedOverSource,
         {{"/volume1/t/a.txt", "saved"}, {"/volume2/u/a.txt", "alpha"}}, true},
        {"tree, the source's removal failing", false, false, UnlinkFails,
         {{"/volume1/t/a.txt", "alpha"}, {"/volume2/u/a.txt", "alpha"}}, true},
        {"tree, saved at the destination before the rename", false, true, SavedAtDestination,
         {{"/volume1/u/a.txt", "saved"}, {"/volume1/t/a.txt", "alpha"}, {"/volume1/u/s/" + kLong, "long"}}, false},
        {"file, saved at the destination before the rename", true, true, SavedAtDestination,
         {{"/volume1/u/a.txt", "saved"}, {"/volume1/t/a.txt", "alpha"}}, false},
        {"tree, the destination's attribute folder the account's", false, true, TheirEaDir,
         {{"/volume1/t/a.txt", "alpha"}, {"/volume1/u/s/b.bin", bin}, {"/volume1/u/s/" + kLong, "long"},
          {"/volume1/u/" + kLongBeside, "long beside"}},
         true},
        {"file, the destination's attribute folder the account's", true, true, TheirEaDir,
         {{"/volume1/t/a.txt", "alpha"}}, true, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.szName);
        LayTree();
        const std::string dst = row.fOneVolume ? "/volume1/u" : "/volume2/u";
        if (row.fOneVolume) {
            WriteFile(dst + "/s/theirs", "theirs", 0644, 1000, 1000);  // entries move one by one
        }
        MkdirP(dst);
        row.pfnArrange();
        Calls() = Seen();
        ORVACOPYOPT opt = RecordingOpts();
        opt.fMove = 1;
        const int rc = row.fFile ? ORVACopyFile("/volume1/t/a.txt", (dst + "/a.txt").c_str(), &opt)
                                 : ORVACopyDirectory("/volume1/t", dst.c_str(), &opt);
        FaultClearAll();
        EXPECT_EQ(row.rc, rc);
        EXPECT_TRUE(AfterCallActed());
        for (const auto &[path, content] : row.where) {
            EXPECT_EQ(content, ReadFile(path)) << path;
        }
        // a.txt's attribute data stands beside an "alpha" it belongs to.
        bool fBeside = false;
        for (const std::string &home : {std::string("/volume1/t"), dst}) {
            fBeside = fBeside || (Files(home)["a.txt"] == "alpha" && Files(home)[kThumb.substr(1)] == "alpha's thumb");
        }
        EXPECT_TRUE(fBeside);
        // The folder d's attribute data stands beside the folder.
        bool fFolderBeside = false;
        for (const std::string &home : {std::string("/volume1/t"), dst}) {
            struct stat st;
            fFolderBeside = fFolderBeside || (Files(home)["@eaDir/d/ORVA_THUMB_S.jpg"] == "d's thumb" &&
                                              lstat((home + "/d").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
        }
        EXPECT_TRUE(fFolderBeside || row.fFile);
        bool fTold = false;
        for (const auto &[path, err] : Calls().errors) {
            fTold = fTold || path == "/volume1/t/a.txt";
        }
        EXPECT_EQ(row.fTold, fTold);

        // Every version of every file: at the destination or in the source.
        std::map<std::string, int> versions;
        for (const std::string &root : {std::string("/volume1/t"), dst}) {
            for (const auto &[path, content] : Files(root)) {
                versions[content]++;
            }
        }
        for (const std::string &v : {std::string("alpha"), bin, std::string("long"), std::string("long beside"),
                                     std::string("alpha's thumb"), std::string("in d"), std::string("d's thumb")}) {
            EXPECT_GE(versions[v], 1) << v.substr(0, 20);
        }
        if (row.pfnArrange == Untouched) {
            auto left = Files("/volume1/t");
            if (row.fFile) {
                left.erase("s/b.bin");  // not moved by the call
                left.erase("s/" + kLong);
                left.erase(kLongBeside);
                left.erase("d/x");
                left.erase("@eaDir/d/ORVA_THUMB_S.jpg");
            }
            EXPECT_EQ(0u, left.size()) << "source left";
            EXPECT_TRUE(Calls().errors.empty());
        }
        ASSERT_EQ(0, RunProgram({"/bin/rm", "-rf", "/volume1/t", "/volume1/u", "/volume2/u", "/volume1/.save"}));
    }
}
