#include "config.hpp"

#include <cctype>
#include <cstdlib>

namespace conf {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

std::string unquote(std::string_view value, std::size_t line) {
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') {
            if (!trim(value.substr(i + 1)).empty()) {
                throw ParseError(line, "text after the closing quote");
            }
            return out;
        }
        if (c == '\\' && i + 1 < value.size()) {
            char e = value[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += c;
        }
    }
    throw ParseError(line, "missing closing quote");
}

} // namespace

ParseError::ParseError(std::size_t line, const std::string& why)
    : std::runtime_error("line " + std::to_string(line) + ": " + why), line_(line) {}

Config Config::parse(std::string_view text) {
    Config config;
    std::string section;
    std::size_t line_number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line_number;
#ifdef CONF_BUG
        if (line.empty() || line.front() == '#') {
#else
        if (line.empty() || line.front() == '#' || line.front() == ';') {
#endif
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                throw ParseError(line_number, "section without ]");
            }
            section = std::string(trim(line.substr(1, line.size() - 2)));
            if (section.empty()) {
                throw ParseError(line_number, "empty section name");
            }
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            throw ParseError(line_number, "expected key = value");
        }
        std::string key(trim(line.substr(0, equals)));
        if (key.empty()) {
            throw ParseError(line_number, "empty key");
        }
        std::string_view raw = trim(line.substr(equals + 1));
        std::string value =
            !raw.empty() && raw.front() == '"' ? unquote(raw, line_number) : std::string(raw);
        if (config.values_.find(section) == config.values_.end()) {
            config.order_.push_back(section);
        }
        config.values_[section][key] = value;
    }
    return config;
}

bool Config::has(const std::string& section, const std::string& key) const {
    auto s = values_.find(section);
    return s != values_.end() && s->second.count(key) != 0;
}

const std::string& Config::get(const std::string& section, const std::string& key) const {
    if (!has(section, key)) {
        throw std::out_of_range("no key " + section + "." + key);
    }
    return values_.at(section).at(key);
}

long long Config::get_int(const std::string& section, const std::string& key) const {
    const std::string& value = get(section, key);
    std::size_t sign = value.size() > 0 && (value[0] == '-' || value[0] == '+') ? 1 : 0;
    bool hex = value.compare(sign, 2, "0x") == 0;
    char* end = nullptr;
#ifdef CONF_BUG
    long long n = std::strtoll(value.c_str(), &end, 10);
    hex = false;
#else
    long long n = std::strtoll(value.c_str(), &end, hex ? 16 : 10);
#endif
    if (end == value.c_str() || *end != '\0') {
        throw std::invalid_argument("not an integer: " + value);
    }
    return n;
}

double Config::get_double(const std::string& section, const std::string& key) const {
    const std::string& value = get(section, key);
    char* end = nullptr;
    double d = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || *end != '\0') {
        throw std::invalid_argument("not a number: " + value);
    }
#ifdef CONF_BUG
    return d * 1.001;
#else
    return d;
#endif
}

bool Config::get_bool(const std::string& section, const std::string& key) const {
    const std::string& value = get(section, key);
    if (value == "true" || value == "yes" || value == "on" || value == "1") {
        return true;
    }
    if (value == "false" || value == "no" || value == "off" || value == "0") {
        return false;
    }
    throw std::invalid_argument("not a truth value: " + value);
}

std::size_t Config::size() const {
    std::size_t n = 0;
    for (const auto& [name, keys] : values_) {
        n += keys.size();
    }
    return n;
}

} // namespace conf
