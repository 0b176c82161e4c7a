#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orva/ownfile.h"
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
