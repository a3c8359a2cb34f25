// The parts of the matchers that do not depend on the matched type: descriptions,
// text tests, regular expressions, the unordered pairing and the MATCHER descriptions.

#include <cctype>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "gmock/gmock.h"

namespace testing {

namespace internal {

// Eq and Ne swap texts under negation, while the ordering relations negate in words: a negated Lt
// reads "isn't <", not "is >=". The results are string literals, so callers have nothing to free.
const char* relation_text(Relation relation, bool negated) {
    switch (relation) {
    case Relation::Eq:
        return negated ? "isn't equal to" : "is equal to";
    case Relation::Ne:
        return negated ? "is equal to" : "isn't equal to";
    case Relation::Lt:
        return negated ? "isn't <" : "is <";
    case Relation::Gt:
        return negated ? "isn't >" : "is >";
    case Relation::Le:
        return negated ? "isn't <=" : "is <=";
    case Relation::Ge:
        return negated ? "isn't >=" : "is >=";
    }
    return "";
}

// Drops the inline namespaces that libstdc++ and libc++ put into their type names, so that a type
// reads the same in messages with either library.
std::string without_library_versions(std::string name) {
    for (const std::string_view inline_namespace : {"std::__cxx11::", "std::__1::"}) {
        for (std::size_t at = name.find(inline_namespace); at != std::string::npos;
             at = name.find(inline_namespace, at)) {
            // The 5 characters of "std::" stay and the rest goes: "std::__cxx11::list" loses 9
            // characters and becomes "std::list". The search goes on from the same place and so
            // reaches later occurrences, such as those in template arguments.
            name.erase(at + 5, inline_namespace.size() - 5);
        }
    }
    return name;
}

const char* pair_relation_text(Relation relation) {
    switch (relation) {
    case Relation::Eq:
        return "an equal pair";
    case Relation::Ne:
        return "an unequal pair";
    case Relation::Lt:
        return "a pair where the first < the second";
    case Relation::Gt:
        return "a pair where the first > the second";
    case Relation::Le:
        return "a pair where the first <= the second";
    case Relation::Ge:
        return "a pair where the first >= the second";
    }
    return "";
}

namespace {

// The sign-and-magnitude bits of a number as an unsigned integer that grows with the
// number, so that neighbouring numbers differ by one.
template <class Bits, class F>
Bits biased(F value) {
    Bits bits = 0;
    static_assert(sizeof(Bits) == sizeof(F));
    std::memcpy(&bits, &value, sizeof(F));
    constexpr Bits sign = Bits(1) << (sizeof(Bits) * 8 - 1);
    // Negative numbers are mirrored below the sign bit and the others moved above it. For a float,
    // +0 gives 0x80000000, and so does -0, as ~0x80000000 + 1, which puts the two zeros at
    // distance 0. The smallest positive number gives 0x80000001, its negative 0x7fffffff.
    return (bits & sign) != 0 ? static_cast<Bits>(~bits + 1) : static_cast<Bits>(bits | sign);
}

// Measures the distance in representable numbers, so the tolerance grows with the operands: one
// step is about 1.2e-7 just above 1.0f but 0.0625 at 1e6f. The larger value comes first in the
// subtraction because the unsigned result would otherwise wrap.
template <class Bits, class F>
bool within_four_ulps(F a, F b) {
    const Bits x = biased<Bits>(a);
    const Bits y = biased<Bits>(b);
    return (x >= y ? x - y : y - x) <= 4;
}

} // namespace

bool almost_equal(float a, float b) {
    return within_four_ulps<std::uint32_t>(a, b);
}

bool almost_equal(double a, double b) {
    return within_four_ulps<std::uint64_t>(a, b);
}

// Folds case byte by byte with tolower, so the result follows the current C locale and multi-byte
// characters are not folded as a unit. The casts to unsigned char keep negative char values out of
// tolower, which is not defined for them.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i != a.size(); ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return false;
        }
    }
    return true;
}

// An empty operand satisfies Substring, Prefix and Suffix whatever the text is, but Equal only if
// the text is empty too.
bool text_test_holds(TextTest test, const std::string& text, const std::string& operand) {
    switch (test) {
    case TextTest::Substring:
        return text.find(operand) != std::string::npos;
    case TextTest::Prefix:
        return text.size() >= operand.size() && text.compare(0, operand.size(), operand) == 0;
    case TextTest::Suffix:
        // The size check has to come first: for a shorter text the unsigned subtraction would
        // wrap, and compare throws std::out_of_range for a start past the end. With "abc" and "bc"
        // it compares 2 characters from position 1.
        return text.size() >= operand.size() &&
               text.compare(text.size() - operand.size(), operand.size(), operand) == 0;
    case TextTest::Equal:
        return text == operand;
    }
    return false;
}

