/*
 * Turns exports text into a flat list of entries, one per path and client, and lays such an entry
 * out as the C struct that callers read. ExportentParse cuts the text into lines and strips
 * comments, Line splits a line into its path and clients, and Options applies one client's option
 * words on top of the defaults. Failure travels back up as false, and Line adds to the output only
 * as its last step, so a bad line leaves nothing behind while its neighbours stand. ExportentView
 * is a separate step that points into a parsed entry.
 */
#include "exportent_parse.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

namespace {

// CR counts as a blank, so lines ending in CRLF parse like those ending in LF. LF itself does not
// get here, as ExportentParse splits on it.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// "\ooo" becomes its byte; any other backslash stays as it is.
std::string Unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Three octal digits must follow within the string: "\040" gives 0*64 + 4*8 + 0 = 32, a
        // space, which an unquoted path could not hold otherwise.
        if (s[i] == '\\' && i + 3 < s.size() && IsOctal(s[i + 1]) && IsOctal(s[i + 2]) && IsOctal(s[i + 3])) {
            int v = (s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0');
            // "\000" would end a C string early and "\400" is 256, too big for a byte; both stay
            // as plain text.
            if (v > 0 && v < 256) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Takes an optional minus and digits. The check by hand refuses the leading blanks, plus sign and
// trailing text that strtol would let through. On false *pValue is untouched.
bool Number(const std::string &s, int *pValue)
{
    // The longest int, "-2147483648", has 11 characters.
    if (s.empty() || s.size() > 11) {
        return false;
    }
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) {
        return false;
    }
    for (size_t j = i; j < s.size(); ++j) {
        if (s[j] < '0' || s[j] > '9') {
            return false;
        }
    }
    errno = 0;
    long v = strtol(s.c_str(), nullptr, 10);
    // Ten digits can still be too many: 2147483648 passes the length test and is refused here.
    // errno covers platforms where long is no wider than int.
    if (errno != 0 || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    *pValue = static_cast<int>(v);
    return true;
}

// "a-b" or "a".
bool Range(const std::string &s, std::vector<int> *pOut)
{
    // The search starts at 1 so that a leading minus is read as a sign: "-2" is the single id -2,
    // and "-2-5" runs from -2 to 5.
    size_t dash = s.find('-', 1);
    int first;
    int last;
    if (dash == std::string::npos) {
        if (!Number(s, &first)) {
            return false;
        }
        last = first;
    } else if (!Number(s.substr(0, dash), &first) || !Number(s.substr(dash + 1), &last)) {
        return false;
    }
    // A single id is stored as a pair too, 20 as 20,20, so the list length stays even and
    // ExportentView can halve it.
    pOut->push_back(first);
    pOut->push_back(last);
    return true;
}

struct FlagWord {
    const char *szWord;
    int flag;
    bool fSet;
};

// Option words without a value; fSet says whether the word sets or clears its bit. The subtree bit
// stands for "no check", so "subtree_check" is the word that clears it.
constexpr FlagWord kFlagWords[] = {
    {"ro", ORVA_NFSEXP_READONLY, true},         {"rw", ORVA_NFSEXP_READONLY, false},
    {"async", ORVA_NFSEXP_ASYNC, true},         {"sync", ORVA_NFSEXP_ASYNC, false},
    {"nohide", ORVA_NFSEXP_NOHIDE, true},       {"hide", ORVA_NFSEXP_NOHIDE, false},
    {"crossmnt", ORVA_NFSEXP_CROSSMOUNT, true}, {"nocrossmnt", ORVA_NFSEXP_CROSSMOUNT, false},
    {"insecure", ORVA_NFSEXP_INSECURE, true},   {"secure", ORVA_NFSEXP_INSECURE, false},
    {"root_squash", ORVA_NFSEXP_ROOTSQUASH, true}, {"no_root_squash", ORVA_NFSEXP_ROOTSQUASH, false},
    {"all_squash", ORVA_NFSEXP_ALLSQUASH, true}, {"no_all_squash", ORVA_NFSEXP_ALLSQUASH, false},
    {"subtree_check", ORVA_NFSEXP_NOSUBTREE, false}, {"no_subtree_check", ORVA_NFSEXP_NOSUBTREE, true},
    {"insecure_locks", ORVA_NFSEXP_INSECURELOCK, true}, {"no_auth_nlm", ORVA_NFSEXP_INSECURELOCK, true},
    {"secure_locks", ORVA_NFSEXP_INSECURELOCK, false}, {"auth_nlm", ORVA_NFSEXP_INSECURELOCK, false},
    {"noacl", ORVA_NFSEXP_NOACL, true},         {"no_acl", ORVA_NFSEXP_NOACL, true},
    {"acl", ORVA_NFSEXP_NOACL, false},
};

// Words apply from left to right to flags that already hold the defaults, so the later one wins:
// "ro,rw" ends up writable. An empty text keeps the defaults. On false the entry may be half
// changed, and the caller has to drop it.
bool Options(const std::string &text, ExportentParsed *pEnt)
{
    std::vector<int> *pRanges = nullptr;  // the squash list that further numbers extend
    size_t off = 0;
    while (off <= text.size()) {
        size_t comma = text.find(',', off);
        std::string word = text.substr(off, comma == std::string::npos ? std::string::npos : comma - off);
        // One past the end is what stops the loop, since off == text.size() still takes a turn.
        off = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (word.empty()) {
            continue;
        }
        // The commas of "squash_uids=0-15,20" also separate options, so "20" arrives as a word of
        // its own and joins the open list, giving 0,15,20,20.
        if (pRanges != nullptr && word[0] >= '0' && word[0] <= '9') {
            if (!Range(word, pRanges)) {
                return false;
            }
            continue;
        }
        // Another word closes the list: in "squash_uids=0-15,ro,20" the 20 counts as an unknown
        // option and the line fails.
        pRanges = nullptr;
        size_t eq = word.find('=');
        std::string key = word.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        bool fDone = false;
        for (const FlagWord &f : kFlagWords) {
            if (eq == std::string::npos && key == f.szWord) {
                pEnt->flags = f.fSet ? (pEnt->flags | f.flag) : (pEnt->flags & ~f.flag);
                fDone = true;
            }
        }
        // Accepted so that the line parses, but they leave no mark in the entry.
        if (fDone || word == "wdelay" || word == "no_wdelay") {
            continue;
        }
        if (eq == std::string::npos && (key == "mountpoint" || key == "mp")) {
            // The flag tells an option without a path from no option at all; the view gives "" for
            // the first and null for the second.
            pEnt->fMountPoint = true;
            pEnt->mountPoint.clear();
        } else if (eq == std::string::npos) {
            return false;
        } else if (key == "anonuid") {
            if (!Number(value, &pEnt->anonUid)) {
                return false;
            }
        } else if (key == "anongid") {
            if (!Number(value, &pEnt->anonGid)) {
                return false;
            }
        } else if (key == "fsid") {
            int fsid;
            // The flag is needed beside the number because "fsid=0" would look like the default. A
            // value that is no int is kept as the UUID.
            if (Number(value, &fsid)) {
                pEnt->fsid = fsid;
                pEnt->flags |= ORVA_NFSEXP_FSID;
            } else if (!value.empty()) {
                pEnt->fUuid = true;
                pEnt->uuid = value;
            } else {
                return false;
            }
        } else if (key == "mountpoint" || key == "mp") {
            pEnt->fMountPoint = true;
            pEnt->mountPoint = value;
        } else if (key == "refer" || key == "replicas") {
            // Both options share these two fields, so the later one replaces the earlier.
            pEnt->fslocMethod = key == "refer" ? ORVA_NFS_FSLOC_REFER : ORVA_NFS_FSLOC_REPLICA;
            pEnt->fslocData = value;
        } else if (key == "squash_uids" || key == "squash_gids") {
            pRanges = key == "squash_uids" ? &pEnt->squashUids : &pEnt->squashGids;
            // A repeated option starts its list afresh instead of adding to it.
            pRanges->clear();
            if (!Range(value, pRanges)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// One line without its comment; false when it does not parse.
bool Line(const std::string &line, std::vector<ExportentParsed> *pOut)
{
    // The entry's texts are C strings: a NUL cannot be handed back.
    if (line.find('\0') != std::string::npos) {
        return false;
    }
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    if (i == line.size()) {
        return true;
    }
    std::string rawPath;
    if (line[i] == '"') {
        size_t close = line.find('"', i + 1);
        if (close == std::string::npos) {
            return false;
        }
        rawPath = line.substr(i + 1, close - i - 1);
        i = close + 1;
        if (i < line.size() && !IsBlank(line[i])) {
            return false;
        }
    } else {
        size_t end = i;
        while (end < line.size() && !IsBlank(line[end])) {
            ++end;
        }
        rawPath = line.substr(i, end - i);
        i = end;
    }
    // Unescaping must follow the split at blanks: "/a\040b" is still one word here and only now
    // becomes "/a b".
    std::string path = Unescape(rawPath);
    // The >= leaves room for the terminating NUL, which ExportentView copies with the path without
    // checking the length again.
    if (path.empty() || path.size() >= ORVA_NFS_ENTRY_PATH_SIZE || path.find('\0') != std::string::npos) {
        return false;
    }
    // Entries wait here until the whole line has parsed, so a bad last client takes the earlier
    // ones with it.
    std::vector<ExportentParsed> entries;
    for (;;) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        // A client ends at a blank or at "(", so "a(ro)" is one client, but "a (ro)" is two: a
        // with the defaults, and "*" with ro.
        size_t end = i;
        while (end < line.size() && !IsBlank(line[end]) && line[end] != '(') {
            ++end;
        }
        ExportentParsed ent;
        ent.path = path;
        ent.client = end > i ? line.substr(i, end - i) : "*";
        ent.flags = kExportentDefaultFlags;
        ent.anonUid = kExportentDefaultAnon;
        ent.anonGid = kExportentDefaultAnon;
        i = end;
        if (i < line.size() && line[i] == '(') {
            size_t close = line.find(')', i);
            if (close == std::string::npos || !Options(line.substr(i + 1, close - i - 1), &ent)) {
                return false;
            }
            i = close + 1;
            if (i < line.size() && !IsBlank(line[i])) {
                return false;
            }
        }
        entries.push_back(ent);
    }
    if (entries.empty()) {
        ExportentParsed ent;
        ent.path = path;
        ent.client = "*";
        ent.flags = kExportentDefaultFlags;
        ent.anonUid = kExportentDefaultAnon;
        ent.anonGid = kExportentDefaultAnon;
        entries.push_back(ent);
    }
    pOut->insert(pOut->end(), entries.begin(), entries.end());
    return true;
}

}  // namespace

std::vector<ExportentParsed> ExportentParse(const std::string &text)
{
    std::vector<ExportentParsed> out;
    size_t off = 0;
    while (off < text.size()) {
        size_t lf = text.find('\n', off);
        std::string line = text.substr(off, lf == std::string::npos ? std::string::npos : lf - off);
        off = lf == std::string::npos ? text.size() : lf + 1;
        // A comment runs to the end of the line; only a quoted path at the
        // start of the line may hold '#'.
        size_t from = line.find_first_not_of(" \t\r\v\f");
        // With a line such as "/a#b" * # note, the search for '#' starts after the closing quote,
        // so only the note is cut. An unclosed quote leaves nothing to search, and Line then
        // refuses the line.
        if (from != std::string::npos && line[from] == '"') {
            size_t close = line.find('"', from + 1);
            from = close == std::string::npos ? line.size() : close + 1;
        }
        size_t hash = from == std::string::npos ? std::string::npos : line.find('#', from);
        if (hash != std::string::npos) {
            line.resize(hash);
        }
        Line(line, &out);
    }
    return out;
}

void ExportentView(ExportentParsed &parsed, ORVANFSEXPORTENT *pEnt)
{
    // Clearing first gives null or zero to whatever is not set below. The path is copied, but the
    // other texts and the id lists are pointers into parsed, so changing its strings or vectors
    // can leave them dangling.
    memset(pEnt, 0, sizeof(*pEnt));
    pEnt->szClient = parsed.client.data();
    memcpy(pEnt->szPath, parsed.path.c_str(), parsed.path.size() + 1);
    pEnt->flags = parsed.flags;
    pEnt->anonUid = parsed.anonUid;
    pEnt->anonGid = parsed.anonGid;
    pEnt->pSquashUids = parsed.squashUids.empty() ? nullptr : parsed.squashUids.data();
    // Counts ranges, not ints: 0,15,20,20 is 2.
    pEnt->cSquashUids = static_cast<int>(parsed.squashUids.size() / 2);
    pEnt->pSquashGids = parsed.squashGids.empty() ? nullptr : parsed.squashGids.data();
    pEnt->cSquashGids = static_cast<int>(parsed.squashGids.size() / 2);
    pEnt->fsid = parsed.fsid;
    pEnt->szMountPoint = parsed.fMountPoint ? parsed.mountPoint.data() : nullptr;
    pEnt->fslocMethod = parsed.fslocMethod;
    pEnt->szFslocData = parsed.fslocMethod != ORVA_NFS_FSLOC_NONE ? parsed.fslocData.data() : nullptr;
    pEnt->szUuid = parsed.fUuid ? parsed.uuid.data() : nullptr;
}
