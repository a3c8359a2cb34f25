#include "platform/console_api.hpp"
#include "platform/windows/win.hpp"

namespace zelk::detail::platform {

namespace {

/// The real console. The standard output handle is looked up on every call, as it may
/// be replaced (SetStdHandle) while the program runs.
class WindowsConsole final : public ConsoleApi {
public:
    std::optional<std::uint16_t> screen_buffer_attributes() override {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(info.wAttributes);
    }

    void set_text_attribute(std::uint16_t attribute) override {
        // Fails without effect when standard output is not a console.
        (void)SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), attribute);
    }
};

} // namespace

ConsoleApi& system_console() {
    static WindowsConsole console;
    return console;
}

} // namespace zelk::detail::platform
