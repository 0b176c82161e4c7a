// An old build's database, media package and database programs, for the
// database steps, and the forms those steps leave.
#ifndef NOVATOR_TEST_DATABASE_FIXTURE_H
#define NOVATOR_TEST_DATABASE_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace novatortest {

inline constexpr const char *kPgSqlDir = "/var/database/pgsql";
inline constexpr const char *kPgSqlLink = "/var/services/pgsql";
inline constexpr const char *kDbVolume = "/volume1";
inline constexpr const char *kMovedPgSqlDir = "/volume1/@database/pgsql";
inline constexpr const char *kDumpDir = "/volume1/.@pgsql_upgrade";
inline constexpr const char *kPgServer = "/usr/orva/etc/rc.d/S20pgsql.sh";
inline constexpr const char *kPgDump = "/usr/orva/pgsql/bin/pg_dump";
inline constexpr const char *kSu = "/bin/su";
inline constexpr const char *kIndexer = "/usr/orva/bin/orvaindex";
inline constexpr const char *kSpaceTool = "/usr/orva/bin/spacetool";
inline constexpr const char *kGetKeyValue = "/bin/get_key_value";
inline constexpr const char *kErrMsgSys = "/var/packages/SqueezeCenter/target/MySQL/errmsg.sys";
inline constexpr const char *kErrMsgTxt = "/var/packages/SqueezeCenter/target/MySQL/errmsg.txt";
inline constexpr const char *kSysErrMsgSys = "/usr/orva/mysql/share/mysql/english/errmsg.sys";
inline constexpr const char *kSysErrMsgTxt = "/usr/orva/mysql/share/mysql/errmsg.txt";
// Every program of the fixture appends a line here, so that one journal
// shows their order: "pgsql <arg>", "pg_dump <database>", "su", "orvaindex".
inline constexpr const char *kDbJournal = "/tmp/db_journal";

// The databases dumped, in order.
const std::vector<std::string> &DumpedDatabases();

// The old build's database folder: relative path -> content ("" marks a
// folder). One file of 2 MiB and a few bytes.
const std::map<std::string, std::string> &OldPgSqlTree();
// The tree below a folder in that form (folders as ""), without following
// links; an absent folder gives an empty map.
std::map<std::string, std::string> ReadTree(const std::string &root);
// Passes when the tree below root is OldPgSqlTree(); else names the first
// path that differs.
::testing::AssertionResult HoldsOldPgSqlTree(const std::string &root);

// The database programs as recorders writing kDbJournal: the server script,
// pg_dump printing DumpOf(<database>), su and the indexer.
void InstallDatabaseServerPrograms();
// Those and the settings reader answering supportraid ("yes" or "no").
void InstallDatabasePrograms(bool fRaid = true);
std::string DumpOf(const std::string &db);

// An old build's unit: "/volume1" (tmpfs, room for the database), the
// system partition's "/var/database" (tmpfs: the copy asks its file-system
// type, which the test root's overlay does not answer), the database at
// kPgSqlDir owned by admin with its service link pointing there,
// `runpgsql` off, the media package's message files as regular files, the
// system copies, and the programs above. Every database row succeeds on it.
void LayOldDatabase();

// Detaches whatever is mounted at path (nothing mounted: nothing done), so
// that a case can lay the fixture again.
void DetachVolume(const std::string &path);

// The paths the database steps write, for snapshots.
std::vector<std::string> DatabasePaths();

}  // namespace novatortest

#endif
