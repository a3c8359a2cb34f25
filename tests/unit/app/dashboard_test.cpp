// The dashboard's refresh-all path against the recording backend.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dashboard.hpp"

namespace {

using Commands = std::vector<std::string>;

// Copies the commands while the temporary from read() is alive, so the helper holds no access
// afterwards that could upset the is_reading() checks.
Commands recorded(const app::RecordingBackend& backend) {
    return *backend.commands.read();
}

TEST(RefreshAllFromUi, SuccessGivesReceiptWithOneCommand) {
    app::RecordingBackend backend;
    app::UiReceipt receipt = app::refresh_all_from_ui(backend);
    EXPECT_TRUE(receipt.succeeded);
    EXPECT_EQ(receipt.error, std::nullopt);
    EXPECT_EQ(recorded(backend), Commands{"refresh-all"});
    // Both accesses were given back.
    EXPECT_FALSE(backend.commands.is_reading() || backend.commands.is_writing());
    EXPECT_FALSE(backend.fail_refresh.is_reading() || backend.fail_refresh.is_writing());
}

TEST(RefreshAllFromUi, BackendFailureIsInTheReceiptAndStillRecorded) {
    app::RecordingBackend backend;
    *backend.fail_refresh.write() = true;
    // The temporary from write() ended with the statement above, so no write access is open during
    // the refresh.
    app::UiReceipt receipt = app::refresh_all_from_ui(backend);
    EXPECT_FALSE(receipt.succeeded);
    EXPECT_EQ(receipt.error, std::optional<std::string>("refresh failed"));
    // The command is listed although the refresh failed, so recording does not depend on success.
    EXPECT_EQ(recorded(backend), Commands{"refresh-all"});
    EXPECT_FALSE(backend.fail_refresh.is_reading() || backend.fail_refresh.is_writing());
}

TEST(RefreshAllFromUi, EveryRefreshIsRecorded) {
    app::RecordingBackend backend;
    EXPECT_TRUE(app::refresh_all_from_ui(backend).succeeded);
    EXPECT_TRUE(app::refresh_all_from_ui(backend).succeeded);
    // The outer parentheses stop the preprocessor from splitting the braced list at its comma.
    EXPECT_EQ(recorded(backend), (Commands{"refresh-all", "refresh-all"}));
}

} // namespace
