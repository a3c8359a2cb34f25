// The access-tracking cell: one writer or many readers, conflicts raise failures.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/raised.hpp"
#include "zelk/cell.hpp"

namespace {

using test_support::raised_by;
using Cell = zelk::TrackedCell<std::vector<int>>;

// Checks that a tracked cell grants one writer or several readers at a time and raises a failure
// when an access would break that. An access is a guard object and lasts as long as it does, so
// the tests form overlaps by the order and scope of local variables. The accesses under test run
// inside raised_by, which gives back the failure or an empty optional, and the cell is then
// examined again to see that no access stayed behind.
TEST(TrackedCell, ConflictingAccessesRaiseFailures) {
    struct Case {
        const char* what;
        void (*conflict)(const Cell&);
        const char* message;
    };
    const Case cases[] = {
        {"write while reading",
         [](const Cell& cell) {
             auto reading = cell.read();
             auto writing = cell.write();
         },
         "cell is being read: cannot take write access"},
        {"read while writing",
         [](const Cell& cell) {
             auto writing = cell.write();
             auto reading = cell.read();
         },
         "cell is already being written: cannot take read access"},
        {"write while writing",
         [](const Cell& cell) {
             auto first = cell.write();
             auto second = cell.write();
         },
         "cell is already being written: cannot take write access"},
    };
    for (const Case& c : cases) {
        // A new cell for each case, so an access left over from one conflict cannot disturb the
        // next.
        Cell cell(std::vector<int>{1});
        auto raised = raised_by([&] { c.conflict(cell); });
        ASSERT_TRUE(raised.has_value()) << c.what;
        EXPECT_EQ(raised->text(), c.message) << c.what;
        // The access that was granted was given back while the failure unwound.
        EXPECT_FALSE(cell.is_reading()) << c.what;
        EXPECT_FALSE(cell.is_writing()) << c.what;
        // A write needs the cell wholly free, so this would raise if either guard were still held.
        EXPECT_FALSE(raised_by([&] { cell.write()->push_back(2); }).has_value()) << c.what;
    }
}

TEST(TrackedCell, SequentialAndSharedAccessesAreFine) {
    Cell cell;
    auto raised = raised_by([&] {
        cell.write()->push_back(1);
        {
            auto first = cell.read();
            auto second = cell.read();
            EXPECT_TRUE(cell.is_reading());
            EXPECT_EQ(first->size(), 1u);
            // Both readers must see the same vector, not copies of it.
            EXPECT_EQ(&*first, &*second);
        }
        {
            auto writing = cell.write();
            EXPECT_TRUE(cell.is_writing());
            writing->push_back(2);
        }
        EXPECT_EQ(*cell.read(), (std::vector<int>{1, 2}));
    });
    // The streamed text is evaluated only when the check fails, so the empty optional is not read
    // on success.
    EXPECT_FALSE(raised.has_value()) << raised->text();
    EXPECT_FALSE(cell.is_reading());
    EXPECT_FALSE(cell.is_writing());
}

} // namespace
