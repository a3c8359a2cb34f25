/*
 * Starts a child process that sends bytes back over an anonymous pipe, and holds both ends of that
 * exchange. In the parent, spawn_child puts the writing handle's number into the child's
 * environment, read_child_pipe drains the pipe until it reads 0 bytes, and reap_child collects the
 * exit code and closes the handles. In the child, result_pipe_from_environment turns the number
 * back into a handle for write_result_pipe. A ChildProcess owns its process and reader handles
 * until reap_child, which has to come last.
 */
#include "platform/child_process.hpp"

#include <cstdlib>
#include <mutex>

#include "base/numbers.hpp"
#include "platform/command_line.hpp"
#include "platform/fault.hpp"
#include "platform/windows/win.hpp"

namespace zelk::detail::platform {

namespace {

/// Only one child is started at a time: the pipe's writing end is inheritable just
/// while its own child is created, so no other child keeps it open.
std::mutex spawn_mutex;

/// Whether the block entry `entry` ("NAME=value") is named one of `names` (ignoring
/// case, as Windows does).
bool is_named(std::wstring_view entry, const std::vector<std::wstring>& names) {
    // Windows keeps entries whose name itself starts with '=', such as "=C:=C:\dir". Searching
    // from index 1 finds the '=' at 3 and gives the name "=C:"; searching from 0 would give an
    // empty name.
    const std::size_t equals = entry.find(L'=', entry.empty() || entry[0] != L'=' ? 0 : 1);
    const std::wstring_view name = entry.substr(0, equals);
    for (const std::wstring& unset : names) {
        if (name.size() == unset.size() &&
            CompareStringOrdinal(name.data(), static_cast<int>(name.size()), unset.data(),
                                 static_cast<int>(unset.size()), TRUE) == CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string current_executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return std::string();
        }
        // A path that does not fit is cut and the buffer size returned, so only n below the size
        // means the whole path. Otherwise the buffer doubles, from 260 to 520 and so on.
        if (n < path.size()) {
            path.resize(n);
            return win::utf16_to_wtf8(path);
        }
        path.resize(path.size() * 2);
    }
}

Expected<ChildProcess, std::string> spawn_child(const std::vector<std::string>& arguments,
                                                const std::vector<std::string_view>& unset,
                                                const char* pipe_variable,
                                                const std::vector<std::string>& added) {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    // Both ends start out not inheritable, so the reader never reaches a child and the writer does
    // only while flagged below.
    attributes.bInheritHandle = FALSE;
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (!CreatePipe(&reader, &writer, &attributes, 0)) {
        return unexpected("could not create a pipe: " + win::system_message(GetLastError()));
    }
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) {
        wide.push_back(win::utf8_to_utf16(argument));
    }
    std::wstring line = quoted_command_line(wide);
    std::vector<std::wstring> names;
    for (std::string_view name : unset) {
        names.push_back(win::utf8_to_utf16(name));
    }
    // The pipe variable and the added names are dropped from the inherited block too, so the
    // entries appended later replace old values instead of duplicating them. An added "A=1" drops
    // every entry named "A".
    names.push_back(win::utf8_to_utf16(pipe_variable));
    for (const std::string& entry : added) {
        names.push_back(win::utf8_to_utf16(std::string_view(entry).substr(0, entry.find('='))));
    }
    std::wstring block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry != L'\0';) {
            const std::wstring_view text(entry);
            if (!is_named(text, names)) {
                block.append(text);
                block += L'\0';
            }
            // The block is a run of NUL-terminated strings closed by an empty one; the extra 1
            // steps over the terminator.
            entry += text.size() + 1;
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const std::string& entry : added) {
        block += win::utf8_to_utf16(entry);
        block += L'\0';
    }
    block += win::utf8_to_utf16(pipe_variable);
    block += L'=';
    // An inherited handle has the same value in the child, so its decimal number is enough to find
    // it there.
    block += std::to_wstring(reinterpret_cast<std::uintptr_t>(writer));
    block += L'\0';
    // The second NUL is the empty string that ends the block.
    block += L'\0';