// In the Equal case expect_ says whether equality is wanted and negation whether the opposite is
// being described. When expect_ is false and negation is true, the two cancel out and the text
// reads "is equal to".
void TextMatcher::describe(std::ostream* os, bool negation) const {
    switch (test_) {
    case TextTest::Equal:
        *os << (expect_ != negation ? "is " : "isn't ") << "equal to ";
        if (!case_sensitive_) {
            *os << "(ignoring case) ";
        }
        break;
    case TextTest::Substring:
        *os << (negation ? "has no substring " : "has substring ");
        break;
    case TextTest::Prefix:
        *os << (negation ? "doesn't start with " : "starts with ");
        break;
    case TextTest::Suffix:
        *os << (negation ? "doesn't end with " : "ends with ");
        break;
    }
    print_into(operand_, os);
}

// Compiles the pattern once, with the POSIX extended grammar. std::regex throws std::regex_error
// for a malformed pattern, so the error appears where the matcher is built, not at its first use.
class RE {
public:
    explicit RE(const std::string& pattern) : regex_(pattern, std::regex::extended) {}
    const std::regex& regex() const { return regex_; }

private:
    std::regex regex_;
};

// Copies of the matcher can share the one compiled expression, which is const. The pattern text is
// kept beside it for the descriptions.
RegexMatcher::RegexMatcher(const std::string& pattern, bool full_match)
    : regex_(std::make_shared<const RE>(pattern)), pattern_(pattern), full_match_(full_match) {}

// A full match needs the whole text to fit the pattern, a search only some part of it: "b+" on
// "abbc" fails the first and passes the second.
bool RegexMatcher::matches(const std::string& text) const {
    return full_match_ ? std::regex_match(text, regex_->regex())
                       : std::regex_search(text, regex_->regex());
}

void RegexMatcher::DescribeTo(std::ostream* os) const {
    *os << (full_match_ ? "matches" : "contains") << " regular expression ";
    print_into(pattern_, os);
}

void RegexMatcher::DescribeNegationTo(std::ostream* os) const {
    *os << "doesn't " << (full_match_ ? "match" : "contain") << " regular expression ";
    print_into(pattern_, os);
}

std::string elements_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " element" : " elements");
}

// An exact match with no matcher or a single one has its own wording and returns early. Otherwise
// a header is followed by one line for each matcher. Negation changes only the header, because it
// denies the pairing as a whole; the lines below keep the plain DescribeTo.
void UnorderedBase::describe(std::ostream* os, bool negation) const {
    const bool exact = require_ == UnorderedRequire::ExactMatch;
    if (exact) {
        if (describers_.empty()) {
            *os << (negation ? "isn't empty" : "is empty");
            return;
        }
        if (describers_.size() == 1) {
            // "One element, and it fits" can fail in two ways, by a wrong count or by an element
            // that doesn't fit, so the negated text names both.
            if (negation) {
                *os << "doesn't have " << elements_text(1) << ", or has " << elements_text(1)
                    << " that ";
                describers_[0]->DescribeNegationTo(os);
            } else {
                *os << "has " << elements_text(1) << " and that element ";
                describers_[0]->DescribeTo(os);
            }
            return;
        }
        if (negation) {
            *os << "doesn't have " << elements_text(describers_.size())
                << ", or there exists no permutation of elements such that:\n";
        } else {
            *os << "has " << elements_text(describers_.size())
                << " and there exists some permutation of elements such that:\n";
        }
    } else if (require_ == UnorderedRequire::Superset) {
        *os << (negation ? "no" : "a")
            << " surjection from elements to requirements exists such "
               "that:\n";
    } else {
        *os << (negation ? "no" : "an")
            << " injection from elements to requirements exists such "
               "that:\n";
    }
    const char* separator = "";
    for (std::size_t i = 0; i != describers_.size(); ++i) {
        *os << separator;
        if (exact) {
            *os << " - element #" << i << " ";
        } else {
            *os << " - an element ";
        }
        describers_[i]->DescribeTo(os);
        separator = exact ? ", and\n" : "\n";
    }
}

namespace {

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// The largest pairing of elements with matchers (augmenting paths, elements in order).
class Pairing {
public:
    // left_ maps an element to its matcher and right_ a matcher to its element, with unused
    // standing for none. The matrix is held by reference and must outlive this object.
    explicit Pairing(const MatchMatrix& matrix)
        : matrix_(matrix), left_(matrix.LhsSize(), unused), right_(matrix.RhsSize(), unused) {}

