#include "platform/env.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "platform/posix/processors.hpp"

#include "base/utf8.hpp"

namespace zelk::detail::platform {

namespace {

// glibc hands argc/argv to functions in .init_array; keep them so arguments can be
// collected without main() passing them along. /proc/self/cmdline is the fallback.
int saved_argc = 0;
// Null means nothing was captured, which sends process_arguments to its fallback. Both variables
// have constant initial values, so no later initializer can overwrite what was captured.
char** saved_argv = nullptr;

#if defined(__GLIBC__)
void capture_arguments(int argc, char** argv, char**) {
    saved_argc = argc;
    saved_argv = argv;
}
// Nothing refers to this pointer by name; "used" keeps the compiler from dropping it.
__attribute__((section(".init_array"),
               used)) void (*const capture_arguments_entry)(int, char**,
                                                            char**) = &capture_arguments;
#endif

std::string byte_diagnostic(std::string_view bytes) {
    // Printable ASCII stays, everything else becomes \xNN, inside double quotes.
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    // Unsigned, because a negative char would index outside digits. Byte 0xe9 gives digits[14] and
    // digits[9], written as \xe9.
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    out += '"';
    return out;
}

RawArgument make_argument(std::string bytes) {
    RawArgument arg;
    arg.valid = utf8::is_valid(bytes);
    if (!arg.valid) {
        arg.diagnostic.push_back(DiagnosticPiece{byte_diagnostic(bytes), true});
    }
    // Moved last, since the check and the diagnostic above still read the bytes.
    arg.bytes = std::move(bytes);
    return arg;
}

} // namespace

// Nothing is returned both for an unset variable and for one that is not UTF-8; env_present tells
// the two apart.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    if (!utf8::is_valid(text)) {
        return std::nullopt;
    }
    return text;
}

bool env_present(const char* name) {
    return std::getenv(name) != nullptr;
}

void env_remove(const char* name) {
    ::unsetenv(name);
}

std::optional<std::string> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::vector<RawArgument> process_arguments() {
    std::vector<RawArgument> args;
    if (saved_argv != nullptr) {
        for (int i = 0; i < saved_argc && saved_argv[i] != nullptr; ++i) {
            args.push_back(make_argument(saved_argv[i]));
        }
        return args;
    }
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string current;
    char c;
    while (in.get(c)) {
        // Each argument ends with a NUL, so two in a row give an empty argument. If the file
        // cannot be opened, the loop never runs and the list is empty.
        if (c == '\0') {
            args.push_back(make_argument(std::move(current)));
            current.clear();
        } else {
            current += c;
        }
    }
    return args;
}

std::optional<std::string> home_directory() {
    // HOME alone, as the terminfo library itself looks there: the password database
    // (getpwuid) would load the name service's shared libraries into a static program,
    // which its link warns about, to find a directory HOME names everywhere else.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home);
    }
    return std::nullopt;
}

namespace {

/// A small file of the kernel's (a /proc or cgroup file) read whole, with plain system
/// calls: the count is taken at every start-up.
std::optional<std::string> read_small_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            // Far more than any of these files holds.
            if (text.size() <= 65536) {
                continue;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        }
        ::close(fd);
        return n == 0 ? std::optional<std::string>(std::move(text)) : std::nullopt;
    }
}

/// A decimal number at the start of `text` (after blanks); nothing unless one is there.
std::optional<std::uint64_t> leading_number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

/// The processors a quota of `quota` per `period` allows, rounded up, at least 1.
std::optional<std::size_t> processors_of_quota(std::uint64_t quota, std::uint64_t period) {
    if (quota == 0 || period == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, (quota + period - 1) / period));
}

/// cgroup v2: `cpu.max` holds "max PERIOD" (no quota) or "QUOTA PERIOD".
std::optional<std::size_t> unified_limit(const std::string& folder) {
    const std::optional<std::string> text = read_small_file(folder + "/cpu.max");
    if (!text) {
        return std::nullopt;
    }
    const std::string_view line(*text);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> quota = leading_number(line.substr(0, space));
    const std::optional<std::uint64_t> period = leading_number(line.substr(space + 1));
    if (!quota || !period) {
        return std::nullopt; // "max": no quota
    }
    return processors_of_quota(*quota, *period);
}

