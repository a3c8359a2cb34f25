#pragma once
// A small configuration-file reader, the library under test in the comparison of test
// frameworks (README.md): sections, `key = value` lines, comments, quoted values,
// numbers, and errors that name their line.

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace conf {

/// A line that cannot be read; what() reads "line N: why".
class ParseError : public std::runtime_error {
public:
    ParseError(std::size_t line, const std::string& why);
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

class Config {
public:
    /// Reads the text: `[section]` lines, `key = value` lines (a value may be quoted,
    /// with \" \\ \n \t escapes), `#` and `;` comments, blank lines.
    static Config parse(std::string_view text);

    /// The names of the sections in order of appearance ("" for keys before any).
    const std::vector<std::string>& sections() const { return order_; }
    bool has(const std::string& section, const std::string& key) const;
    /// The value; std::out_of_range naming the key when there is none.
    const std::string& get(const std::string& section, const std::string& key) const;
    /// The value as an integer (decimal, or hexadecimal after 0x; a sign allowed).
    long long get_int(const std::string& section, const std::string& key) const;
    double get_double(const std::string& section, const std::string& key) const;
    bool get_bool(const std::string& section, const std::string& key) const;
    std::size_t size() const;

private:
    std::map<std::string, std::map<std::string, std::string>> values_;
    std::vector<std::string> order_;
};

} // namespace conf
