#pragma once
/// The program's own choices, made before its command line is read: the one
/// ProgramDefaults record of the process, which the public setters of zelk/runtime.hpp
/// and the front ends' permission write and harness_main reads.

#include "base/records.hpp"
#include "report/gtest_reports.hpp"

namespace zelk::detail {

/// The record as it stands. Set before harness_main (from static initialisers, from
/// main() or from a front end before it calls harness_main); read once per command line.
const ProgramDefaults& program_defaults();

/// The tests GoogleTest's reports list, in their order, as the front end gave them
/// (use_googletest_reports); empty unless the program chose googletest_reports.
const GtestTestOrder& googletest_report_order();

} // namespace zelk::detail