/// cgroup v1: `cpu.cfs_quota_us` (-1: no quota) over `cpu.cfs_period_us`.
std::optional<std::size_t> cfs_limit(const std::string& folder) {
    const std::optional<std::string> quota_text = read_small_file(folder + "/cpu.cfs_quota_us");
    if (!quota_text) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> quota = leading_number(*quota_text);
    if (!quota) {
        return std::nullopt; // -1: no quota
    }
    const std::optional<std::string> period_text = read_small_file(folder + "/cpu.cfs_period_us");
    const std::optional<std::uint64_t> period =
        period_text ? leading_number(*period_text) : std::nullopt;
    return period ? processors_of_quota(*quota, *period) : std::nullopt;
}

/// The smallest limit of the group at `path` below `root` and of every group above it,
/// up to the root itself (inside a container the root may be the container's own group,
/// and a group the membership names may not be visible there).
template <class Limit>
std::optional<std::size_t> smallest_limit_up_from(const std::string& root, std::string_view path,
                                                  Limit limit) {
    std::optional<std::size_t> smallest;
    for (;;) {
        while (!path.empty() && path.back() == '/') {
            path.remove_suffix(1);
        }
        if (std::optional<std::size_t> here = limit(root + std::string(path))) {
            smallest = smallest ? std::min(*smallest, *here) : *here;
        }
        if (path.empty()) {
            return smallest;
        }
        const std::size_t slash = path.rfind('/');
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    }
}

/// Whether the comma-separated controller list names `controller`.
bool names_controller(std::string_view list, std::string_view controller) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (list.substr(0, comma) == controller) {
            return true;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

} // namespace

std::optional<std::size_t> control_group_processor_limit(const ControlGroupFiles& files) {
    const std::optional<std::string> membership = read_small_file(files.membership);
    if (!membership) {
        return std::nullopt;
    }
    std::optional<std::size_t> smallest;
    const auto keep = [&smallest](std::optional<std::size_t> limit) {
        if (limit) {
            smallest = smallest ? std::min(*smallest, *limit) : *limit;
        }
    };
    // Each line is "ID:CONTROLLERS:PATH": v2's one group has ID 0 and no controllers; a
    // v1 hierarchy with the cpu controller is mounted in a folder named after its list
    // ("cpu,cpuacct"), often with a link named "cpu" beside it.
    std::string_view rest(*membership);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (line.substr(0, first) == "0" && controllers.empty()) {
            keep(smallest_limit_up_from(files.mount, path, unified_limit));
        } else if (names_controller(controllers, "cpu")) {
            for (const std::string_view folder : {controllers, std::string_view("cpu")}) {
                const std::string root = files.mount + "/" + std::string(folder);
                if (::access(root.c_str(), F_OK) == 0) {
                    keep(smallest_limit_up_from(root, path, cfs_limit));
                    break;
                }
            }
        }
    }
    return smallest;
}

std::size_t affinity_processor_count() {
#if defined(__linux__)
    // A fixed set holds 1,024 processors; a machine with more needs a larger one.
    for (int processors = CPU_SETSIZE; processors <= (1 << 16); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr) {
            return 0;
        }
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        if (::sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return static_cast<std::size_t>(count);
        }
        CPU_FREE(set);
        if (errno != EINVAL) {
            return 0;
        }
    }
#endif
    return 0;
}

std::size_t logical_processor_count() {
    std::size_t count = affinity_processor_count();
    if (count == 0) {
        count = std::thread::hardware_concurrency();
    }
#if defined(__linux__)
    // A container limited to two processors' worth of time runs two threads at a time
    // however many processors it may be scheduled on.
    if (const std::optional<std::size_t> limit = control_group_processor_limit({})) {
        count = count == 0 ? *limit : std::min(count, *limit);
    }
#endif
    return count;
}

std::string host_name() {
    // POSIX bounds a host name at HOST_NAME_MAX (255 on Linux); a longer one may come
    // back without its terminating NUL, hence the last byte kept free.
    std::string name(256, '\0');
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    name.resize(name.find('\0'));
    return name;
}

} // namespace zelk::detail::platform
