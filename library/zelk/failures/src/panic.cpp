/*
 * Raises failures as exceptions and turns an exception in flight into a report, a payload or a
 * description. The panic functions write the report first and then throw a Panic carrying the
 * payload, so a handler that meets a Panic stays silent while other exceptions still need a
 * report. The functions that look at the current exception rethrow it and let the first matching
 * handler decide. Type identities are hashes of mangled names, so a payload can tell its type
 * without holding a value.
 */
#include "zelk/panic.hpp"

#include <cstdio>
#include <cxxabi.h>
#include <exception>

#include "output/capture.hpp"
#include "output/thread_name.hpp"
#include "platform/thread.hpp"
#include "zelk/thread.hpp"

namespace zelk::detail {

namespace {

// Unsigned overflow wraps, which the hash relies on; different seeds give different hashes of the
// same bytes.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t seed) {
    std::uint64_t h = seed;
    // Reading bytes as unsigned keeps values above 0x7F from sign-extending into the upper bits of
    // h.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    // Final avalanche so that similar names spread over all bits.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Gives a real name only while an exception is being handled; otherwise the runtime returns null
// and the result is "unknown".
std::string mangled_exception_type_name() {
    if (std::type_info* type = abi::__cxa_current_exception_type(); type != nullptr) {
        return type->name();
    }
    return "unknown";
}

/// The readable name of the exception being handled, such as "int".
std::string exception_type_name() {
    return readable_type_name(mangled_exception_type_name().c_str());
}

} // namespace

} // namespace zelk::detail

namespace zelk {

using namespace detail;

std::string TypeIdentity::to_string() const {
    char buffer[64];
    // Both halves are zero-padded to 16 digits, so the text has 42 characters and fits the buffer.
    std::snprintf(buffer, sizeof buffer, "TypeId(0x%016llx%016llx)",
                  static_cast<unsigned long long>(high), static_cast<unsigned long long>(low));
    return buffer;
}

// Hashes the name twice; the second seed is the first with its 32-bit halves swapped. Equal names
// give equal identities.
TypeIdentity type_identity_from_name(std::string_view mangled_name) {
    return TypeIdentity{fnv1a(mangled_name, 0xcbf29ce484222325ull),
                        fnv1a(mangled_name, 0x84222325cbf29ce4ull)};
}

PanicPayload PanicPayload::owned(std::string text) {
    PanicPayload p;
    p.kind_ = Kind::OwnedText;
    p.owned_ = std::move(text);
    p.type_ = type_identity_of<std::string>();
    return p;
}

// Keeps only the pointer, so the text has to outlive the payload and its copies.
PanicPayload PanicPayload::static_text(const char* text) {
    PanicPayload p;
    p.kind_ = Kind::StaticText;
    p.static_ = text;
    p.type_ = type_identity_of<const char*>();
    return p;
}

// The type comes separately because the value may be empty, as in payload_from_current_exception.
PanicPayload PanicPayload::other(std::any value, TypeIdentity type) {
    PanicPayload p;
    p.kind_ = Kind::Other;
    p.value_ = std::move(value);
    p.type_ = type;
    return p;
}

// The view of an owned text points into this payload and ends with it. A null static text reads as
// empty, not as missing.
std::optional<std::string_view> PanicPayload::text() const {
    switch (kind_) {
    case Kind::OwnedText:
        return std::string_view(owned_);
    case Kind::StaticText:
        return std::string_view(static_ != nullptr ? static_ : "");
    case Kind::Other:
        break;
    }
    return std::nullopt;
}

void write_failure_report(std::string_view message, std::string_view file, std::uint64_t line,
                          std::uint64_t column) {
    std::string report = "\nthread '";
    report += current_thread_name();
    report += "' (";
    report += std::to_string(platform::current_thread_id());
    report += ") panicked at ";
    report += file;
    report += ':';
    report += std::to_string(line);
    report += ':';
    report += std::to_string(column);
    report += ":\n";
    report += message;
    report += '\n';
    // The report goes out in one call, as one piece.
    print_stderr(report);
}

void panic(std::string message, zelk::SourceLocation location) {
    // The report needs the message before the throw below moves it away.
    write_failure_report(message, location.file_name(), location.line(), location.column());
    throw Panic(PanicPayload::owned(std::move(message)));
}

void panic_static(const char* message, zelk::SourceLocation location) {
    write_failure_report(message, location.file_name(), location.line(), location.column());
    throw Panic(PanicPayload::static_text(message));
}

// The description appears only in the report; text() of the payload gives nothing.
void panic_with_value(std::any value, TypeIdentity type, std::string_view description,
                      zelk::SourceLocation location) {
    write_failure_report(description, location.file_name(), location.line(), location.column());
    throw Panic(PanicPayload::other(std::move(value), type));
}

// Call only inside a handler: a bare throw with no current exception terminates the program.
PanicPayload payload_from_current_exception() {
    try {
        throw;
    } catch (const Panic& p) {
        return p.payload();
    } catch (const std::exception& e) {
        return PanicPayload::owned(e.what());
    } catch (...) {
        return PanicPayload::other(std::any(),
                                   type_identity_from_name(mangled_exception_type_name()));
    }
}

} // namespace zelk

namespace zelk::detail {

// The error must not be null, as rethrow_exception requires.
void report_escaped_exception(std::exception_ptr error, std::string_view file, std::uint64_t line,
                              std::uint64_t column) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const Panic&) {
        // The report was written when the failure was raised.
    } catch (const SkipRequest&) {
        // Not a failure: the test that joins the thread ends as skipped.
    } catch (const std::exception& e) {
        write_failure_report(e.what(), file, line, column);
    } catch (...) {
        write_failure_report("uncaught exception of type " + exception_type_name(), file, line,
                             column);
    }
}

} // namespace zelk::detail

namespace zelk::detail {

// Needs a current exception too, for the same bare throw.
std::string describe_current_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        return exception_type_name() + " with message " + quoted(e.what());
    } catch (...) {
        return exception_type_name();
    }
}

} // namespace zelk::detail
