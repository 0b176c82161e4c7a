#include "sandbox/plugin_harness.h"

namespace orvatest {

namespace {

// One word of a shell line, whatever it holds.
std::string ShellQuote(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and
        // opens it again: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

std::string PluginPath(const std::string &event, const std::string &name, PluginDir dir)
{
    return std::string(dir == kPluginLocal ? "/usr/local/libexec/" : "/usr/libexec/") + event + "/" + name;
}

void InstallPluginAt(const std::string &path, const std::string &answer, const std::string &script,
                     const FakeProgram &base)
{
    MkdirP(path.substr(0, path.rfind('/')));
    FakeProgram cfg = base;
    cfg.env = {"*"};
    cfg.script = "if [ \"$1\" = --sdk-mod-ver ]; then\n";
    if (!answer.empty()) {
        cfg.script += "    printf '%s\\n' " + ShellQuote(answer) + "\n";
    }
    cfg.script += "    exit 0\nfi\n" + script + "\n";
    InstallFakeProgram(path, cfg);
}

std::string InstallPlugin(const std::string &event, const std::string &name, const std::string &answer,
                          const std::string &script, PluginDir dir)
{
    std::string path = PluginPath(event, name, dir);
    InstallPluginAt(path, answer, script);
    return path;
}

std::vector<FakeCall> PluginActionCalls(const std::string &path)
{
    std::vector<FakeCall> calls;
    for (FakeCall &call : FakeProgramCalls(path)) {
        // argv[0] is the program, so a call without arguments counts as an action.
        if (call.argv.size() < 2 || call.argv[1] != "--sdk-mod-ver") {
            calls.push_back(std::move(call));
        }
    }
    return calls;
}

}  // namespace orvatest
