// The time-limit checks: an execution time against a test kind's thresholds.

#include "base/records.hpp"

namespace zelk::detail {

namespace {

// Tests of unknown kind have no variable; their thresholds are fixed.
constexpr DurationThresholds kUnknownKindThresholds{Duration::from_secs(60),
                                                    Duration::from_secs(120)};

const DurationThresholds& thresholds_of(const TestTimeLimits& limits, TestKind kind) {
    switch (kind) {
    case TestKind::Unit:
        return limits.unit;
    case TestKind::Integration:
        return limits.integration;
    case TestKind::Documentation:
        return limits.documentation;
    case TestKind::Unknown:
        break;
    }
    return kUnknownKindThresholds;
}

} // namespace

Duration warn_time(const TestTimeLimits& limits, TestKind kind) {
    return thresholds_of(limits, kind).warn;
}

Duration critical_time(const TestTimeLimits& limits, TestKind kind) {
    return thresholds_of(limits, kind).critical;
}

bool is_warn(const TestTimeLimits& limits, TestKind kind, Duration time) {
    return time >= warn_time(limits, kind);
}

bool is_critical(const TestTimeLimits& limits, TestKind kind, Duration time) {
    return time >= critical_time(limits, kind);
}

} // namespace zelk::detail
