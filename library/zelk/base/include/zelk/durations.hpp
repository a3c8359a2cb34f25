#pragma once
/// std::chrono's durations and clocks, for the public headers that name them. With
/// libstdc++ (GCC 11 and later) the part of <chrono> that defines them is taken
/// alone: C++20's whole <chrono> also brings the calendar, time zones and <sstream>,
/// which every file of declared tests would compile for nothing. A file that uses
/// more of std::chrono (its literals, its output) includes <chrono> itself.

#if defined(__GLIBCXX__) && __has_include(<bits/chrono.h>)
#include <bits/chrono.h>
#else
#include <chrono>
#endif
