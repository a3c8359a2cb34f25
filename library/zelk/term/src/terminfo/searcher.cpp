/*
 * Finds the compiled terminfo file for a terminal and reads it into a TerminfoEntry. Loading
 * starts from a TerminfoEnvironment, passed in or read from the process, builds an ordered
 * directory list from it, probes that list for the terminal's file and feeds the file through a
 * buffer to the parser. The first path that exists decides: if it then fails to open or parse,
 * later directories are not tried. Failures come back as a TerminfoError, except where the
 * built-in mintty entry takes their place.
 */
#include "term/terminfo/searcher.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "base/utf8.hpp"
#include "platform/env.hpp"
#include "platform/file.hpp"
#include "term/terminfo/parser/compiled.hpp"

namespace zelk::detail::term {

namespace {

constexpr const char* kDefaultDirectory = "/usr/share/terminfo";
constexpr std::array<const char*, 4> kSystemDirectories = {
    "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"};

/// Serves a file to the parser through a fixed buffer, so the parser's small reads
/// do not each become a system call.
class BufferedFileReader final : public ByteReader {
public:
    explicit BufferedFileReader(platform::InputFile file) : file_(std::move(file)) {}

    // Refills only when all buffered bytes have been handed out, so a call can return less than
    // was asked for before the end of the file: with 10 bytes left and 16 wanted it gives 10, and
    // the caller has to call again for the rest.
    IoResult<std::size_t> read(char* buffer, std::size_t size) override {
        if (position_ == filled_) {
            auto n = file_.read(buffer_.data(), buffer_.size());
            if (!n) {
                return std::move(n).error();
            }
            // Changed only after a successful read, so after an error the buffer still counts as
            // used up and the next call goes to the file again.
            position_ = 0;
            filled_ = n.value();
        }
        const std::size_t available = filled_ - position_;
        const std::size_t n = size < available ? size : available;
        std::copy_n(buffer_.data() + position_, n, buffer);
        position_ += n;
        return n;
    }

private:
    platform::InputFile file_;
    std::array<char, 8192> buffer_{};
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};

} // namespace

// The order is the search priority. TERMINFO comes first; after it a set TERMINFO_DIRS replaces
// the home and system directories rather than adding to them. Nothing here checks that a directory
// exists.
std::vector<std::string> terminfo_directories(const TerminfoEnvironment& environment) {
    std::vector<std::string> directories;
    if (environment.terminfo) {
        directories.push_back(*environment.terminfo);
    }
    if (environment.terminfo_dirs) {
        // Every piece, empty ones included (an empty piece means the default directory).
        std::string_view rest = *environment.terminfo_dirs;
        // "/a::/b" gives /a, /usr/share/terminfo and /b; "/a:" gives /a and the default. The loop
        // ends after the piece that has no colon behind it, so even an empty value yields one
        // directory.
        for (;;) {
            const auto colon = rest.find(':');
            const std::string_view piece = rest.substr(0, colon);
            directories.emplace_back(piece.empty() ? std::string_view(kDefaultDirectory) : piece);
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    } else {
        if (environment.home) {
            directories.push_back(platform::join_path(*environment.home, ".terminfo"));
        }
        directories.insert(directories.end(), kSystemDirectories.begin(), kSystemDirectories.end());
    }
    return directories;
}

namespace {

TerminfoError io_error(IoError error) {
    TerminfoError failure;
    failure.kind = TerminfoError::Kind::Io;
    failure.io = std::move(error);
    return failure;
}

// A file that is not found or cannot be opened gives kind Io; a file the parser rejects gives kind
// Malformed with the parser's own message.
Result<TerminfoEntry, TerminfoError> read_entry(const std::string& term,
                                                const TerminfoEnvironment& environment) {
    using R = Result<TerminfoEntry, TerminfoError>;
    const auto path = find_terminfo_file(term, environment);
    if (!path) {
        return R::fail(io_error(IoError::custom(IoErrorKind::NotFound, "terminfo file not found")));
    }
    auto file = platform::InputFile::open(*path);
    if (!file) {
        return R::fail(io_error(std::move(file).error()));
    }
    BufferedFileReader reader(std::move(file).value());
    auto parsed = parse_terminfo(reader);
    if (!parsed) {
        TerminfoError failure;
        failure.kind = TerminfoError::Kind::Malformed;
        failure.message = std::move(parsed).error();
        return R::fail(std::move(failure));
    }
    return R::ok(std::move(parsed).value());
}

} // namespace

TerminfoEnvironment TerminfoEnvironment::from_process() {
    TerminfoEnvironment environment;
    environment.term = platform::env_text("TERM");
    environment.terminfo = platform::env_path("TERMINFO");
    environment.terminfo_dirs = platform::env_text("TERMINFO_DIRS");
    environment.home = platform::home_directory();
    environment.msyscon = platform::env_text("MSYSCON");
    return environment;
}

std::optional<std::string> find_terminfo_file(std::string_view term,
                                              const TerminfoEnvironment& environment) {
    // Without this check there would be no first byte for term[0] below to read.
    if (term.empty()) {
        return std::nullopt;
    }
    // The first character, whole: a multi-byte character names its directory by all
    // its bytes. Invalid text is taken byte by byte.
    std::size_t invalid_length = 0;
    char32_t code_point = 0;
    std::size_t length = utf8::sequence_length(term, invalid_length, code_point);
    if (length == 0) {
        length = 1;
        // The cast keeps a byte above 0x7f from being sign-extended where char is signed: 0xE9
        // must give "e9", not "ffffffe9".
        code_point = static_cast<unsigned char>(term[0]);
    }
    const std::string first(term.substr(0, length));
    // A 32-bit code point needs at most eight hex digits and a terminator, so snprintf does not
    // truncate and hex_length is the true length.
    char hex[16];
    const int hex_length =
        std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(code_point));
    const std::string hex_directory(hex, static_cast<std::size_t>(hex_length));

    for (const std::string& directory : terminfo_directories(environment)) {
        if (!platform::path_exists(directory)) {
            continue;
        }
        // Both directory layouts are tried before moving to the next directory: "xterm" is looked
        // for under "x" and then under "78".
        for (const std::string* sub : {&first, &hex_directory}) {
            std::string candidate = platform::join_path(platform::join_path(directory, *sub), term);
            if (platform::path_exists(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

Result<TerminfoEntry, TerminfoError> load_terminfo(const TerminfoEnvironment& environment) {
    using R = Result<TerminfoEntry, TerminfoError>;
    // This returns before the mintty check below, so MSYSCON makes no difference when TERM is
    // unset.
    if (!environment.term) {
        return R::fail(TerminfoError{});
    }
    auto result = read_entry(*environment.term, environment);
    // Replaces every failure of read_entry, a malformed file as well as a missing one. A file that
    // was read successfully wins over the built-in entry.
    if (!result && environment.msyscon == "mintty.exe") {
        return R::ok(mintty_entry());
    }
    return result;
}

Result<TerminfoEntry, TerminfoError> load_terminfo() {
    return load_terminfo(TerminfoEnvironment::from_process());
}

// Holds the count and both colour strings that TerminfoWriter wants before it takes over a colour
// count, plus sgr0 for its reset. Parameter 1 expands setaf to ESC[31m.
TerminfoEntry mintty_entry() {
    TerminfoEntry entry;
    entry.names = {"cygwin"};
    entry.numbers.emplace("colors", 8);
    entry.strings.emplace("sgr0", "\x1b[0m");
    entry.strings.emplace("bold", "\x1b[1m");
    entry.strings.emplace("setaf", "\x1b[3%p1%dm");
    entry.strings.emplace("setab", "\x1b[4%p1%dm");
    return entry;
}

} // namespace zelk::detail::term
