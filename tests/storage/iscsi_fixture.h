// Records and file reading shared by the iSCSI configuration tests.
#ifndef ORVA_TEST_ISCSI_FIXTURE_H
#define ORVA_TEST_ISCSI_FIXTURE_H

#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orva/storage.h"
#include "sandbox/harness.h"

namespace orvatest {

// Supplies the iSCSI tests with file paths, credentials, filled sample records and readers that
// turn results into standard containers. The sample builders start from zeroed memory, so a field
// they do not set reads as zero. ParseSections turns configuration text into ordered sections of
// key maps, and Nodes flattens a linked list into a vector, so tests can compare contents by
// position.
const char kTargetConf[] = "/usr/orva/etc/iscsi_target.conf";
const char kLunConf[] = "/usr/orva/etc/iscsi_lun.conf";
const char kMappingConf[] = "/usr/orva/etc/iscsi_mapping.conf";
const char kAclConf[] = "/usr/orva/etc/iscsi_acl.conf";
const char kSecret[] = "Chap-S3cret-42";
const char kChapUser[] = "chap-user-7";

// Name and IQN both derive from tid, so tid 2 gives "tgt-2" in each and several samples stay
// distinct. The mutual credentials differ from the first pair, so swapped fields show.
inline ISCSI_TARGET_NODE SampleTarget(int tid = 1)
{
    ISCSI_TARGET_NODE t;
    memset(&t, 0, sizeof(t));
    t.tid = tid;
    t.fEnabled = 1;
    t.fHdrDigest = 1;
    t.fDataDigest = 0;
    t.fBkpObj = 0;
    snprintf(t.szName, sizeof(t.szName), "tgt-%d", tid);
    snprintf(t.szIqn, sizeof(t.szIqn), "iqn.2000-01.com.example:tgt-%d", tid);
    t.cbRecvSeg = 262144;
    t.cbSendSeg = 65536;
    t.nMaxSessions = 4;
    t.authType = 2;
    strcpy(t.szUser, kChapUser);
    strcpy(t.szPassword, kSecret);
    strcpy(t.szMutualUser, "mutual-user-9");
    strcpy(t.szMutualPassword, "Mutual-S3cret-99");
    return t;
}

// The record comes from calloc, so the caller owns it and must release it with free().
inline ISCSI_LUN_NODE *NewSampleLun(int lid = 3)
{
    // Over 4 KiB: kept on the heap.
    ISCSI_LUN_NODE *p = static_cast<ISCSI_LUN_NODE *>(calloc(1, sizeof(ISCSI_LUN_NODE)));
    p->lid = lid;
    p->fPreAlloc = 1;
    p->fBkpObj = 0;
    p->fVaai = 0;
    // 5 GiB, which is more than 32 bits hold, so a truncated size would show.
    p->cbSize = 5368709120ull;
    snprintf(p->szName, sizeof(p->szName), "lun-%d", lid);
    snprintf(p->szRootPath, sizeof(p->szRootPath), "/volume1/@iSCSI/lun%d", lid);
    return p;
}

typedef std::map<std::string, std::string> Keys;
typedef std::vector<std::pair<std::string, Keys>> Sections;

// The sections of a file as the target service would read them; every key
// line must be "\t<key>=<value>". Comment and empty lines are passed over.
inline Sections ParseSections(const std::string &text)
{
    Sections sections;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? text.size() : eol + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            EXPECT_EQ(line.back(), ']') << line;
            // A vector entry per header keeps file order and repeated names: "[tgt-1]" adds
            // "tgt-1".
            sections.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        size_t eq = line.find('=');
        EXPECT_TRUE(line[0] == '\t' && eq != std::string::npos && !sections.empty()) << "[" << line << "]";
        // The EXPECT above records a failure but does not stop, so a malformed line must be
        // skipped here before back() or substr() uses it.
        if (eq == std::string::npos || sections.empty()) {
            continue;
        }
        // Splits at the first '=', so a value may contain more of them. A repeated key keeps its
        // last value.
        sections.back().second[line.substr(1, eq - 1)] = line.substr(eq + 1);
    }
    return sections;
}

// An empty container, as callers hand it in.
inline ISCSI_TARGET EmptyConf()
{
    ISCSI_TARGET conf;
    memset(&conf, 0, sizeof(conf));
    return conf;
}

inline ISCSI_FILTER Filter(uint32_t flags)
{
    ISCSI_FILTER f;
    memset(&f, 0, sizeof(f));
    f.flags = flags;
    return f;
}

// The list must be circular and its head linked: an empty one points to itself. The returned
// pointers still refer to the list's own nodes.
template <typename Node>
std::vector<Node *> Nodes(ISCSI_LIST *pHead)
{
    std::vector<Node *> v;
    for (ISCSI_LIST *p = pHead->next; p != pHead; p = p->next) {
        v.push_back(ISCSI_NODE(p, Node));
    }
    return v;
}

}  // namespace orvatest

#endif
