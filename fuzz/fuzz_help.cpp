// Fuzz target: the help screen for arbitrary program names (any bytes, as the first
// argument may hold). Property: the screen is "Usage: ", the name, and then exactly
// the text that follows the name for every other name; the name is never wrapped,
// escaped or cut.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/command_line.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string rest = [] {
        const std::string empty = zelk::detail::help_screen_text("");
        const std::string_view usage = "Usage: ";
        if (empty.compare(0, usage.size(), usage) != 0) {
            fuzz::property_failed("help screen starts with the usage line", empty);
        }
        return empty.substr(usage.size());
    }();
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string screen = zelk::detail::help_screen_text(name);
    FUZZ_CHECK(screen == "Usage: " + std::string(name) + rest, screen);
    return 0;
}
