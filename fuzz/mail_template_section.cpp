// The section extraction of the mail templates (user-editable files): the
// first input line is the tag, the rest the template.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "fuzz_support.h"
#include "sdk/net/mail/mail_internal.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    orvafuzz::RequireRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t cb)
{
    orvafuzz::Input in(pData, cb);
    std::string tag = in.Text();
    std::string text = in.Rest();
    const std::string dir = orvafuzz::ScratchDir() + "/";
    static bool fMade = false;
    if (!fMade) {
        mkdir((dir + "enu").c_str(), 0755);
        fMade = true;
    }
    orvafuzz::WriteWhole(dir + "enu/mails", text.data(), text.size());
    const std::string work = dir + "work";
    orvafuzz::WriteWhole(work, "", 0);
    int ret = MailIReadTagSection("enu", tag.c_str(), work.c_str(), dir.c_str());
    if (ret != 0) {
        return 0;
    }
    // Found: the template holds the header; every copied line is trimmed at
    // its end, and one starting with '[' is no header: at most two
    // characters with its line feed, or a last line of two without one.
    if (text.find("[" + tag) == std::string::npos) {
        abort();
    }
    std::ifstream f(work);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string out = ss.str();
    if (out.size() > text.size() + 1 || (!out.empty() && out.back() != '\n')) {
        abort();
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && strchr(" \t\r", line.back()) != nullptr) {
            abort();
        }
        if (!line.empty() && line[0] == '[' && line.size() > 2) {
            abort();
        }
    }
    return 0;
}
