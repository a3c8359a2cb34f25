#pragma once
/// The processors a POSIX process may use: its affinity mask and, on Linux, the CPU
/// quota of its control group.

#include <cstddef>
#include <optional>
#include <string>

namespace zelk::detail::platform {

/// Where the process's control groups are read: the membership list the kernel keeps
/// for it and the folder the cgroup file system is mounted at. The tests point both at
/// files of their own.
struct ControlGroupFiles {
    std::string membership = "/proc/self/cgroup";
    std::string mount = "/sys/fs/cgroup";
};

/// The processors the CPU quota of the process's control group and of every group
/// above it allows (cgroup v2 `cpu.max`; v1 `cpu.cfs_quota_us` over
/// `cpu.cfs_period_us`): the smallest quota over its period, rounded up, at least 1.
/// Nothing when no group has a quota or the files cannot be read.
std::optional<std::size_t> control_group_processor_limit(const ControlGroupFiles& files);

/// The processors of the calling thread's affinity mask; 0 when it cannot be read.
std::size_t affinity_processor_count();

} // namespace zelk::detail::platform
