#include "harness/registry_build.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zelk::detail {

void sort_by_name(std::vector<NamedTest>& tests) {
    const auto before = [](const NamedTest& a, const NamedTest& b) { return a.name < b.name; };
    const std::size_t n = tests.size();
    std::vector<std::size_t> runs{0};
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        if (j < n && before(tests[j], tests[i])) {
            // A descending run has no equal names: reversed, it keeps their order.
            while (j < n && before(tests[j], tests[j - 1])) {
                ++j;
            }
            std::reverse(tests.begin() + static_cast<std::ptrdiff_t>(i),
                         tests.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
            while (j < n && !before(tests[j], tests[j - 1])) {
                ++j;
            }
        }
        // A run that goes on where the one before it ended (the next file's tests)
        // lengthens it.
        if (i > 0 && !before(tests[i], tests[i - 1])) {
            runs.back() = j;
        } else {
            runs.push_back(j);
        }
        i = j;
    }
    if (runs.size() <= 2) {
        return;
    }
    std::vector<NamedTest> other(n);
    const auto at = [](std::vector<NamedTest>& v, std::size_t i) {
        return v.begin() + static_cast<std::ptrdiff_t>(i);
    };
    while (runs.size() > 2) {
        std::vector<std::size_t> merged{0};
        std::size_t r = 0;
        for (; r + 2 < runs.size(); r += 2) {
            // std::merge takes from the first run when names are equal.
            std::merge(at(tests, runs[r]), at(tests, runs[r + 1]), at(tests, runs[r + 1]),
                       at(tests, runs[r + 2]), at(other, runs[r]), before);
            merged.push_back(runs[r + 2]);
        }
        if (r + 1 < runs.size()) {
            std::copy(at(tests, runs[r]), at(tests, runs[r + 1]), at(other, runs[r]));
            merged.push_back(runs[r + 1]);
        }
        tests.swap(other);
        runs = std::move(merged);
    }
}

} // namespace zelk::detail
