#pragma once
// The plan a unit test hands the scheduler: its settings with the thread count a run
// would resolve for them (--test-threads, else ZELK_TEST_THREADS, else the processors).

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/records.hpp"
#include "cli/run_variables.hpp"
#include "platform/env.hpp"

namespace test_support {

inline zelk::detail::RunPlan
plan_for(const zelk::detail::RunSettings& settings, bool reuse_threads,
         std::chrono::nanoseconds watch_period = std::chrono::seconds(60),
         std::optional<std::uint64_t> timeout_seconds = std::nullopt) {
    zelk::detail::RunPlan plan;
    plan.settings = settings;
    plan.threads = zelk::detail::thread_count_with(
                       settings.thread_count,
                       [](const char* name) { return zelk::detail::platform::env_text(name); },
                       zelk::detail::platform::logical_processor_count())
                       .value();
    plan.watch_period = watch_period;
    plan.timeout_seconds = timeout_seconds;
    plan.reuse_threads = reuse_threads;
    return plan;
}

} // namespace test_support
