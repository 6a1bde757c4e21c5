// The benchmark program's entry: Google Benchmark's own, but the exit status
// is 1 when a benchmark reported an error (a stretch that could not be
// flown, a program that failed), so that a broken benchmark is seen.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Passes every report on to the display the command line chose, counting the runs in error.
class ErrorCountingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorCountingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            errors_ += run.error_occurred ? 1 : 0;
        }
        display_->ReportRuns(runs);
    }
    void Finalize() override { display_->Finalize(); }
    int errors() const { return errors_; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    int errors_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ErrorCountingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.errors() == 0 ? 0 : 1;
}
