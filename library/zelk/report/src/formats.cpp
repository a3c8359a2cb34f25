// The choice of console writer, for a run and for a listing.

#include "report/formats.hpp"

#include <utility>

namespace zelk::detail {

// Leaves junit, gtest and gtest_order at their defaults; make_report_writer reads them for the
// JUnit and GoogleTest formats, so a caller that needs other values sets them on the result.
FormatOptions run_format(const RunSettings& settings, std::size_t name_width, bool multithreaded) {
    FormatOptions options;
    options.format = settings.format;
    options.name_width = name_width;
    options.multithreaded = multithreaded;
    options.time_limits = settings.time_limits;
    return options;
}

FormatOptions listing_format(const RunSettings& settings) {
    FormatOptions options;
    options.format = settings.format;
    options.listing = true;
    return options;
}

// Moves output into the chosen writer. Formats that break out of the switch share the pretty
// writer at the end: Pretty itself, and Junit and GtestConsole when listing.
std::unique_ptr<ReportWriter> make_report_writer(const FormatOptions& options,
                                                 ConsoleOutput output) {
    // Done before the switch, so that the terse and pretty writers both list without colour.
    if (options.listing) {
        output.colour = std::make_unique<NoColour>();
    }
    switch (options.format) {
    case ReportFormat::Pretty:
        break;
    case ReportFormat::Terse:
        return make_terse_writer(std::move(output), options.name_width, options.multithreaded);
    case ReportFormat::Json:
        // Takes the stream alone, so the colour choice is dropped here; runs and listings both
        // come this way.
        return make_json_writer(std::move(output.stream));
    case ReportFormat::Junit:
        if (options.listing) {
            break;
        }
        return make_junit_writer(std::move(output.stream), options.junit);
    case ReportFormat::GtestConsole:
        // A listing keeps the pretty format's lines.
        if (options.listing) {
            break;
        }
        return make_gtest_console_writer(std::move(output), options.gtest, options.multithreaded,
                                         options.gtest_order);
    }
    return make_pretty_writer(std::move(output), options.name_width, options.multithreaded,
                              options.time_limits);
}

} // namespace zelk::detail