    Pairs compute() {
        std::vector<char> seen;
        for (std::size_t element = 0; element < matrix_.LhsSize(); ++element) {
            // Cleared for each element, since a matcher visited in one search must be open to the
            // next.
            seen.assign(matrix_.RhsSize(), 0);
            augment(element, seen);
        }
        Pairs pairs;
        for (std::size_t element = 0; element < left_.size(); ++element) {
            if (left_[element] != unused) {
                pairs.emplace_back(element, left_[element]);
            }
        }
        return pairs;
    }

private:
    static constexpr std::size_t unused = static_cast<std::size_t>(-1);

    // Takes a free matcher, or a taken one whose element can move. If element 0 fits matchers 0
    // and 1 and element 1 fits only matcher 0, element 0 first takes 0. Element 1 then asks for 0,
    // the recursion moves element 0 to matcher 1, and the pairs are (0, 1) and (1, 0).
    bool augment(std::size_t element, std::vector<char>& seen) {
        for (std::size_t matcher = 0; matcher < matrix_.RhsSize(); ++matcher) {
            if (seen[matcher] != 0 || !matrix_.HasEdge(element, matcher)) {
                continue;
            }
            // Marked before the recursion, so one search tries a matcher at most once and cannot
            // go round in circles.
            seen[matcher] = 1;
            if (right_[matcher] == unused || augment(right_[matcher], seen)) {
                left_[element] = matcher;
                right_[matcher] = element;
                return true;
            }
        }
        return false;
    }

    const MatchMatrix& matrix_;
    std::vector<std::size_t> left_;
    std::vector<std::size_t> right_;
};

void write_pairs(const Pairs& pairs, std::ostream& os) {
    os << "{";
    const char* separator = "";
    for (const auto& [element, matcher] : pairs) {
        os << separator << "\n  (element #" << element << ", matcher #" << matcher << ")";
        separator = ",";
    }
    os << "\n}";
}

// Reads the enumerators as bit sets: a value with both bits goes through the Superset and the
// Subset checks of verify and find_pairing.
bool requires_side(UnorderedRequire have, UnorderedRequire side) {
    return (static_cast<unsigned>(have) & static_cast<unsigned>(side)) != 0;
}

} // namespace

// Works in two stages: it first names the matchers and elements that have no candidate at all,
// then looks for a one-to-one pairing. printed is read by element index, so it needs an entry for
// each unmatched element when the listener is interested.
bool UnorderedBase::verify(const std::vector<std::string>& printed, const MatchMatrix& matrix,
                           MatchResultListener* listener) const {
    bool result = true;
    std::vector<char> element_matched(matrix.LhsSize(), 0);
    std::vector<char> matcher_matched(matrix.RhsSize(), 0);
    for (std::size_t e = 0; e < matrix.LhsSize(); ++e) {
        for (std::size_t m = 0; m < matrix.RhsSize(); ++m) {
            if (matrix.HasEdge(e, m)) {
                element_matched[e] = 1;
                matcher_matched[m] = 1;
            }
        }
    }
    if (requires_side(require_, UnorderedRequire::Superset)) {
        const char* separator = "where the following matchers don't match any elements:\n";
        for (std::size_t m = 0; m < matcher_matched.size(); ++m) {
            if (matcher_matched[m] != 0) {
                continue;
            }
            result = false;
            if (listener->IsInterested()) {
                *listener << separator << "matcher #" << m << ": ";
                describers_[m]->DescribeTo(listener->stream());
                separator = ",\n";
            }
        }
    }
    if (requires_side(require_, UnorderedRequire::Subset)) {
        const char* separator = "where the following elements don't match any matchers:\n";
        // The joining words are needed only if the matchers' list above found something, and outer
        // is emptied after its first use so that they appear once.
        const char* outer = result ? "" : "\nand ";
        for (std::size_t e = 0; e < element_matched.size(); ++e) {
            if (element_matched[e] != 0) {
                continue;
            }
            result = false;
            if (listener->IsInterested()) {
                *listener << outer << separator << "element #" << e << ": " << printed[e];
                separator = ",\n";
                outer = "";
            }
        }
    }
    // A candidate for everyone is not yet a pairing: if element 0 fits matchers 0, 1 and 2 while
    // elements 1 and 2 fit only matcher 0, both lists above stay empty, yet only 2 of 3 can be
    // paired. After a failure above, the search is skipped.
    return result && find_pairing(matrix, listener);
}