    // The first argument is also the program to run, so arguments must not be empty.
    const std::wstring application = win::utf8_to_utf16(arguments.front());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    BOOL created = FALSE;
    DWORD error = 0;
    {
        std::lock_guard lock(spawn_mutex);
        SetHandleInformation(writer, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        created =
            CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                           CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info);
        // Read before the next call, which could overwrite the thread's last error.
        error = GetLastError();
        SetHandleInformation(writer, HANDLE_FLAG_INHERIT, 0);
    }
    // While the parent held a writing end, reading would never report the end of the pipe, even
    // after the child had gone.
    CloseHandle(writer);
    if (!created) {
        CloseHandle(reader);
        return unexpected("could not start a process: " + win::system_message(error));
    }
    CloseHandle(info.hThread);
    return ChildProcess{reinterpret_cast<std::intptr_t>(info.hProcess),
                        reinterpret_cast<std::intptr_t>(reader)};
}

IoResult<std::size_t> read_child_pipe(const ChildProcess& child, char* buffer, std::size_t size) {
    DWORD read = 0;
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!ReadFile(reinterpret_cast<HANDLE>(child.reader), buffer, wanted, &read, nullptr)) {
        const DWORD error = GetLastError();
        // The pipe breaks when the last writing end is closed: that is the normal end of the data,
        // reported as 0 bytes.
        if (error == ERROR_BROKEN_PIPE) {
            return std::size_t{0};
        }
        return unexpected(win::os_error(error));
    }
    return static_cast<std::size_t>(read);
}

void stop_child(const ChildProcess& child) {
    // No request to stop that a console program could catch reaches one process alone.
    kill_child(child);
}

void kill_child(const ChildProcess& child) {
    TerminateProcess(reinterpret_cast<HANDLE>(child.process), 1);
}

// Leaves the process handle open, so reap_child still has to follow.
void await_child_end(const ChildProcess& child) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(child.process), INFINITE);
}

ChildEnd reap_child(ChildProcess& child) {
    // Closed before the wait: a child blocked on a full pipe then gets a write error instead of
    // keeping both processes waiting. The -1 marks the reader as closed.
    if (child.reader != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(child.reader));
        child.reader = -1;
    }
    HANDLE process = reinterpret_cast<HANDLE>(child.process);
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    child.process = 0;
    return ChildEnd{0, code};
}

// An end status of 0xC0000005 has both top bits set and is described as a fault; an exit code of 3
// has neither and gives nothing.
std::optional<std::string> describe_child_crash(const ChildEnd& end) {
    // Exception codes are NTSTATUS errors (severity bits 11); exit codes are smaller.
    if ((end.status & 0xC0000000U) != 0xC0000000U) {
        return std::nullopt;
    }
    FaultRecord record;
    record.windows_code = end.status;
    return describe_fault(record);
}

std::optional<std::intptr_t> result_pipe_from_environment(const char* pipe_variable) {
    const std::wstring name = win::utf8_to_utf16(pipe_variable);
    wchar_t value[32];
    const DWORD n = GetEnvironmentVariableW(name.c_str(), value, 32);
    // 0 means absent or empty; 32 or more means the value did not fit. A 64-bit number needs at
    // most 20 digits.
    if (n == 0 || n >= 32) {
        return std::nullopt;
    }
    std::string digits;
    for (DWORD i = 0; i < n; ++i) {
        // Plain narrowing could turn a non-ASCII unit into a digit: 0x0131 would become '1'.
        digits += static_cast<char>(value[i] < 0x80 ? value[i] : '?');
    }
    const auto parsed = parse_decimal_u64(digits);
    if (!parsed) {
        return std::nullopt;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(parsed.value()));
    // Kept from the test's own children.
    if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) {
        return std::nullopt;
    }
    // Removed only once the handle is accepted, so that processes started from here do not inherit
    // the variable.
    SetEnvironmentVariableW(name.c_str(), nullptr);
    return reinterpret_cast<std::intptr_t>(handle);
}

IoStatus write_result_pipe(std::intptr_t pipe, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(pipe), bytes.data(), chunk, &written, nullptr)) {
            return unexpected(win::os_error(GetLastError()));
        }
        // A write may take only part of the chunk; the loop goes on from the first byte not yet
        // written.
        bytes.remove_prefix(written);
    }
    return {};
}

} // namespace zelk::detail::platform
