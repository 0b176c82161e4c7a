#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orva/ownfile.h"
#include "sandbox/after_call_harness.h"
#include "sandbox/harness.h"

using namespace orvatest;

namespace {

struct Seen {
    std::vector<std::string> events;  // "pre d", "post d", "entry name", "fail name err"
    std::function<void(const OLIBWALKENTRY *)> onPre;
    bool fParentsRight = true;  // every POST's fdDir is the folder holding it
};

int Visit(void *pCtx, OLIBWALKENTRY *pEnt)
{
    Seen *pSeen = static_cast<Seen *>(pCtx);
    switch (pEnt->kind) {
    case OLIB_WALK_ENTRY:
        pSeen->events.push_back(std::string("entry ") + pEnt->szName);
        return OLIB_WALK_ON;
    case OLIB_WALK_PRE:
        pSeen->events.push_back("pre " + std::to_string(pEnt->depth));
        if (pSeen->onPre) {
            pSeen->onPre(pEnt);
        }
        return OLIB_WALK_ON;
    case OLIB_WALK_POST:
        pSeen->events.push_back("post " + std::to_string(pEnt->depth));
        if (pEnt->depth > 0) {
            struct stat st;
            pSeen->fParentsRight = pSeen->fParentsRight && fstatat(pEnt->fdDir, pEnt->szName, &st, 0) == 0 &&
                                   st.st_ino == pEnt->pst->st_ino && st.st_dev == pEnt->pst->st_dev;
        }
        return OLIB_WALK_ON;
    default:
        pSeen->events.push_back(std::string("fail ") + pEnt->szName + " " + std::to_string(pEnt->err));
        return OLIB_WALK_ON;
    }
}

std::string Chain(int depth)
{
    std::string rel;
    for (int i = 0; i < depth; i++) {
        rel += "/d";
    }
    return rel;
}

}  // namespace

