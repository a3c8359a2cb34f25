#pragma once
/// What every contender's generated tests call, compiled once into bench_common so
/// that no compiler can fold a test away.

namespace bench {

/// Returns its argument; opaque to the optimiser of the calling file.
int identity(int value);

/// Burns the thread CPU time named by the environment variable BENCH_WORK_US
/// (microseconds, read once; absent or 0: returns at once). Thread CPU time rather
/// than wall time keeps the work fixed when other processes share the processors.
void burn();

} // namespace bench
