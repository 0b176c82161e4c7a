// Plugins of the plugin runner, laid in one line: the stand-in program
// (fakebin) answering the version handshake and recording every other call
// with its whole environment.
#ifndef ORVA_TEST_PLUGIN_HARNESS_H
#define ORVA_TEST_PLUGIN_HARNESS_H

#include <string>
#include <vector>

#include "sandbox/harness.h"

namespace orvatest {

enum PluginDir {
    kPluginSystem,  // "/usr/libexec/<event>", run first
    kPluginLocal,   // "/usr/local/libexec/<event>"
};

// "/usr/libexec/<event>/<name>" or "/usr/local/libexec/<event>/<name>".
std::string PluginPath(const std::string &event, const std::string &name, PluginDir dir = kPluginSystem);

// Lays the stand-in at path (mode 0755, directories made). Called with
// "--sdk-mod-ver" it prints answer and a line feed ("" prints nothing at
// all); any other call runs script with /bin/sh ("$1" is "--pre" or
// "--post"). Every call is recorded with the whole environment. base gives
// the rest of the stand-in's set-up (exit status, sleep, ignored signal);
// its script and variables are replaced.
void InstallPluginAt(const std::string &path, const std::string &answer, const std::string &script = "",
                     const FakeProgram &base = FakeProgram());
// The same at PluginPath(event, name, dir); returns that path.
std::string InstallPlugin(const std::string &event, const std::string &name, const std::string &answer,
                          const std::string &script = "", PluginDir dir = kPluginSystem);

// The recorded calls of the plugin at path other than its handshakes.
std::vector<FakeCall> PluginActionCalls(const std::string &path);

}  // namespace orvatest

#endif
