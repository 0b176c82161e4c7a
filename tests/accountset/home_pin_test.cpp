// A new home folder is handed to its user only when it is root's own, just
// made: others may write the homes share and swap the name right after root
// made it.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "accountset/user_set_test_util.h"
#include "sandbox/after_call_harness.h"

using namespace usersettest;

// Right after root made "carol", he exchanges it for a private folder of
// his own (0700, the mode root makes a home with): it is not handed to
// carol, nor opened up; it stays his, as it was.
TEST(HomePin, PrivateFolderOfHisPutWhereRootMadeTheHomeIsLeft)
{
    const std::string homes = "/var/services/homes";
    const std::string carol = homes + "/carol";
    const std::string his = homes + "/his";
    SetUpUserSet();
    AppendInfo("/etc/orvainfo.conf", "userHomeEnable=\"yes\"\n");
    ASSERT_EQ(orvatest::RunProgram({"/bin/rm", "-rf", homes}), 0);
    orvatest::MkdirP(homes);
    ASSERT_EQ(chmod(homes.c_str(), 0777), 0);
    orvatest::WriteFile(his + "/mine", "his own", 0600, 1000, 1000);
    ASSERT_EQ(chown(his.c_str(), 1000, 1000), 0);
    ASSERT_EQ(chmod(his.c_str(), 0700), 0);
    const std::string before = orvatest::TreePicture(his);
    orvatest::SwapAfterCall("mkdir", carol, 1, carol, his);
    ASSERT_EQ(Set({{nullptr, NewUser("carol")}}).ret, 0);
    EXPECT_TRUE(orvatest::AfterCallActed());
    // His folder now stands at carol's name.
    struct stat st;
    ASSERT_EQ(lstat(carol.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1000u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(orvatest::TreePicture(carol), before);
}