bool UnorderedBase::find_pairing(const MatchMatrix& matrix, MatchResultListener* listener) const {
    const Pairs pairs = Pairing(matrix).compute();
    const std::size_t flow = pairs.size();
    if (requires_side(require_, UnorderedRequire::Superset) && flow < matrix.RhsSize()) {
        if (listener->IsInterested()) {
            *listener << "where no permutation of the elements can satisfy all matchers, and the "
                         "closest match is "
                      << flow << " of " << matrix.RhsSize() << " matchers with the pairings:\n";
            write_pairs(pairs, *listener->stream());
        }
        return false;
    }
    if (requires_side(require_, UnorderedRequire::Subset) && flow < matrix.LhsSize()) {
        if (listener->IsInterested()) {
            *listener << "where not all elements can be matched, and the closest match is " << flow
                      << " of " << matrix.RhsSize() << " matchers with the pairings:\n";
            write_pairs(pairs, *listener->stream());
        }
        return false;
    }
    // With fewer than two pairs there is nothing to tell apart, so a success then adds no text.
    if (pairs.size() > 1 && listener->IsInterested()) {
        const char* separator = "where:\n";
        for (const auto& [element, matcher] : pairs) {
            *listener << separator << " - element #" << element << " is matched by matcher #"
                      << matcher;
            separator = ",\n";
        }
    }
    return true;
}

namespace {

// "IsDivisibleBy7" and "is_divisible_by_7" both read "is divisible by 7".
std::string identifier_in_words(const char* name) {
    std::string words;
    char previous = '\0';
    for (const char* p = name; *p != '\0'; previous = *p++) {
        const auto c = static_cast<unsigned char>(*p);
        const auto before = static_cast<unsigned char>(previous);
        // An upper-case letter starts a word even after another one, so "XMLFile" gives "x m l
        // file". A lower-case letter does so only after a non-letter, and a digit only after a
        // non-digit, which keeps "42" together.
        const bool starts_word = std::isupper(c) != 0 ||
                                 (std::isalpha(before) == 0 && std::islower(c) != 0) ||
                                 (std::isdigit(before) == 0 && std::isdigit(c) != 0);
        if (std::isalnum(c) != 0) {
            if (starts_word && !words.empty()) {
                words += ' ';
            }
            words += static_cast<char>(std::tolower(c));
        }
    }
    return words;
}

} // namespace

// param_names is read by the index of param_values and must be at least as long. IsBetween with
// low 1 and high 5 gives "is between (low: 1, high: 5)"; the negation wraps that in "not (...)".
std::string FormatMatcherDescription(bool negation, const char* matcher_name,
                                     const std::vector<const char*>& param_names,
                                     const std::vector<std::string>& param_values) {
    std::string result = identifier_in_words(matcher_name);
    if (!param_values.empty()) {
        result += " (";
        for (std::size_t i = 0; i != param_values.size(); ++i) {
            if (i != 0) {
                result += ", ";
            }
            result += std::string(param_names[i]) + ": " + param_values[i];
        }
        result += ")";
    }
    return negation ? "not (" + result + ")" : result;
}

} // namespace internal

namespace {

// gMock's own flags (--gmock_verbose, --gmock_default_mock_behavior) mean nothing
// here; they are taken out of the arguments, as gMock takes them.
template <class Char>
void drop_gmock_flags(int* argc, Char** argv) {
    if (argc == nullptr || argv == nullptr) {
        return;
    }
    static constexpr char prefix[] = "--gmock_";
    int kept = 0;
    for (int i = 0; i < *argc; ++i) {
        // The program name at index 0 is kept, whatever it looks like.
        bool is_gmock = i > 0;
        // Ends at the first difference, which may be the terminating zero of a shorter argument,
        // so nothing past its end is read. The bound leaves out the zero that sizeof counts in
        // prefix.
        for (std::size_t k = 0; is_gmock && k + 1 < sizeof(prefix); ++k) {
            is_gmock = argv[i][k] == static_cast<Char>(prefix[k]);
        }
        if (!is_gmock) {
            argv[kept++] = argv[i];
        }
    }
    // Kept arguments have moved down in order. For "prog", "--gmock_verbose=info",
    // "--gtest_list_tests" kept ends at 2, so argv[2] becomes null and the count 2. If nothing was
    // removed, this writes the slot after the last argument, which must exist, as it does in
    // main's argv.
    argv[kept] = nullptr;
    *argc = kept;
}

} // namespace

void InitGoogleMock(int* argc, char** argv) {
    drop_gmock_flags(argc, argv);
    InitGoogleTest(argc, argv);
}

void InitGoogleMock(int* argc, wchar_t** argv) {
    drop_gmock_flags(argc, argv);
    InitGoogleTest(argc, argv);
}

void InitGoogleMock() {
    InitGoogleTest();
}

} // namespace testing
