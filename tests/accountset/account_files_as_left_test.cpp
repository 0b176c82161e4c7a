// Account files as people leave them: a user name or a group name on two
// lines, exactly or in two spellings (every change either writes every other
// line back once, as it stood, or is refused with every file unchanged), and
// a group file with CR LF line ends.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accountset/user_set_test_util.h"
#include "orva/group_lookup.h"

using orvatest::ReadFile;
using orvatest::WriteFile;
using namespace usersettest;

namespace {

// The order matters: the checks below take index 0 as passwd, 1 as shadow and 2 as group. The
// other files are compared only when a change is refused, and then all of them must be unchanged.
const char *const kFiles[] = {"/etc/passwd",
                              "/etc/shadow",
                              "/etc/group",
                              "/etc/group_desc",
                              "/etc/orvauser.conf",
                              "/usr/orva/etc/private/smbpasswd",
                              "/etc/orvaappprivilege.conf"};

// One starting state for the account files, together with the names that the changes work on.
// Empty strings add no lines.
struct Layout {
    const char *szWhat;
    std::string passwd;  // lines added to the standard files
    std::string shadow;
    std::string group;
    const char *szUser;  // the user whose password changes and who is renamed
    const char *szRenamed;
    const char *szGroup;  // the group whose members change
};

// RefusedChangesAreNotSeenByLookups picks rows 2 and 3 by index, so a new row belongs at the end.
// A row without added passwd and group lines counts as plain, and there every change has to
// succeed.
const Layout kLayouts[] = {
    {"plain files", "", "", "", "alice", "alicia", "staff"},
    {"one user name twice",
     "dup:x:1044:100:first:/var/services/homes/dup:/bin/sh\n"
     "dup:x:1045:100:second:/var/services/homes/dup:/bin/sh\n",
     "dup:$1$ab$VEwdplAC9NNThAwnPLTXa0:19000:0:99999:7:::\ndup:$1$cd$Ab1cozRJEue.U/HE1kcVm.:19001:0:99999:7:::\n", "",
     "dup", "dupx", "staff"},
    {"two user names differing in case",
     "dave:x:1029:100:lower:/var/services/homes/dave:/bin/sh\n"
     "DAVE:x:1046:100:upper:/var/services/homes/DAVE:/bin/sh\n",
     "dave:$1$ab$VEwdplAC9NNThAwnPLTXa0:19000:0:99999:7:::\nDAVE:$1$cd$Ab1cozRJEue.U/HE1kcVm.:19001:0:99999:7:::\n",
     "crew:x:65550:dave,bob\n", "dave", "davy", "staff"},
    {"one group name twice", "", "", "dupg:x:65539:alice\ndupg:x:65541:admin\n", "alice", "alicia", "dupg"},
    {"two group names differing in case", "", "", "Crew:x:65542:alice\ncrew:x:65543:admin\n", "alice", "alicia",
     "crew"},
};

void LayOut(const Layout &layout)
{
    // The group lines go in through the set-up call. The passwd and shadow lines are appended to
    // what that call has written, so it has to run first.
    SetUpUserSet(Users(), std::string(kGroup) + layout.group);
    WriteFile("/etc/passwd", ReadFile("/etc/passwd") + layout.passwd, 0644);
    WriteFile("/etc/shadow", ReadFile("/etc/shadow") + layout.shadow, 0600);
}

std::vector<std::string> Snapshot()
{
    std::vector<std::string> files;
    for (const char *szPath : kFiles) {
        files.push_back(ReadFile(szPath));
    }
    return files;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Whether the member list of a group line names the user (any case).
bool ListsMember(const std::string &line, const std::string &user)
{
    // Finds the third colon, behind which the members start. In "staff:x:65536:alice,Bob" the
    // colons are at 5, 7 and 13, so the list begins at 14. The loop stops at npos, because npos +
    // 1 would wrap to 0 and start the search over.
    size_t at = 0;
    for (int i = 0; i < 3 && at != std::string::npos; i++) {
        at = line.find(':', at == 0 ? 0 : at + 1);
    }
    // A line with fewer than three colons, such as the "#$_@GID__INDEX@_$65537$" line, has no
    // member list.
    if (at == std::string::npos) {
        return false;
    }
    std::istringstream members(line.substr(at + 1));
    for (std::string member; std::getline(members, member, ',');) {
        if (strcasecmp(member.c_str(), user.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// Every line of passwd, shadow and group but those the change may rewrite
// stands once as it stood, and no line stands twice.
void ExpectKeptOnce(const std::vector<std::string> &before, const std::vector<std::string> &after,
                    const std::vector<std::string> &own)
{
    // Only passwd, shadow and group are compared line by line. Lines are matched whole, so the two
    // "dup" lines with uid 1044 and 1045 count as different lines and both have to survive.
    for (int i = 0; i < 3; i++) {
        const std::vector<std::string> now = Lines(after[i]);
        auto count = [&](const std::string &line) { return std::count(now.begin(), now.end(), line); };
        for (const std::string &line : Lines(before[i])) {
            // A line in own may be gone, changed or still there, so its old text is not required.
            if (std::find(own.begin(), own.end(), line) == own.end()) {
                EXPECT_EQ(count(line), 1) << kFiles[i] << ": " << line << "\n" << after[i];
            }
        }
        // The second pass also covers lines that are new or rewritten: a change that wrote its own
        // line twice would pass the first loop but fails here.
        for (const std::string &line : now) {
            EXPECT_EQ(count(line), 1) << kFiles[i] << ": " << line << "\n" << after[i];
        }
    }
}

// Returns the members as the lookup gives them. An unknown group gives an empty list, the same as
// a group without members.
std::vector<std::string> StoredMembers(const char *szGroup)
{
    std::vector<std::string> members;
    ORVAGROUP *pGroup = nullptr;
    if (ORVAGroupGet(szGroup, &pGroup) == 0) {
        for (char **pp = pGroup->rgszMembers; *pp != nullptr; pp++) {
            members.emplace_back(*pp);
        }
    }
    ORVAGroupFree(pGroup);
    return members;
}

// Replaces the whole member list of a group and keeps its stored gid. It returns -2 when the group
// cannot be found, so that the main test, which accepts only 0 or -1, does not take a failed
// lookup for a refused change.
int SetMembers(const char *szGroup, const std::vector<std::string> &members)
{
    ORVAGROUP *pStored = nullptr;
    if (ORVAGroupGet(szGroup, &pStored) != 0) {
        return -2;
    }
    std::vector<char *> rg;
    for (const std::string &m : members) {
        // The array only borrows the characters of members, so that vector has to stay alive and
        // unchanged until the group has been built.
        rg.push_back(const_cast<char *>(m.c_str()));
    }
    rg.push_back(nullptr);
    ORVAGROUP *pGroup = nullptr;
    int ret = ORVAGroupAlloc2(&pGroup, szGroup, pStored->gid, rg.data());
    ORVAGroupFree(pStored);
    if (ret == 0) {
        ret = ORVAGroupSet(szGroup, pGroup);
    }
    ORVAGroupFree(pGroup);
    return ret;
}

// Returns the first line with this start, matched in exact case, or an empty string if there is
// none. Callers end the start with a colon so that "band:" cannot match a longer group name.
std::string LineStarting(const std::string &text, const std::string &start)
{
    for (const std::string &line : Lines(text)) {
        if (line.compare(0, start.size(), start) == 0) {
            return line;
        }
    }
    return "";
}

// The lines of the user as the lookups give him: his passwd line and his
// shadow line.
std::vector<std::string> UserLines(const char *szUser, const std::vector<std::string> &before)
{
    ORVAUSER *pUser = StoredUser(szUser);
    if (pUser == nullptr) {
        ADD_FAILURE() << szUser << " not found";
        return {};
    }
    // The stored spelling is used because the lookup may find a name written in another case than
    // szUser.
    const std::string name = pUser->szName;
    // A name alone would always pick the first of two lines. The uid selects the passwd line and
    // the password hash the shadow line: if the lookup gives "dup" with uid 1045, the start
    // "dup:x:1045:" finds the second line.
    std::vector<std::string> own = {LineStarting(before[0], name + ":x:" + std::to_string(pUser->uid) + ":"),
                                    LineStarting(before[1], name + ":" + pUser->szPassword + ":")};
    ORVAUserFree(pUser);
    return own;
}

size_t Count(const std::string &text, const std::string &line)
{
    const std::vector<std::string> lines = Lines(text);
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// One change: run gives its result, own the lines (of the files before) it
// may rewrite, shows checks on the files after a success that it took.
using Files = std::vector<std::string>;
// The members are used in a fixed order: own looks the names up while the files are still as laid
// out, run makes the change, and shows is called only if run returned 0. It gets the lines that
// own found, with the same positions.
struct Change {
    const char *szWhat;
    std::function<int(const Layout &)> run;
    std::function<std::vector<std::string>(const Layout &, const Files &)> own;
    std::function<void(const Layout &, const std::vector<std::string> &, const Files &)> shows;
};

// The member the member change adds and removes: one of the users that the
// stored group does not list.
std::string Newcomer(const char *szGroup)
{
    const std::vector<std::string> members = StoredMembers(szGroup);
    // Takes the first of the three that is not listed: members alice and bob give "admin". If all
    // three were listed the result would be empty.
    for (const char *szUser : {"admin", "alice", "bob"}) {
        if (std::find(members.begin(), members.end(), szUser) == members.end()) {
            return szUser;
        }
    }
    return "";
}

const Change kChanges[] = {
    {"user added",
     [](const Layout &) {
         // A null first entry stands for a user that does not exist yet; the changes below pass
         // the current name there.
         return Set({{nullptr, NewUser("newbie")}}).ret;
     },
     [](const Layout &, const Files &) { return std::vector<std::string>{}; },
     [](const Layout &, const std::vector<std::string> &, const Files &after) {
         EXPECT_NE(LineStarting(after[0], "newbie:x:"), "");
     }},
    {"password changed",
     [](const Layout &l) {
         return Set({{l.szUser, NewUser(l.szUser, 0xFFFFFFFFu, "N3w")}}).ret;
     },
     [](const Layout &l, const Files &before) { return UserLines(l.szUser, before); },
     [](const Layout &, const std::vector<std::string> &own, const Files &after) {
         // Only the shadow line has to be gone. The passwd line does not hold the password, so it
         // may well stand as before.
         EXPECT_EQ(Count(after[1], own[1]), 0u) << after[1];
     }},
    {"user renamed",
     [](const Layout &l) {
         ORVAUSER *pStored = StoredUser(l.szUser);
         if (pStored == nullptr) {
             return -2;
         }
         // The new user takes over the stored password, so that the rename changes nothing else in
         // the shadow line on purpose. It is read before the stored user is freed.
         ORVAUSER *pRenamed = NewUser(l.szRenamed, 0xFFFFFFFFu, pStored->szPassword);
         ORVAUserFree(pStored);
         return Set({{l.szUser, pRenamed}}).ret;
     },
     [](const Layout &l, const Files &before) {
         std::vector<std::string> own = UserLines(l.szUser, before);
         // A rename also touches each group line that lists the old name, in any case. These lines
         // are added behind the passwd and shadow lines, so own[0] and own[1] keep their meaning
         // for the check below.
         for (const std::string &line : Lines(before[2])) {
             if (ListsMember(line, l.szUser)) {
                 own.push_back(line);
             }
         }
         return own;
     },
     [](const Layout &l, const std::vector<std::string> &own, const Files &after) {
         EXPECT_NE(LineStarting(after[0], std::string(l.szRenamed) + ":x:"), "");
         // The sum is 0 only if both old lines are gone, the one in passwd and the one in shadow.
         EXPECT_EQ(Count(after[0], own[0]) + Count(after[1], own[1]), 0u);
         for (const std::string &line : Lines(after[2])) {
             EXPECT_FALSE(ListsMember(line, l.szUser)) << line;
         }
     }},
    {"group added",
     [](const Layout &) {
         ORVAGROUP *pGroup = nullptr;
         char szBob[] = "bob";
         char *rgMembers[] = {szBob, nullptr};
         EXPECT_EQ(ORVAGroupAlloc2(&pGroup, "band", 70001, rgMembers), 0);
         const int ret = ORVAGroupSet(nullptr, pGroup);
         ORVAGroupFree(pGroup);
         return ret;
     },
     [](const Layout &, const Files &) { return std::vector<std::string>{}; },
     [](const Layout &, const std::vector<std::string> &, const Files &after) {
         EXPECT_EQ(LineStarting(after[2], "band:"), "band:x:70001:bob");
     }},
    {"member added and removed",
     [](const Layout &l) {
         const std::string newcomer = Newcomer(l.szGroup);
         std::vector<std::string> members = StoredMembers(l.szGroup);
         members.push_back(newcomer);
         const int ret = SetMembers(l.szGroup, members);
         // If adding is refused, removing is not tried: the test then compares the files with
         // their state before the change, and a second write would blur that.
         if (ret != 0) {
             return ret;
         }
         EXPECT_TRUE(ListsMember(LineStarting(ReadFile("/etc/group"), std::string(l.szGroup) + ":"), newcomer));
         // The newcomer was pushed last, so this restores the list as it was read.
         members.pop_back();
         return SetMembers(l.szGroup, members);
     },
     [](const Layout &l, const Files &before) {
         ORVAGROUP *pGroup = nullptr;
         std::vector<std::string> own;
         if (ORVAGroupGet(l.szGroup, &pGroup) == 0) {
             // The gid tells two lines of one group name apart: "dupg" with gid 65539 selects
             // "dupg:x:65539:" and leaves the line with 65541 among those that must be kept.
             own.push_back(
                 LineStarting(before[2], std::string(pGroup->szName) + ":x:" + std::to_string(pGroup->gid) + ":"));
         }
         ORVAGroupFree(pGroup);
         return own;
     },
     [](const Layout &, const std::vector<std::string> &own, const Files &after) {
         ASSERT_EQ(own.size(), 1u);
         // own allows this line to change, but adding a member and removing it again has to bring
         // back exactly the old text.
         EXPECT_EQ(Count(after[2], own[0]), 1u) << after[2];
     }},
};

}  // namespace

TEST(NamesOnTwoLines, EveryOtherLineStandsOnceOrNothingIsWritten)
{
    for (const Layout &layout : kLayouts) {
        for (const Change &change : kChanges) {
            SCOPED_TRACE(std::string(layout.szWhat) + ", " + change.szWhat);
            LayOut(layout);
            const std::vector<std::string> before = Snapshot();
            // Has to come before the run, since it asks the lookups for the old names, and a
            // rename would have removed them.
            const std::vector<std::string> own = change.own(layout, before);
            OLIBCErrSet(0);
            const int ret = change.run(layout);
            const std::vector<std::string> after = Snapshot();
            // Only the plain layout must accept every change. The layouts with doubled names may
            // refuse one, as long as nothing was written.
            if (layout.passwd.empty() && layout.group.empty()) {
                EXPECT_EQ(ret, 0) << std::hex << OLIBCErrGet();
            }
            if (ret != 0) {
                EXPECT_EQ(ret, -1);
                for (size_t i = 0; i < after.size(); i++) {
                    EXPECT_EQ(after[i], before[i]) << kFiles[i];
                }
                continue;
            }
            ExpectKeptOnce(before, after, own);
            change.shows(layout, own, after);
        }
    }
}

// A refused change leaves no trace in the lookups either: the databases are
// read again from the files they mirror.
TEST(NamesOnTwoLines, RefusedChangesAreNotSeenByLookups)
{
    // The layout with dave and DAVE. The new user has neither name, and adding him is refused all
    // the same.
    LayOut(kLayouts[2]);
    EXPECT_EQ(Set({{nullptr, NewUser("newbie")}}).ret, -1);
    ORVAUSER *pUser = nullptr;
    EXPECT_NE(ORVAUserGet("newbie", &pUser), 0);
    ORVAUserFree(pUser);

    // The layout with two "dupg" lines, where adding an unrelated group is refused with 0x4000.
    LayOut(kLayouts[3]);
    ORVAGROUP *pGroup = nullptr;
    char *rgNone[] = {nullptr};
    ASSERT_EQ(ORVAGroupAlloc2(&pGroup, "band", 70001, rgNone), 0);
    EXPECT_EQ(ORVAGroupSet(nullptr, pGroup), -1);
    EXPECT_EQ(OLIBCErrGet(), 0x4000u);
    ORVAGroupFree(pGroup);
    // Cleared because the old group is already freed: if the lookup fails without setting the
    // pointer, the free below must not see it again.
    pGroup = nullptr;
    EXPECT_NE(ORVAGroupGet("band", &pGroup), 0);
    ORVAGroupFree(pGroup);
}

// Lines ended CR LF: the CR is the line end, no part of the last member. A
// group added and a member added: every member of every group stays one, as
// the lookups and the C library's reader both tell.
TEST(CrLfGroupFile, ChangesKeepEveryMember)
{
    SetUpUserSet(Users(),
                 "#$_@GID__INDEX@_$65537$\r\nroot:x:0:\r\nusers:x:100:admin,alice,Bob\r\n"
                 "administrators:x:101:admin,alice\r\nstaff:x:65536:alice,Bob\r\n");
    // If the CR were taken as part of the name, the last member would read "Bob\r" and not match
    // bob. The lookup also gives the name in its stored case.
    EXPECT_EQ(StoredMembers("staff"), (std::vector<std::string>{"alice", "bob"}));

    ORVAGROUP *pGroup = nullptr;
    char szBob[] = "bob";
    char *rgBob[] = {szBob, nullptr};
    ASSERT_EQ(ORVAGroupAlloc2(&pGroup, "band", 70001, rgBob), 0);
    ASSERT_EQ(ORVAGroupSet(nullptr, pGroup), 0) << std::hex << OLIBCErrGet();
    ORVAGroupFree(pGroup);
    // Adding one group writes the whole file anew: every line now ends in LF alone and "Bob" has
    // become "bob". The first line keeps 65537 although the new gid is 70001.
    EXPECT_EQ(ReadFile("/etc/group"),
              "#$_@GID__INDEX@_$65537$\nroot:x:0:\nusers:x:100:admin,alice,bob\n"
              "administrators:x:101:admin,alice\nstaff:x:65536:alice,bob\nband:x:70001:bob\n");

    // The list given is the complete new membership, so the two present members have to be
    // repeated.
    ASSERT_EQ(SetMembers("administrators", {"admin", "alice", "bob"}), 0) << std::hex << OLIBCErrGet();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"users", "users:x:100:admin,alice,bob"},
        {"administrators", "administrators:x:101:admin,alice,bob"},
        {"staff", "staff:x:65536:alice,bob"},
        {"band", "band:x:70001:bob"},
    };
    for (const auto &[name, line] : expected) {
        EXPECT_EQ(LineStarting(ReadFile("/etc/group"), name + ":"), line);
        if (name != "users") {  // every local user, whatever the line lists
            std::vector<std::string> members;
            // The members stand behind the last colon: "band:x:70001:bob" leaves "bob".
            std::istringstream in(line.substr(line.rfind(':') + 1));
            for (std::string m; std::getline(in, m, ',');) {
                members.push_back(m);
            }
            EXPECT_EQ(StoredMembers(name.c_str()), members) << name;
        }
    }
    // The skip ends the test at this point, so it comes last; the checks above have already run on
    // systems without getent.
    if (access("/usr/bin/getent", X_OK) != 0) {
        GTEST_SKIP() << "getent (libc-bin) is not installed";
    }
    for (const auto &[name, line] : expected) {
        std::string out;
        EXPECT_EQ(orvatest::RunProgram({"/usr/bin/getent", "-s", "files", "group", name}, &out), 0);
        // getent prints a group in the format of the group file with a line end, so its output can
        // be compared with the expected line directly.
        EXPECT_EQ(out, line + "\n");
    }
}