// Deeper than the open-file limit: every folder entered and left in order,
// each POST given the folder that holds it, nothing left open.
TEST(FileWalkTree, DeeperThanTheOpenFileLimit)
{
    WriteFile("/tmp/w" + Chain(150) + "/f", "x");
    const int fd = open("/tmp/w", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    struct rlimit old, low;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    low = old;
    low.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const int before = dup(0);
    close(before);
    Seen seen;
    const int rc = OLIBCFileWalkTree(fd, Visit, &seen);
    const int probe = dup(0);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    close(fd);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(probe, before) << "descriptors left open";
    close(probe);
    ASSERT_EQ(seen.events.size(), 150u * 3 + 2 + 1);
    EXPECT_EQ(seen.events[0], "pre 0");
    EXPECT_EQ(seen.events[2 * 150 + 1], "entry f");
    EXPECT_EQ(seen.events.back(), "post 0");
    EXPECT_TRUE(seen.fParentsRight);
}

// A folder moved out of the tree while the walk is below it and its parent
// is out of the window: the way back is not its new place; the walk ends
// there (ESTALE) and visits nothing of the place it was moved to.
TEST(FileWalkTree, AFolderMovedOutIsNotFollowed)
{
    WriteFile("/tmp/w" + Chain(30) + "/f", "x");
    WriteFile("/tmp/w/later", "x");
    WriteFile("/tmp/elsewhere/outside", "x");
    const int fd = open("/tmp/w", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    Seen seen;
    seen.onPre = [](const OLIBWALKENTRY *pEnt) {
        if (pEnt->depth == 29) {
            ASSERT_EQ(rename(("/tmp/w" + Chain(2)).c_str(), "/tmp/elsewhere/moved"), 0);
        }
    };
    errno = 0;
    EXPECT_EQ(OLIBCFileWalkTree(fd, Visit, &seen), -1);
    EXPECT_EQ(errno, ESTALE);
    close(fd);
    for (const std::string &event : seen.events) {
        EXPECT_NE(event, "entry outside");
    }
    EXPECT_EQ(seen.events.back(), "fail d " + std::to_string(ESTALE));
}

namespace {

// "/tmp/t/a/b/c/d/e/f": six folders in a chain, each holding a file.
const char *const kChain[] = {"a", "b", "c", "d", "e", "f"};

void ChainTree(const std::string &top)
{
    std::string dir = top;
    for (const char *szName : kChain) {
        dir += std::string("/") + szName;
        WriteFile(dir + "/" + szName + ".dat", szName);
    }
}

}  // namespace

// The owner moves his folders ahead of the walk: at each open of a folder,
// the folder it came from is moved into it. Each folder (device, inode) is
// entered once: one met again fails its entry (ESTALE) and the walk goes
// on, so what it enters, how deep it goes and the names it holds are
// bounded by the tree as it stood, and it ends at once.
TEST(FileWalkTree, FoldersMovedAheadAreEnteredOnce)
{
    ChainTree("/tmp/t");
    const int fd = open("/tmp/t", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    Seen seen;
    std::set<std::pair<dev_t, ino_t>> entered;
    int pres = 0, deepest = 0;
    seen.onPre = [&](const OLIBWALKENTRY *pEnt) {
        pres++;
        deepest = std::max(deepest, pEnt->depth);
        entered.insert({pEnt->pst->st_dev, pEnt->pst->st_ino});
    };
    AheadAfterCall("opendir", "/tmp/t/*", 1, "/tmp/t", 200);
    const auto start = std::chrono::steady_clock::now();
    errno = 0;
    const int rc = OLIBCFileWalkTree(fd, Visit, &seen);
    const int err = errno;
    const auto took = std::chrono::steady_clock::now() - start;
    close(fd);
    EXPECT_LT(took, std::chrono::seconds(10));
    // The visitor answers ON to each FAIL: counted against the walk.
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ESTALE);
    EXPECT_EQ(pres, static_cast<int>(entered.size())) << "a folder entered twice";
    EXPECT_LE(pres, 7);
    EXPECT_LE(deepest, 6);
    size_t listed = 0, metAgain = 0;
    for (const std::string &event : seen.events) {
        listed += event.rfind("entry ", 0) == 0;
        metAgain += event.size() > 5 && event.rfind("fail ", 0) == 0 &&
                    event.substr(event.rfind(' ') + 1) == std::to_string(ESTALE);
    }
    EXPECT_GE(metAgain, 1u) << "the owner's moves never met the walk";
    // Each folder listed once: its own entries (twelve in all) and the one
    // moved into it.
    EXPECT_LE(listed, 18u);
}

// A folder listed but not yet entered is swapped for a link to a folder
// outside the tree: the walk's open of it does not follow the link (a FAIL
// with ELOOP or ENOTDIR) and nothing out there is listed.
TEST(FileWalkTree, AListedFolderSwappedForALinkIsNotFollowed)
{
    WriteFile("/tmp/t/a/in-a", "a");
    WriteFile("/tmp/t/b/in-b", "b");
    WriteFile("/tmp/outside/secret", "s");
    ASSERT_EQ(symlink("/tmp/outside", "/tmp/lnk"), 0);
    const int fd = open("/tmp/t", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    Seen seen;
    SwapAfterCall("readdir", "/tmp/t/", 1, "/tmp/t/b", "/tmp/lnk");
    errno = 0;
    const int rc = OLIBCFileWalkTree(fd, Visit, &seen);
    const int err = errno;
    close(fd);
    ASSERT_TRUE(AfterCallActed());
    // The kernel refuses a link opened as a folder without following it
    // with either.
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(err == ELOOP || err == ENOTDIR) << err;
    EXPECT_NE(std::find(seen.events.begin(), seen.events.end(), "entry b"), seen.events.end());
    EXPECT_NE(std::find(seen.events.begin(), seen.events.end(), "fail b " + std::to_string(err)), seen.events.end());
    EXPECT_NE(std::find(seen.events.begin(), seen.events.end(), "entry in-a"), seen.events.end());
    for (const std::string &event : seen.events) {
        EXPECT_NE(event, "entry secret");
        EXPECT_NE(event, "entry in-b");
    }
}

// The top is a folder entered like the others: mounted again below itself,
// it is met again there (a FAIL with ESTALE), not walked a second time.
TEST(FileWalkTree, TheTopMountedBelowItselfIsNotEnteredAgain)
{
    WriteFile("/tmp/t/f", "x");
    MkdirP("/tmp/t/a/again", 0755);
    ASSERT_EQ(mount("/tmp/t", "/tmp/t/a/again", nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    const int fd = open("/tmp/t", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    Seen seen;
    errno = 0;
    const int rc = OLIBCFileWalkTree(fd, Visit, &seen);
    const int err = errno;
    close(fd);
    umount2("/tmp/t/a/again", MNT_DETACH);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ESTALE);
    EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), "entry f"), 1);
    EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), "fail again " + std::to_string(ESTALE)), 1);
    EXPECT_EQ(std::count_if(seen.events.begin(), seen.events.end(),
                            [](const std::string &event) { return event.rfind("pre ", 0) == 0; }),
              2);
}
