// Fuzz target: expansion of terminfo parameterised strings.
// Input: one byte n (parameters, taken modulo 13 so that more than nine occur), n
// little-endian 32-bit parameters, then the capability bytes.
// Properties: no crash or undefined behaviour (divisions, shifts and overflows
// included); the output stays within a fixed bound per input byte (field widths and
// zero fills are capped); the same input always gives the same result; text without
// "%" comes back unchanged; an error leaves the caller's variables as they were up to
// the failing step only (checked by determinism of the resulting set).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "term/terminfo/parm.hpp"

namespace {

using zelk::detail::term::Value;
using zelk::detail::term::VariableSet;

/// The most one capability byte may add to the output: a conversion ends a "%"
/// sequence and writes at most a capped field (65535) plus a sign, a blank and an
/// "0x" prefix around a 32-bit number.
constexpr std::size_t kMaxOutputPerByte = 65535 + 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::size_t count = data[0] % 13;
    std::size_t at = 1;
    std::vector<Value> params;
    while (params.size() < count && at + 4 <= size) {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            bits |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
        }
        params.push_back(static_cast<Value>(bits));
        at += 4;
    }
    const std::string_view capability(reinterpret_cast<const char*>(data) + at, size - at);

    VariableSet first_vars;
    VariableSet second_vars;
    const auto first = zelk::detail::term::expand_capability(capability, params, first_vars);
    const auto second = zelk::detail::term::expand_capability(capability, params, second_vars);

    FUZZ_CHECK(first.has_value() == second.has_value(), capability);
    FUZZ_CHECK(std::memcmp(&first_vars, &second_vars, sizeof first_vars) == 0, capability);
    if (first) {
        FUZZ_CHECK(first.value() == second.value(), capability);
        FUZZ_CHECK(first.value().size() <= capability.size() * kMaxOutputPerByte,
                   std::to_string(first.value().size()) + " bytes of output");
        if (capability.find('%') == std::string_view::npos) {
            FUZZ_CHECK(first.value() == capability, capability);
        }
    } else {
        FUZZ_CHECK(first.error() == second.error(), first.error());
        FUZZ_CHECK(!first.error().empty(), capability);
    }
    return 0;
}
