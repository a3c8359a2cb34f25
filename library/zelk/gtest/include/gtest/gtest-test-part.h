#pragma once
/// TestPartResult: one recorded outcome of a check, as the listeners are given it.

#include <string>
#include <utility>

namespace testing {

/// One recorded outcome of a check, as listeners see it.
class TestPartResult {
public:
    enum Type { kSuccess, kNonFatalFailure, kFatalFailure, kSkip };
    TestPartResult(Type type, const char* file, int line, std::string message)
        : type_(type), file_(file == nullptr ? "" : file), line_(line),
          message_(std::move(message)) {}
    Type type() const { return type_; }
    const char* file_name() const { return file_.empty() ? nullptr : file_.c_str(); }
    int line_number() const { return line_; }
    const char* summary() const { return message_.c_str(); }
    const char* message() const { return message_.c_str(); }
    bool skipped() const { return type_ == kSkip; }
    bool passed() const { return type_ == kSuccess; }
    bool nonfatally_failed() const { return type_ == kNonFatalFailure; }
    bool fatally_failed() const { return type_ == kFatalFailure; }
    bool failed() const { return nonfatally_failed() || fatally_failed(); }

private:
    Type type_;
    std::string file_;
    int line_;
    std::string message_;
};

} // namespace testing
