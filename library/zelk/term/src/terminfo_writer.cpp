/*
 * Turns terminfo capabilities into bytes on an output stream, to choose a foreground colour or to
 * reset the terminal. Both operations look up a capability string in the entry and pass it to
 * emit, which expands it, removes padding markers and writes the rest. They answer false when the
 * terminal has nothing suitable, and an error only when expanding or writing fails.
 */
#include "term/terminfo_writer.hpp"

#include "term/terminfo/parm.hpp"

namespace zelk::detail::term {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

/// The length of the padding marker at the start of `bytes`, or 0 when there is none:
/// "$<", a number with at least one digit and at most one decimal point, at most one
/// "*" and one "/" in either order, then ">".
std::size_t padding_marker_length(std::string_view bytes) {
    if (bytes.size() < 3 || bytes[0] != '$' || bytes[1] != '<') {
        return 0;
    }
    std::size_t i = 2;
    bool digits = false;
    while (i < bytes.size() && is_digit(bytes[i])) {
        digits = true;
        ++i;
    }
    if (i < bytes.size() && bytes[i] == '.') {
        ++i;
        while (i < bytes.size() && is_digit(bytes[i])) {
            digits = true;
            ++i;
        }
    }
    // "$<.>" ends here: a point without digits is not a number, so the bytes count as ordinary
    // text.
    if (!digits) {
        return 0;
    }
    bool star = false;
    bool slash = false;
    for (; i < bytes.size(); ++i) {
        if (bytes[i] == '*' && !star) {
            star = true;
        } else if (bytes[i] == '/' && !slash) {
            slash = true;
        } else {
            break;
        }
    }
    if (i < bytes.size() && bytes[i] == '>') {
        return i + 1;
    }
    return 0;
}

} // namespace

// Drops the markers without waiting for the delay they ask for. Only the input is scanned, so
// "$$<5><5>" becomes "$<5>" and is not stripped a second time.
std::string strip_padding(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t marker = padding_marker_length(bytes);
        if (marker != 0) {
            bytes.remove_prefix(marker);
        } else {
            out.push_back(bytes.front());
            bytes.remove_prefix(1);
        }
    }
    return out;
}

TerminfoWriter::TerminfoWriter(TerminfoEntry entry, OutputStream& output)
    : entry_(std::move(entry)), output_(output) {
    const auto colors = entry_.numbers.find("colors");
    // A colour count without both setaf and setab is ignored, and colour_count_ keeps its initial
    // value.
    if (colors != entry_.numbers.end() && entry_.strings.contains("setaf") &&
        entry_.strings.contains("setab")) {
        colour_count_ = colors->second;
    }
}

IoStatus TerminfoWriter::emit(const std::string& capability,
                              std::span<const std::int32_t> parameters) {
    // Fresh for each call, so no variable carries over from one capability to the next.
    VariableSet variables;
    auto expanded = expand_capability(capability, parameters, variables);
    if (!expanded) {
        return IoError::custom(IoErrorKind::InvalidData, expanded.error());
    }
    return output_.write_all(strip_padding(expanded.value()));
}

IoResult<bool> TerminfoWriter::set_foreground(Colour colour) {
    // A bright colour falls back to its normal one on a terminal with fewer colours.
    if (colour >= 8 && colour <= 15 && colour >= colour_count_) {
        colour -= 8;
    }
    if (colour >= colour_count_) {
        return false;
    }
    const auto setaf = entry_.strings.find("setaf");
    if (setaf == entry_.strings.end()) {
        return false;
    }
    const std::int32_t parameter = static_cast<std::int32_t>(colour);
    if (auto status = emit(setaf->second, std::span(&parameter, 1)); !status) {
        return std::move(status).error();
    }
    return true;
}

IoResult<bool> TerminfoWriter::reset() {
    // The first capability present is the only one tried; an error from it is returned, not
    // answered with the next name.
    for (const char* name : {"sgr0", "sgr", "op"}) {
        const auto capability = entry_.strings.find(name);
        if (capability == entry_.strings.end()) {
            continue;
        }
        if (auto status = emit(capability->second, {}); !status) {
            return std::move(status).error();
        }
        return true;
    }
    return false;
}

} // namespace zelk::detail::term
