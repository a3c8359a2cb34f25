#include "platform/fault.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/windows/win.hpp"

namespace zelk::detail::platform {

namespace {

/// What abort() ends the process with in the C runtime.
constexpr int kAbortStatus = 3;

std::atomic<bool> armed{false};
std::atomic<bool> installed{false};
std::atomic<FaultTagReader> tag_reader{nullptr};
/// 1 once a fault is being reported; the first one wins.
std::atomic<int> claimed{0};
FaultRecord record;
std::atomic<bool> recorded{false};
/// Set by a fault (after `record`) or by disarm; waited for by wait_for_fault.
HANDLE wake_event = nullptr;
std::atomic<DWORD> run_thread{0};
thread_local bool tls_reporting_thread = false;

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
PVOID overflow_handler = nullptr;
using SignalHandler = void (*)(int);
SignalHandler previous_abort = SIG_DFL;

bool is_reporting_thread() {
    return tls_reporting_thread || GetCurrentThreadId() == run_thread.load();
}

/// The exceptions that end a process and are reported as a crash.
bool is_crash(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return true;
    default:
        return false;
    }
}

const char* exception_words(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "access violation (0xC0000005)";
    case EXCEPTION_STACK_OVERFLOW:
        return "stack overflow (0xC00000FD)";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "illegal instruction (0xC000001D)";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "privileged instruction (0xC0000096)";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "integer division by zero (0xC0000094)";
    case EXCEPTION_INT_OVERFLOW:
        return "integer overflow (0xC0000095)";
    case EXCEPTION_IN_PAGE_ERROR:
        return "in-page error (0xC0000006)";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "misaligned data access (0x80000002)";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return "array bounds exceeded (0xC000008C)";
    default:
        return "unhandled exception";
    }
}

void write_error(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
              nullptr);
}

[[noreturn]] void end_now(const FaultRecord& fault) {
    UINT status = kAbortStatus;
    if (fault.windows_code != 0) {
        status = fault.windows_code;
    } else if (fault.stop_request) {
        status = 0xC000013AU; // STATUS_CONTROL_C_EXIT, as the default console handler
    }
    TerminateProcess(GetCurrentProcess(), status);
    ExitProcess(status);
}

/// Records the fault when it is the first and wakes the watching thread; false when
/// another fault is being reported already.
bool claim(const FaultRecord& fault) {
    int expected = 0;
    if (!armed.load() || !claimed.compare_exchange_strong(expected, 1)) {
        return false;
    }
    record = fault;
    if (FaultTagReader reader = tag_reader.load(); reader != nullptr && !fault.stop_request) {
        reader(record.tags);
    }
    recorded.store(true);
    return true;
}

/// A faulting thread: wakes the watcher and waits for the reports, or ends the process
/// at once where they cannot be written.
[[noreturn]] void report_and_wait(const FaultRecord& fault) {
    if (!claim(fault)) {
        if (is_reporting_thread() || !armed.load()) {
            end_now(fault);
        }
        while (true) {
            Sleep(INFINITE);
        }
    }
    const char* words =
        fault.windows_code != 0 ? exception_words(fault.windows_code) : "abort() called";
    if (is_reporting_thread()) {
        write_error("error: the test harness itself crashed during the run: ");
        write_error(words);
        write_error("\n");
        end_now(fault);
    }
    SetEvent(wake_event);
    Sleep(static_cast<DWORD>(kFaultWatchdogSeconds) * 1000);
    write_error("error: the reports were not finished in time after ");
    write_error(words);
    write_error("\n");
    end_now(fault);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!armed.load() || !is_crash(code)) {
        return previous_filter != nullptr ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
    }
    FaultRecord fault;
    fault.windows_code = code;
    fault.stack_overflow = code == EXCEPTION_STACK_OVERFLOW;
    report_and_wait(fault);
}

/// A stack overflow may leave too little stack for the search for a handler to reach
/// the unhandled-exception filter: it is taken first, here.
LONG WINAPI on_stack_overflow(EXCEPTION_POINTERS* info) {
    if (!armed.load() || info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    FaultRecord fault;
    fault.windows_code = EXCEPTION_STACK_OVERFLOW;
    fault.stack_overflow = true;
    report_and_wait(fault);
}

void on_abort_signal(int) {
    FaultRecord fault;
    fault.signal = SIGABRT;
    report_and_wait(fault);
}

BOOL WINAPI on_console_control(DWORD type) {
    if (!armed.load()) {
        return FALSE;
    }
    FaultRecord fault;
    fault.stop_request = true;
    fault.code = static_cast<int>(type);
    if (!claim(fault)) {
        return FALSE; // asked again: the default handler ends the process at once
    }
    SetEvent(wake_event);
    // Closing the console ends the process once this returns: the reports get the
    // time the system allows.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        Sleep(static_cast<DWORD>(kFaultWatchdogSeconds) * 1000);
    }
    return TRUE;
}

} // namespace

bool arm_fault_handlers(FaultTagReader reader) {
    if (wake_event == nullptr) {
        wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (wake_event == nullptr) {
            return false;
        }
    }
    tag_reader.store(reader);
    run_thread.store(GetCurrentThreadId());
    claimed.store(0);
    recorded.store(false);
    previous_filter = SetUnhandledExceptionFilter(&on_unhandled_exception);
    overflow_handler = AddVectoredExceptionHandler(1, &on_stack_overflow);
    previous_abort = std::signal(SIGABRT, &on_abort_signal);
    SetConsoleCtrlHandler(&on_console_control, TRUE);
    installed.store(true);
    armed.store(true);
    prepare_thread_for_faults();
    return true;
}

void disarm_fault_handlers() {
    if (!installed.exchange(false)) {
        return;
    }
    if (claimed.load() == 0) {
        armed.store(false);
        SetUnhandledExceptionFilter(previous_filter);
        if (overflow_handler != nullptr) {
            RemoveVectoredExceptionHandler(overflow_handler);
            overflow_handler = nullptr;
        }
        std::signal(SIGABRT, previous_abort);
        SetConsoleCtrlHandler(&on_console_control, FALSE);
    }
    SetEvent(wake_event);
}

std::optional<FaultRecord> wait_for_fault() {
    tls_reporting_thread = true;
    prepare_thread_for_faults();
    WaitForSingleObject(wake_event, INFINITE);
    if (recorded.load()) {
        return record;
    }
    return std::nullopt;
}

void prepare_thread_for_faults() {
    if (!armed.load()) {
        return;
    }
    // Room for the handlers when the stack has overflowed.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
}

void prepare_new_thread_for_faults() {
    prepare_thread_for_faults();
}

void release_thread_fault_stack() {}

void* keep_fault_stack_until_joined() {
    return nullptr;
}

void give_back_fault_stack(void*) {}

bool abort_is_reported() {
    return armed.load() && !is_reporting_thread();
}

void keep_thread_signal_mask() {}

void restore_thread_signal_mask() {}

std::string describe_fault(const FaultRecord& fault) {
    if (fault.stop_request) {
        switch (fault.code) {
        case CTRL_C_EVENT:
            return "Ctrl-C";
        case CTRL_BREAK_EVENT:
            return "Ctrl-Break";
        default:
            return "a console close";
        }
    }
    if (fault.windows_code != 0) {
        return exception_words(fault.windows_code);
    }
    return "abort() called";
}

void end_by_fault(const FaultRecord& fault) {
    end_now(fault);
}

} // namespace zelk::detail::platform
