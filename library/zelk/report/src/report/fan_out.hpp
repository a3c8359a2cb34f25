#pragma once
/// One event stream, several report writers.

#include <memory>
#include <vector>

#include "report/writer.hpp"

namespace zelk::detail {

/// Passes every event to each writer in the order given and stops at the first I/O
/// error, which it returns. The end of a run answers with the first writer's verdict.
std::unique_ptr<ReportWriter>
make_fan_out_writer(std::vector<std::unique_ptr<ReportWriter>> writers);

} // namespace zelk::detail
