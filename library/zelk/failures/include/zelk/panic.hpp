#pragma once
/// Panics (zelk/panic_core.hpp: zelk::Panic, its payloads, zelk::panic and the other
/// functions that raise one) together with the assertions and checks
/// (zelk/assertions.hpp), as test files have always had them from this header.

#include "zelk/assertions.hpp"
#include "zelk/panic_core.hpp"
