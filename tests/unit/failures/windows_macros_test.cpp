// The public headers still compile, and the checks still work, after <windows.h>: it
// defines object-like macros with everyday names (near, far, IN, OUT, ERROR, ...) that
// rewrite any identifier of that name in a header included later. Elsewhere the same
// macros are defined here, so that every build catches a header using such a name.

#include <gtest/gtest.h>

// The standard headers the harness's headers use, before the macros (as a program
// that includes <windows.h> first would have them).
#include <any>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
// What <windows.h> defines, without min and max (which NOMINMAX turns off).
#define near
#define far
#define NEAR
#define FAR
#define IN
#define OUT
#define OPTIONAL
#define CONST const
#define VOID void
#define interface struct
#define small char
#define hyper long long
#define ERROR 0
#define DELETE (0x00010000L)
#define IGNORE 0
#define INFINITE 0xFFFFFFFF
#define TRUE 1
#define FALSE 0
#define CALLBACK
#define WINAPI
#define PASCAL
#endif

#include "zelk/assertions.hpp"
#include "zelk/declare.hpp"
#include "zelk/harness.hpp"
#include "zelk/print.hpp"
#include "zelk/thread.hpp"

namespace {

TEST(WindowsMacros, NearChecksPassAndFailAfterTheMacros) {
    EXPECT_NO_THROW(ZELK_ASSERT_NEAR(1.0, 1.2, 0.25));
    try {
        ZELK_ASSERT_NEAR(1.0, 1.5, 0.25);
        ADD_FAILURE() << "a value outside the tolerance passed";
    } catch (const zelk::Panic& failure) {
        const std::string text(failure.payload().text().value_or(""));
        EXPECT_NE(text.find("|left - right| <= tolerance"), std::string::npos) << text;
    }
}

} // namespace
