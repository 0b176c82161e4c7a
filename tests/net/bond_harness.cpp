/*
 * Writes text files below "/.sandbox/fkbond", at the paths that bonding state and the route table
 * have under "/sys" and "/proc", and handles the real "ifcfg-" files next to them. Tests lay state
 * with the writers first, run the code under test, then compare. The folder snapshot and the line
 * sorting turn what is on disk into plain values that a single equality check can cover.
 */
#include "bond_harness.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "sandbox/harness.h"

namespace bondtest {

namespace {

const char kIfcfgDir[] = "/etc/sysconfig/network-scripts/";

}  // namespace

void BondSlavesFile(const std::string &bond, const std::string &text)
{
    orvatest::WriteFile("/.sandbox/fkbond/sys/class/net/" + bond + "/bonding/slaves", text);
}

void BondModeFile(const std::string &bond, const std::string &text)
{
    orvatest::WriteFile("/.sandbox/fkbond/sys/class/net/" + bond + "/bonding/mode", text);
}

void BondStatusFile(const std::string &bond, const std::string &text)
{
    orvatest::WriteFile("/.sandbox/fkbond/proc/net/bonding/" + bond, text);
}

void RouteTableFile(const std::string &text)
{
    orvatest::WriteFile("/.sandbox/fkbond/proc/net/route", text);
}

void RouteTableFileRemove()
{
    unlink("/.sandbox/fkbond/proc/net/route");
}

std::string IfcfgPath(const std::string &name)
{
    return std::string(kIfcfgDir) + "ifcfg-" + name;
}

void WriteIfcfg(const std::string &name, const std::string &content, mode_t mode)
{
    orvatest::WriteFile(IfcfgPath(name), content, mode);
}

std::map<std::string, std::string> IfcfgFolder()
{
    std::map<std::string, std::string> files;
    DIR *pDir = opendir(kIfcfgDir);
    // A folder that does not exist gives the same empty map as a folder without files.
    if (pDir == nullptr) {
        return files;
    }
    while (struct dirent *pEnt = readdir(pDir)) {
        const std::string name = pEnt->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = kIfcfgDir + name;
        char szMode[16];
        // The mode goes in front of the text: a file of mode 0600 holding "A=1" becomes "0600
        // A=1", so a change of mode alone makes two snapshots differ.
        snprintf(szMode, sizeof(szMode), "%04o ", static_cast<unsigned>(orvatest::FileMode(path)));
        files[name] = szMode + orvatest::ReadFile(path);
    }
    closedir(pDir);
    return files;
}

std::string SortedLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A last line without a line feed gains one, so "b\na" and "a\nb\n" both give "a\nb\n".
    // Repeated lines are kept.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &line : lines) {
        out += line + "\n";
    }
    return out;
}

}  // namespace bondtest
