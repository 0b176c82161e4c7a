// The benchmarks' own main: runs the program's benchmarks, then prints one
// line per comparison with the measure, its ratio to the baseline measured
// in the same run, and the aim, so that nobody has to divide by hand.
#ifndef ORVA_BENCH_RATIO_H
#define ORVA_BENCH_RATIO_H

#include <errno.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace orvabench {

struct Comparison {
    std::string measure;   // benchmark name, with its argument: "BM_ListPush/1000"
    std::string baseline;  // the same for the baseline
    double aim;            // the ratio aimed at, at most; 0: none set
};

// Keeps the time per iteration of every run (real time where the benchmark
// asks for it, else CPU time), and the median where repetitions give one,
// while the console shows the usual table.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            bool fMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !fMedian)) {
                continue;
            }
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            double t = run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            (fMedian ? m_medians : m_times)[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median of the repetitions, else the single run's time; 0 if none.
    double Time(const std::string &name) const
    {
        auto it = m_medians.find(name);
        if (it != m_medians.end()) {
            return it->second;
        }
        it = m_times.find(name);
        return it != m_times.end() ? it->second : 0;
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_medians;
};

// A listed name without the fields the library appends to it
// ("iterations:1", "repeats:5", "real_time", ...): the name a run reports as
// its function and arguments, as the comparisons give it.
inline std::string ComparedName(std::string listed)
{
    static const char *const kFieldPrefixes[] = {"min_time:", "min_warmup_time:", "iterations:", "repeats:",
                                                 "threads:"};
    static const char *const kTimeTypes[] = {"real_time", "manual_time", "process_time"};
    for (;;) {
        const size_t slash = listed.rfind('/');
        if (slash == std::string::npos) {
            return listed;
        }
        const std::string field = listed.substr(slash + 1);
        bool fAppended = false;
        for (const char *szPrefix : kFieldPrefixes) {
            fAppended = fAppended || field.rfind(szPrefix, 0) == 0;
        }
        for (const char *szType : kTimeTypes) {
            fAppended = fAppended || field == szType;
        }
        if (!fAppended) {
            return listed;
        }
        listed.erase(slash);
    }
}

// Every benchmark the program registers, whatever the filter: the list a
// child of this process prints (the fixture laid before is not laid again).
// False when the list could not be had.
inline bool RegisteredNames(const char *szProgram, std::set<std::string> *pNames)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (dup2(fds[1], STDOUT_FILENO) < 0) {
            _exit(127);
        }
        std::string program = szProgram;
        std::string list = "--benchmark_list_tests=true";
        char *childArgv[] = {program.data(), list.data(), nullptr};
        int childArgc = 2;
        benchmark::Initialize(&childArgc, childArgv);
        benchmark::RunSpecifiedBenchmarks(".");
        std::cout.flush();
        _exit(std::cout ? 0 : 127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    std::string text;
    char buf[4096];
    for (ssize_t cb; (cb = read(fds[0], buf, sizeof(buf))) != 0;) {
        if (cb > 0) {
            text.append(buf, static_cast<size_t>(cb));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return false;
    }
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            pNames->insert(ComparedName(line));
        }
    }
    return true;
}

inline int RunWithRatios(int argc, char **argv, const std::vector<Comparison> &comparisons)
{
    // A comparison that names no benchmark of the program would print "not
    // measured" on every run, a filter or none: a misnamed pair fails before
    // anything runs.
    std::set<std::string> registered;
    if (!RegisteredNames(argv[0], &registered)) {
        fprintf(stderr, "%s: cannot list the benchmarks to check the ratios' names\n", argv[0]);
        return 1;
    }
    bool fMisnamed = false;
    for (const Comparison &c : comparisons) {
        for (const std::string *pName : {&c.measure, &c.baseline}) {
            if (registered.count(*pName) == 0) {
                fprintf(stderr, "%s: error: ratio %s / %s: no benchmark \"%s\" is registered\n", argv[0],
                        c.measure.c_str(), c.baseline.c_str(), pName->c_str());
                fMisnamed = true;
            }
        }
    }
    if (fMisnamed) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    printf("\n");
    for (const Comparison &c : comparisons) {
        double measure = recorder.Time(c.measure);
        double baseline = recorder.Time(c.baseline);
        if (measure <= 0 || baseline <= 0) {
            printf("ratio %s / %s: not measured in this run\n", c.measure.c_str(), c.baseline.c_str());
            continue;
        }
        double ratio = measure / baseline;
        if (c.aim > 0) {
            printf("ratio %s / %s = %.2fx (aim <= %.2fx: %s)\n", c.measure.c_str(), c.baseline.c_str(), ratio, c.aim,
                   ratio <= c.aim ? "met" : "MISSED");
        } else {
            printf("ratio %s / %s = %.2fx (no aim set)\n", c.measure.c_str(), c.baseline.c_str(), ratio);
        }
    }
    fflush(stdout);
    return 0;
}

}  // namespace orvabench

#endif
