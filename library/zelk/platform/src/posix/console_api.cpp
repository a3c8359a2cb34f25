#include "platform/console_api.hpp"

namespace zelk::detail::platform {

namespace {
/// There is no Windows console here: every call fails, so the console colour back end
/// behaves as a plain writer.
class NoConsole final : public ConsoleApi {
public:
    std::optional<std::uint16_t> screen_buffer_attributes() override { return std::nullopt; }
    void set_text_attribute(std::uint16_t) override {}
};
} // namespace

ConsoleApi& system_console() {
    static NoConsole console;
    return console;
}

} // namespace zelk::detail::platform
