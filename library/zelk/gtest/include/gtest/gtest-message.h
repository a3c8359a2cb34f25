#pragma once
/// Message: the text streamed after a check or into a trace, as GoogleTest's.

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace testing {

namespace internal {

/// The text a value streams to (the user message of a check, a trace).
template <class T>
void stream_into(std::string& out, const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        out += std::string_view(value);
    } else {
        std::ostringstream os;
        os << value;
        out += os.str();
    }
}

} // namespace internal

/// The message streamed after a check, or built by hand: `Message() << "row " << i`.
class Message {
public:
    Message() = default;
    explicit Message(const char* text) : text_(text == nullptr ? "(null)" : text) {}

    template <class T>
    Message& operator<<(const T& value) {
        internal::stream_into(text_, value);
        return *this;
    }
    Message& operator<<(const char* text) {
        text_ += text == nullptr ? "(null)" : text;
        return *this;
    }
    Message& operator<<(char* text) { return *this << static_cast<const char*>(text); }
    Message& operator<<(bool value) {
        text_ += value ? "true" : "false";
        return *this;
    }
    Message& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        std::ostringstream os;
        os << manipulator;
        text_ += os.str();
        return *this;
    }

    std::string GetString() const { return text_; }

private:
    std::string text_;
};

inline std::ostream& operator<<(std::ostream& os, const Message& message) {
    return os << message.GetString();
}

} // namespace testing
