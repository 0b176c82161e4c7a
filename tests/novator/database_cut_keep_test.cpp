// A database move cut short after the old folder went aside and before the
// link changed, then a service making a new folder at the old name: the
// next run brings the database back and moves it, never removing it.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "../../novator/lib/database/database_internal.h"
#include "database_fixture.h"
#include "novator/steps.h"
#include "novator/updt.h"
#include "sandbox/harness.h"

using namespace orvatest;
using namespace novatortest;

TEST(StepDatabaseMove, ACutMoveKeepsTheDatabaseAsideOverAFolderMadeSince)
{
    const char kAside[] = "/var/database/pgsql.moved";
    for (const bool fEmpty : {true, false}) {
        SCOPED_TRACE(fEmpty ? "an empty folder made" : "a folder made with a file");
        DetachVolume("/volume1");
        LayOldDatabase();
        // Cut right after the old folder went aside: the link still names
        // the old place, and a service made a new folder there.
        ASSERT_EQ(rename(kPgSqlDir, kAside), 0);
        MkdirP(kPgSqlDir, 0700);
        if (!fEmpty) {
            WriteFile(std::string(kPgSqlDir) + "/PG_VERSION", "new\n", 0600);
        }
        EXPECT_EQ(UpdateMovePgSQL(), 0);
        EXPECT_TRUE(HoldsOldPgSqlTree(kMovedPgSqlDir));
        EXPECT_FALSE(FileExists(kAside));
        if (!fEmpty) {
            std::string made;
            RunProgram({"/bin/sh", "-c", "cat /var/database/pgsql.made.*/PG_VERSION"}, &made);
            EXPECT_EQ(made, "new\n") << "the folder made since is kept";
        }
    }
}
