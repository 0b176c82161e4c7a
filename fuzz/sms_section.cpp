// The SMS section reader of the mail templates (user-editable files): the
// first input line is the tag, the rest the English template. Every written
// piece is the text after a "Subject: " of the section.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "fuzz_support.h"
#include "sdk/net/sms/sms_internal.h"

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
    if (orva::sms::SectionRead(tag.c_str(), work.c_str(), dir.c_str()) != 0) {
        return 0;
    }
    std::ifstream f(work);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string out = ss.str();
    // Never more than the template, and found only with its header.
    if (out.size() > text.size() || text.find("[" + tag) == std::string::npos) {
        abort();
    }
    return 0;
}
