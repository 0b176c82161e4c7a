// The main of every test program. Outside an appliance root it runs each
// selected test case in a root of its own through orva-sandbox (so a test
// run by hand is as safe as under CTest); inside, it runs the tests.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string Capture(const std::vector<std::string> &argv)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return "";
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        setenv("ORVA_SANDBOX_LIST", "1", 1);
        std::vector<char *> args;
        for (const std::string &a : argv) {
            args.push_back(const_cast<char *>(a.c_str()));
        }
        args.push_back(nullptr);
        execv("/proc/self/exe", args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t cb;
    while ((cb = read(fds[0], buf, sizeof(buf))) > 0) {
        out.append(buf, static_cast<size_t>(cb));
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return out;
}

std::vector<std::string> ListTests(int argc, char **argv)
{
    std::vector<std::string> args(argv, argv + argc);
    args.push_back("--gtest_list_tests");
    std::string out = Capture(args);
    std::vector<std::string> names;
    std::string suite;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t eol = out.find('\n', pos);
        std::string line = out.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? out.size() : eol + 1;
        if (line.empty()) {
            continue;
        }
        if (line[0] != ' ') {
            suite = line.substr(0, line.find_first_of(" #"));
        } else {
            std::string name = line.substr(2);
            name = name.substr(0, name.find_first_of(" #"));
            names.push_back(suite + name);
        }
    }
    return names;
}

int RunSandboxed(int argc, char **argv)
{
    char szSelf[4096];
    ssize_t cb = readlink("/proc/self/exe", szSelf, sizeof(szSelf) - 1);
    if (cb <= 0) {
        perror("readlink /proc/self/exe");
        return 125;
    }
    szSelf[cb] = '\0';
    std::vector<std::string> tests = ListTests(argc, argv);
    std::vector<std::string> rest;
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--gtest_filter=", 15) != 0) {
            rest.push_back(argv[i]);
        }
    }
    int passed = 0, failed = 0;
    for (const std::string &name : tests) {
        std::vector<std::string> args = {ORVA_SANDBOX_RUNNER, "--", szSelf, "--gtest_filter=" + name};
        args.insert(args.end(), rest.begin(), rest.end());
        std::vector<char *> cargs;
        for (const std::string &a : args) {
            cargs.push_back(const_cast<char *>(a.c_str()));
        }
        cargs.push_back(nullptr);
        if (tests.size() == 1) {
            execv(ORVA_SANDBOX_RUNNER, cargs.data());
            perror(ORVA_SANDBOX_RUNNER);
            return 125;
        }
        pid_t pid = fork();
        if (pid == 0) {
            execv(ORVA_SANDBOX_RUNNER, cargs.data());
            _exit(125);
        }
        int ws = 0;
        while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
        }
        (WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? passed : failed)++;
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

bool Listing(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--gtest_list_tests") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    if (getenv("ORVA_SANDBOX") == nullptr && getenv("ORVA_SANDBOX_LIST") == nullptr && !Listing(argc, argv)) {
        return RunSandboxed(argc, argv);
    }
    // The cases write the real absolute paths: outside an appliance root they
    // would change the host's own files.
    if (!Listing(argc, argv) && access("/.sandbox", F_OK) != 0) {
        fprintf(stderr, "%s: not inside an appliance root (no /.sandbox); refusing to run tests on the host\n",
                argv[0]);
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
