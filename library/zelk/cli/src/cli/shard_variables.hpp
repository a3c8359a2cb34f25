#pragma once
/// The sharding variables build systems and CI runners set to split a suite across
/// processes: TEST_TOTAL_SHARDS (how many parts) and TEST_SHARD_INDEX (which one).

#include <optional>

#include "base/records.hpp"
#include "cli/environment.hpp"

namespace zelk::detail {

/// The shard this process runs; nothing when neither variable is set. A rejection
/// naming the variable and its value when only one of the two is set, when a value is
/// not a decimal number, when the total is 0 or when the index is not below the total.
FromEnvironment<std::optional<ShardSpec>> shard_from_environment(const EnvLookup& env);

} // namespace zelk::detail
