#pragma once
// Time spent in the steps whose cost grows with the size of an office (state saves,
// index merges, the walk of saved PDFs, the pending workbooks), summed over the whole
// process, so that the benchmark of a run can set them apart from the pauses and the
// network. Recording is two clock reads; nothing is ever printed by the product.
#include <chrono>
#include <string_view>

namespace kivotos {

enum class TimedStep { state_save, index_merge, saved_marks, pending_lists, prune, count_ };

struct StepTotal {
    long count = 0;
    std::chrono::nanoseconds total{0};
};

std::string_view step_name(TimedStep step);
void add_step_time(TimedStep step, std::chrono::nanoseconds spent);
StepTotal step_total(TimedStep step);

// Adds the time from its making to its end to the step.
class StepTimer {
public:
    explicit StepTimer(TimedStep step) : step_(step), start_(std::chrono::steady_clock::now()) {}
    ~StepTimer() { add_step_time(step_, std::chrono::steady_clock::now() - start_); }
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    TimedStep step_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace kivotos
