// Prints each figure as a ratio to its baseline, measured in the same run, after the usual table.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace brenix::bench {

// Lines a benchmark adds for the closing note, printed after the ratios.
inline std::vector<std::string>& Notes() {
    // One list for the whole program, built at the first call, so benchmarks and reporter share
    // it.
    static std::vector<std::string> notes;
    return notes;
}

struct Ratio {
    std::string figure;
    std::string baseline;
    // The highest ratio that still meets it.
    double target; // 0 for a figure shown without a target
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates such as a mean over repetitions are left out, so they cannot overwrite a
            // measured time.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                // The bare function name leaves out suffixes such as "/iterations:5", so "Road" is
                // found as listed. Repeated runs overwrite, and the last one stands. 25 ms divided
                // by 1000 is stored as 0.025 s.
                seconds_[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %-30s %12s %12s %8s %11s\n", "figure", "baseline", "figure", "baseline", "ratio",
                    "target");
        for (const Ratio& r : ratios_) {
            const auto f = seconds_.find(r.figure);
            const auto b = seconds_.find(r.baseline);
            // A pair with either side unmeasured, as under a filter, gets no row.
            if (f == seconds_.end() || b == seconds_.end()) continue;
            const double ratio = f->second / b->second;
            char target[32] = "-";
            // The unrounded ratio decides: against 1.5, 1.504 prints as 1.50x yet reads MISSED.
            if (r.target > 0) {
                std::snprintf(target, sizeof target, "%gx %s", r.target,
                              ratio <= r.target ? "met" : "MISSED");
            }
            std::printf("%-28s %-30s %10.2fus %10.2fus %7.2fx %11s\n", r.figure.c_str(), r.baseline.c_str(),
                        f->second * 1e6, b->second * 1e6, ratio, target);
        }
        if (!Notes().empty()) std::printf("\n");
        // Read only here, so a benchmark may still replace its note between runs.
        for (const std::string& note : Notes())
            std::printf("%s\n", note.c_str());
    }

private:
    std::vector<Ratio> ratios_;
    std::map<std::string, double> seconds_;
};

} // namespace brenix::bench
