#pragma once
/// The split of the selected tests into shards, one per process of a sharded run.

#include <vector>

#include "base/records.hpp"

namespace zelk::detail {

/// Keeps the entries of the shard, in their incoming relative order. The k-th (from 0)
/// entry of the names sorted byte by byte (equal names by their incoming order)
/// belongs to shard k mod total, so every process of a split run agrees on it whatever order its
/// registry lists the tests in, and every entry lands in exactly one shard.
std::vector<TestEntry> take_shard(const ShardSpec& shard, std::vector<TestEntry> entries);

} // namespace zelk::detail
