#include "common/step_times.hpp"

#include <array>
#include <atomic>
#include <cstddef>

namespace kivotos {
namespace {

constexpr std::size_t STEPS = static_cast<std::size_t>(TimedStep::count_);

struct Totals {
    std::array<std::atomic<long>, STEPS> count{};
    std::array<std::atomic<long long>, STEPS> nanoseconds{};
};

Totals& totals() {
    static Totals t;
    return t;
}

}  // namespace

std::string_view step_name(TimedStep step) {
    switch (step) {
        case TimedStep::state_save:
            return "state saves";
        case TimedStep::index_merge:
            return "index merges";
        case TimedStep::saved_marks:
            return "saved-PDF walks";
        case TimedStep::pending_lists:
            return "pending workbooks";
        case TimedStep::prune:
            return "empty-month pruning";
        case TimedStep::count_:
            break;
    }
    return "?";
}

void add_step_time(TimedStep step, std::chrono::nanoseconds spent) {
    const auto i = static_cast<std::size_t>(step);
    if (i >= STEPS) return;
    totals().count[i].fetch_add(1, std::memory_order_relaxed);
    totals().nanoseconds[i].fetch_add(spent.count(), std::memory_order_relaxed);
}

StepTotal step_total(TimedStep step) {
    const auto i = static_cast<std::size_t>(step);
    if (i >= STEPS) return {};
    return {totals().count[i].load(), std::chrono::nanoseconds(totals().nanoseconds[i].load())};
}

}  // namespace kivotos
