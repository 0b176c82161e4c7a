// What Berkeley DB 5.3's 1.85 layer answers for files that are not what the
// caller expects. The wrappers' open rests on these answers.
#include <db_185.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <string>

#include "sandbox/harness.h"

using namespace orvatest;

namespace {

DB *Open(const std::string &path, int flags, bool fDup)
{
    BTREEINFO info;
    memset(&info, 0, sizeof(info));
    info.flags = R_DUP;
    errno = 0;
    return dbopen(path.c_str(), flags, 0644, DB_BTREE, fDup ? &info : nullptr);
}

int CountRecords(DB *db)
{
    DBT key, value;
    int n = 0;
    for (unsigned flag = R_FIRST; db->seq(db, &key, &value, flag) == 0; flag = R_NEXT) {
        n++;
    }
    return n;
}

void PutTwice(DB *db)
{
    DBT key = {const_cast<char *>("K"), 2};
    DBT value = {const_cast<char *>("v"), 1};
    ASSERT_EQ(db->put(db, &key, &value, 0), 0);
    ASSERT_EQ(db->put(db, &key, &value, 0), 0);
}

}  // namespace

TEST(DbOpen185, TextAndEmptyFilesAreEinval)
{
    WriteFile("/tmp/text.db", "user:x:1000:100::/home/user:/bin/sh\n");
    WriteFile("/tmp/empty.db", "");
    for (const char *szPath : {"/tmp/text.db", "/tmp/empty.db"}) {
        for (bool fDup : {false, true}) {
            EXPECT_EQ(Open(szPath, O_RDWR, fDup), nullptr) << szPath;
            EXPECT_EQ(errno, EINVAL) << szPath;
        }
    }
    // With O_CREAT an empty file becomes a database in place.
    DB *db = Open("/tmp/empty.db", O_RDWR | O_CREAT, false);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->close(db), 0);
    // A missing file without O_CREAT, and a directory.
    EXPECT_EQ(Open("/tmp/missing.db", O_RDWR, false), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Open("/tmp", O_RDWR, false), nullptr);
    EXPECT_EQ(errno, EISDIR);
}

// The trap: asking for duplicates on a file made without them is EINVAL,
// the answer a file that is not a database gets too.
TEST(DbOpen185, OtherDuplicatesSetting)
{
    DB *db = Open("/tmp/nodup.db", O_RDWR | O_CREAT, false);
    ASSERT_NE(db, nullptr);
    PutTwice(db);
    ASSERT_EQ(db->close(db), 0);
    EXPECT_EQ(Open("/tmp/nodup.db", O_RDWR, true), nullptr);
    EXPECT_EQ(errno, EINVAL);
    db = Open("/tmp/nodup.db", O_RDONLY, false);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(CountRecords(db), 1);
    db->close(db);

    // The other way round the file's own setting wins: duplicates stay on.
    db = Open("/tmp/dup.db", O_RDWR | O_CREAT, true);
    ASSERT_NE(db, nullptr);
    PutTwice(db);
    ASSERT_EQ(db->close(db), 0);
    db = Open("/tmp/dup.db", O_RDWR, false);
    ASSERT_NE(db, nullptr);
    PutTwice(db);
    EXPECT_EQ(CountRecords(db), 4);
    db->close(db);
}
