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
