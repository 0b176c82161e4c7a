// The "mdp" (partitionable array) major of "/proc/devices".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "orva/errcheck.h"
#include "raid_internal.h"

namespace {

// Stays -1 after a search without result, so the next call reads the file again.
int g_mdpMajor = -1;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// The next word of the text at *pp: blanks, tabs and line feeds separate
// words, "#" comments to the end of the line, double quotes group. false at
// the end.
bool NextWord(const char **pp, std::string *pWord)
{
    const char *p = *pp;
    pWord->clear();
    // Goes round again after each comment, since blanks or another comment may follow it.
    for (;;) {
        while (IsBlank(*p)) {
            p++;
        }
        if (*p != '#') {
            break;
        }
        while (*p != '\0' && *p != '\n') {
            p++;
        }
    }
    if (*p == '\0') {
        *pp = p;
        return false;
    }
    bool fQuoted = false;
    while (*p != '\0') {
        // Quotes are dropped and may open inside a word: a"b c"d is the single word ab cd. Between
        // them blanks and "#" are ordinary characters.
        if (*p == '"') {
            fQuoted = !fQuoted;
            p++;
            continue;
        }
        if (!fQuoted && (IsBlank(*p) || *p == '#')) {
            break;
        }
        pWord->push_back(*p++);
    }
    *pp = p;
    return true;
}

}  // namespace

// Numbers count only after the two words "Block devices:", because the character devices listed
// before have majors of their own. Each number is remembered until a name follows, so "254 mdp"
// gives 254.
int ORVARaidIMdpMajorParse(const char *szText)
{
    if (szText == nullptr) {
        return -1;
    }
    const char *p = szText;
    std::string word, prev;
    bool fBlock = false;
    int current = -1;
    while (NextWord(&p, &word)) {
        if (!fBlock) {
            // The heading is two words, hence the comparison with the word before.
            fBlock = prev == "Block" && word == "devices:";
        } else if (word[0] >= '0' && word[0] <= '9') {
            current = ParseInt(word.c_str());
        } else if (word == "mdp") {
            return current;
        }
        prev.swap(word);
    }
    return -1;
}

int ORVARaidIMdpMajorGet(void)
{
    if (g_mdpMajor >= 0) {
        return g_mdpMajor;
    }
    FILE *fp = fopen("/proc/devices", "re");
    if (fp == nullptr) {
        RAID_DLOG("Failed to fopen %s, errno=%m", "/proc/devices");
        return -1;
    }
    std::string text;
    char buf[4096];
    size_t cb;
    // Read in pieces up to the end, as files in /proc do not tell their size beforehand.
    while ((cb = fread(buf, 1, sizeof(buf), fp)) > 0) {
        text.append(buf, cb);
    }
    fclose(fp);
    g_mdpMajor = ORVARaidIMdpMajorParse(text.c_str());
    return g_mdpMajor;
}
