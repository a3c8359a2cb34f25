#include "platform/thread.hpp"
#include "platform/windows/win.hpp"

#include <cerrno>
#include <climits>
#include <process.h>

namespace zelk::detail::platform {

namespace {

/// WSAEWOULDBLOCK: the Windows code that also means "would block".
constexpr unsigned long kWouldBlockCode = 10035;

struct Start {
    ThreadEntry entry;
    void* argument;
};

unsigned __stdcall trampoline(void* raw) {
    Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    start.entry(start.argument);
    return 0;
}

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

/// SetThreadDescription exists from Windows 10 1607 on; older systems and some Wine
/// versions lack it, so it is looked up at run time instead of being linked.
SetThreadDescriptionFn find_set_thread_description() {
    for (const wchar_t* module : {L"kernel32.dll", L"kernelbase.dll"}) {
        HMODULE handle = GetModuleHandleW(module);
        if (handle == nullptr) {
            continue;
        }
        if (FARPROC proc = GetProcAddress(handle, "SetThreadDescription"); proc != nullptr) {
            // Through void(*)() so that the compiler accepts the change of signature.
            return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
        }
    }
    return nullptr;
}

std::size_t allocation_granularity() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwAllocationGranularity != 0 ? info.dwAllocationGranularity : 65536;
}

} // namespace

Expected<NativeHandle, SpawnFailure> create_thread(std::size_t stack_size, ThreadEntry entry,
                                                   void* argument) {
    auto* start = new Start{entry, argument};
    // The size reserves address space; pages are committed as the stack grows, so a
    // large request costs nothing until it is used.
    unsigned id = 0;
    errno = 0;
    _doserrno = 0;
    uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(usable_stack_size(stack_size)),
                                      &trampoline, start, STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
    if (handle == 0) {
        const int error_number = errno;
        unsigned long code = _doserrno;
        delete start;
        if (code == 0) {
            code = GetLastError();
        }
        SpawnFailure failure;
        failure.would_block = error_number == EAGAIN || code == kWouldBlockCode;
        failure.os_code = static_cast<int>(code);
        failure.message = render(win::os_error(static_cast<DWORD>(code)));
        return failure;
    }
    return NativeHandle{reinterpret_cast<HANDLE>(handle)};
}

void join_thread(NativeHandle handle) {
    HANDLE thread = handle.value;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

void detach_thread(NativeHandle handle) {
    CloseHandle(handle.value);
}

void set_current_thread_name(std::string_view name) {
    static const SetThreadDescriptionFn set_description = find_set_thread_description();
    if (set_description == nullptr) {
        return;
    }
    std::wstring wide = win::utf8_to_utf16(name);
    set_description(GetCurrentThread(), wide.c_str());
}

std::uint64_t current_thread_id() {
    return GetCurrentThreadId();
}

std::size_t minimum_stack_size() {
    // Stacks are reserved in whole allocation units; nothing smaller can be had.
    static const std::size_t granularity = allocation_granularity();
    return granularity;
}

std::size_t usable_stack_size(std::size_t requested) {
    const std::size_t unit = minimum_stack_size();
    // _beginthreadex takes an unsigned int; stay within it, on a whole unit.
    const std::size_t largest = (static_cast<std::size_t>(UINT_MAX) / unit) * unit;
    if (requested <= unit) {
        return unit;
    }
    if (requested >= largest) {
        return largest;
    }
    return (requested + unit - 1) / unit * unit;
}

} // namespace zelk::detail::platform
