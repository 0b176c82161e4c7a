// The benchmarks' own main: runs the program's benchmarks, then prints one
// line per comparison with the measure, its ratio to the baseline measured
// in the same run, and the aim, so that nobody has to divide by hand.
#ifndef ORVA_BENCH_RATIO_H
#define ORVA_BENCH_RATIO_H

#include <stdio.h>

#include <map>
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
// asks for it, else CPU time) while the console shows the usual table.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    name += "/" + run.run_name.args;
                }
                m_times[name] = run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_times;
};

inline int RunWithRatios(int argc, char **argv, const std::vector<Comparison> &comparisons)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    printf("\n");
    for (const Comparison &c : comparisons) {
        auto measure = recorder.m_times.find(c.measure);
        auto baseline = recorder.m_times.find(c.baseline);
        if (measure == recorder.m_times.end() || baseline == recorder.m_times.end() || baseline->second <= 0) {
            printf("ratio %s / %s: not measured in this run\n", c.measure.c_str(), c.baseline.c_str());
            continue;
        }
        double ratio = measure->second / baseline->second;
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
