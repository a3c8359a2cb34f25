/*
 * Parses text by recursive descent in one forward pass, with a single cursor shared by the parsing
 * routines. The entry point checks the encoding, then hands over to a dispatcher that picks a
 * routine from the next byte; arrays and objects call the dispatcher again for their children, one
 * level deeper. A false from any routine ends the whole parse, and the partly filled tree is
 * dropped. Each routine that succeeds leaves the cursor just past what it consumed, so its caller
 * can go on from there.
 */
#pragma once
// A strict JSON reader for the fuzz properties (RFC 8259): UTF-8 input only, no
// trailing commas, no leading zeros, no lone surrogates, no duplicate keys, no
// control characters inside strings, nothing after the value but white space. It
// builds a small tree so the properties can compare decoded strings with what was
// written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.hpp"

namespace fuzz {

// The type tells which of the other fields has meaning; the rest keep their defaults. Members stay
// in source order, and numbers stay as text, so 1e400 or 1.50 loses nothing to conversion.
struct Json {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    std::string text{}; // the decoded string, or the number's spelling
    std::vector<Json> items{};
    std::vector<std::pair<std::string, Json>> members{};

    // Linear search that also gives null for a value that is not an object, since its member list
    // is empty. The pointer refers into the list and is invalidated when the list grows.
    const Json* member(std::string_view key) const {
        for (const auto& [k, v] : members) {
            if (k == key) {
                return &v;
            }
        }
        return nullptr;
    }
};

class JsonReader {
public:
    /// The value of the whole text, or nothing when it is not exactly one JSON value.
    static std::optional<Json> parse(std::string_view text) {
        // Checking the encoding once here lets string() copy bytes of 0x80 and above one at a time
        // without looking at them.
        if (!zelk::detail::utf8::is_valid(text)) {
            return std::nullopt;
        }
        JsonReader reader(text);
        Json value;
        reader.skip_space();
        if (!reader.value(value, 0)) {
            return std::nullopt;
        }
        reader.skip_space();
        // Anything left over makes the text invalid: for "1 2" the cursor stops at 2 while the
        // size is 3.
        if (reader.pos_ != text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // Bounds the recursion. The outermost value has depth 0, so 65 nested arrays are accepted and
    // a value inside the 65th is refused.
    static constexpr int kMaxDepth = 64;

    bool at_end() const { return pos_ >= s_.size(); }
    // Has no bounds check; callers test at_end() first.
    char peek() const { return s_[pos_]; }

    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++pos_;
        }
    }

    // Moves the cursor only on a match. Near the end substr returns a shorter piece, which simply
    // compares unequal.
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }

    // Expects a freshly made Json: the null and false cases set no more than they must and rely on
    // the defaults. The type is stored before the content is checked, so the output means nothing
    // when this returns false.
    bool value(Json& out, int depth) {
        if (at_end() || depth > kMaxDepth) {
            return false;
        }
        switch (peek()) {
        case '{':
            return object(out, depth);
        case '[':
            return array(out, depth);
        case '"':
            out.type = Json::Type::String;
            return string(out.text);
        case 't':
            out.type = Json::Type::Bool;
            out.boolean = true;
            return literal("true");
        case 'f':
            out.type = Json::Type::Bool;
            return literal("false");
        case 'n':
            return literal("null");
        // Any other first byte lands here, and number() refuses it unless it is a minus sign or a
        // digit.
        default:
            out.type = Json::Type::Number;
            return number(out.text);
        }
    }

    bool object(Json& out, int depth) {
        out.type = Json::Type::Object;
        ++pos_; // '{'
        skip_space();
        // The empty object is handled before the loop, because the loop demands a key on each
        // pass. That is also what rejects the trailing comma in {"a":1,}.
        if (!at_end() && peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_space();
            std::string key;
            if (at_end() || peek() != '"' || !string(key)) {
                return false;
            }
            if (out.member(key) != nullptr) {
                return false; // duplicate key
            }
            skip_space();
            if (at_end() || peek() != ':') {
                return false;
            }
            ++pos_;
            skip_space();
            Json v;
            if (!value(v, depth + 1)) {
                return false;
            }
            out.members.emplace_back(std::move(key), std::move(v));
            skip_space();
            if (at_end()) {
                return false;
            }
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return true;
            }
            return false;
        }
    }

    bool array(Json& out, int depth) {
        out.type = Json::Type::Array;
        ++pos_; // '['
        skip_space();
        // As with objects, the empty case stands outside the loop; after a comma a value is
        // required, so [1,] fails at the bracket.
        if (!at_end() && peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_space();
            Json v;
            if (!value(v, depth + 1)) {
                return false;
            }
            out.items.push_back(std::move(v));
            skip_space();
            if (at_end()) {
                return false;
            }
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return true;
            }
            return false;
        }
    }

    bool digits() {
        const std::size_t start = pos_;
        while (!at_end() && peek() >= '0' && peek() <= '9') {
            ++pos_;
        }
        return pos_ > start;
    }

    bool number(std::string& out) {
        const std::size_t start = pos_;
        if (!at_end() && peek() == '-') {
            ++pos_;
        }
        if (at_end()) {
            return false;
        }
        // A leading zero stands alone. For "01" this routine succeeds after the 0, and the caller
        // then rejects the leftover 1.
        if (peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            return false;
        }
        if (!at_end() && peek() == '.') {
            ++pos_;
            if (!digits()) {
                return false;
            }
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) {
                ++pos_;
            }
            if (!digits()) {
                return false;
            }
        }
        out.assign(s_.substr(start, pos_ - start));
        return true;
    }

    // Reads exactly four hex digits of either case, most significant first: 00e9 gives 0xE9. The
    // subtraction in the length check cannot wrap, because the cursor stays within the text.
    bool hex4(std::uint32_t& value) {
        if (s_.size() - pos_ < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // Appends the decoded text to the output, which must be empty on entry, and leaves the cursor
    // after the closing quote.
    bool string(std::string& out) {
        ++pos_; // opening quote
        for (;;) {
            if (at_end()) {
                return false;
            }
            // The unsigned type matters: with a signed char, bytes of 0x80 and above would be
            // negative and fail the control character test.
            const auto c = static_cast<unsigned char>(s_[pos_++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false; // control characters must be escaped
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_end()) {
                return false;
            }
            const char e = s_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp)) {
                    return false;
                }
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return false; // a low surrogate without its high half
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                        return false;
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                zelk::detail::utf8::append(out, static_cast<char32_t>(cp));
                break;
            }
            default:
                return false;
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

} // namespace fuzz
