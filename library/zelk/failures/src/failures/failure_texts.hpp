#pragma once
/// The choice between the two sets of failure texts (zelk/checks_core.hpp,
/// user_failure_texts): the application's executable's, fixed, or a user program's,
/// whose comparisons name their operands' source text. The harness makes it from
/// ProgramDefaults::user_surface when a run starts, before any test runs.

namespace zelk::detail {

/// Chooses a user program's failure texts (true) or the application's (false).
void set_user_failure_texts(bool user) noexcept;

} // namespace zelk::detail
