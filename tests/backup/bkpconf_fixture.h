// Fixtures of the backup job-file tests: the host whose identifier names
// new jobs, stored secrets made as the appliance makes them, and a reader of
// job files typed from their format (independent of the code under test).
#ifndef ORVA_TEST_BKPCONF_FIXTURE_H
#define ORVA_TEST_BKPCONF_FIXTURE_H

#include <map>
#include <string>
#include <vector>

namespace bkpconftest {

constexpr char kNetConf[] = "/etc/orvanetbkp.conf";
constexpr char kLocalConf[] = "/etc/orvalocalbkp.conf";
constexpr char kS3Conf[] = "/etc/orvanetbkps3.conf";
// Host "box7.local" with card 0 at 02:00:00:0a:bc:de.
constexpr char kHostMac[] = "box7_0200000ABCDE";
constexpr char kTaskId[] = "box7_0200000ABCDE_0";

// A private network with one up interface eth0 (02:00:00:0a:bc:de) and its
// static ifcfg file, and the host name "box7.local" in the root's own UTS
// namespace.
void LayHost();

// The stored form of a secret: coreutils base64 of the scrambled bytes.
std::string StoredSecret(const std::string &plain);
// The scrambler over raw bytes (it undoes itself).
std::string Scramble(const std::string &bytes);

// One job as the file holds it.
struct Job {
    std::string name;
    std::map<std::string, std::string> keys;
    std::vector<std::string> comments;  // '#' or ';' lines inside it
};
struct JobFile {
    std::string preamble;  // the bytes before the first header
    std::vector<Job> jobs;
};
JobFile ParseJobFile(const std::string &text);
// The job of that name (the test fails when it is missing or doubled).
const Job &JobNamed(const JobFile &file, const std::string &name);

}  // namespace bkpconftest

#endif
