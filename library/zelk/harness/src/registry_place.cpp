#include "harness/registry_place.hpp"

#include "base/numbers.hpp"
#include "engine/child_protocol.hpp"
#include "engine/child_runner.hpp"
#include "harness/declaration_list.hpp"
#include "harness/registry_built.hpp"
#include "platform/env.hpp"

namespace zelk::detail {
namespace {

using Built = BuiltRegistry;

/// A record number and, for a row or type, its number: "R" or "R.V" in decimal digits.
struct Place {
    std::uint64_t record = 0;
    std::optional<std::uint64_t> variant;
};

std::optional<std::uint64_t> digits_only(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto parsed = parse_decimal_u64(text);
    if (!parsed) {
        return std::nullopt;
    }
    return parsed.value();
}

std::optional<Place> parse_place(std::string_view text) {
    const std::size_t dot = text.find('.');
    Place place;
    const std::optional<std::uint64_t> record = digits_only(text.substr(0, dot));
    if (!record) {
        return std::nullopt;
    }
    place.record = *record;
    if (dot != std::string_view::npos) {
        place.variant = digits_only(text.substr(dot + 1));
        if (!place.variant) {
            return std::nullopt;
        }
    }
    return place;
}

/// The declaration at `place` as a test of the built registry, when the place names
/// the test `name`.
bool add_declared_at(Built& built, const Declaration& d, const Place& place,
                     std::string_view name) {
    if ((d.variants == nullptr) != !place.variant) {
        return false;
    }
    QualifierCache qualifiers;
    const std::string_view declared = declared_name(d, qualifiers, built.names);
    // The declaration's own name starts every name it makes: no list of rows or types is
    // made for a declaration of another name.
    if (name.substr(0, declared.size()) != declared) {
        return false;
    }
    built.paths.push_back(portable_path(d.where.file_name(), std::string_view(d.base_dir)));
    Found one;
    one.origin = &d;
    one.path = built.paths.back();
    one.record = place.record;
    if (d.variants == nullptr) {
        if (declared != name) {
            return false;
        }
        built.found.push_back(one);
        add_entry(built, 0, declared);
        return true;
    }
    const std::span<const Variant> variants = d.variants();
    if (*place.variant >= variants.size()) {
        return false;
    }
    const Variant& variant = variants[*place.variant];
    if (name.substr(declared.size()) != variant.suffix) {
        return false;
    }
    one.variant = &variant;
    one.variant_number = *place.variant;
    built.found.push_back(one);
    add_entry(built, 0, built.names.keep(declared, variant.suffix));
    return true;
}

} // namespace

OwnedRegistry registry_at_place(std::string_view place_text, std::string_view name) {
    const std::optional<Place> place = parse_place(place_text);
    if (!place) {
        return nullptr;
    }
    OwnedRegistry built(new Built());
    const std::uint64_t declarations = linked_declaration_count() + section_declarations().size();
    if (place->record < declarations) {
        const Declaration* d = declaration_record(place->record);
        if (d == nullptr || !add_declared_at(*built, *d, *place, name)) {
            return nullptr;
        }
    } else {
        if (place->variant) {
            return nullptr;
        }
        RuntimeList& list = runtime_list();
        std::lock_guard<std::mutex> guard(list.lock);
        const std::uint64_t index = place->record - declarations;
        if (index >= list.tests.size() || list.tests[index]->registration.name != name) {
            return nullptr;
        }
        const Registered& registered = *list.tests[index];
        built->paths.push_back(portable_path(registered.registration.source_path));
        Found one;
        one.registered = &registered;
        one.path = built->paths.back();
        one.record = place->record;
        built->found.push_back(one);
        add_entry(*built, 0, registered.registration.name);
    }
    finish_entries(*built);
    return built;
}

std::span<const TestEntry* const> registry_tests(const BuiltRegistry& registry) {
    return registry.sorted;
}

std::optional<std::string> registry_place_of(std::string_view name) {
    if (built_registry == nullptr) {
        return std::nullopt;
    }
    const std::vector<const TestEntry*>& sorted = built_registry->sorted;
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), name,
                                        [](const TestEntry* entry, std::string_view n) {
                                            return entry->descriptor.name.text() < n;
                                        });
    if (found == sorted.end() || (*found)->descriptor.name.text() != name) {
        return std::nullopt;
    }
    const Found& origin =
        built_registry
            ->found[built_registry->origins[static_cast<std::size_t>(found - sorted.begin())]];
    std::string text = std::to_string(origin.record);
    if (origin.variant != nullptr) {
        text += '.';
        text += std::to_string(origin.variant_number);
    }
    return text;
}

/// In a child of the process-per-test mode whose parent said where its test is: a
/// registry of that one test. The parent's run built the whole registry and checked
/// its names; the child need not do it again for each test. Anything amiss (no place,
/// a place out of range or naming another test, a command line of another form) leaves
/// the ordinary registry to the child.
OwnedRegistry child_registry() {
    if (!platform::env_present(kResultPipeVariable)) {
        return nullptr;
    }
    const std::optional<std::string> place = platform::env_text(kTestPlaceVariable);
    if (!place) {
        return nullptr;
    }
    std::vector<std::string> arguments;
    for (platform::RawArgument& argument : platform::process_arguments()) {
        if (!argument.valid) {
            return nullptr;
        }
        arguments.push_back(std::move(argument.bytes));
    }
    const std::optional<std::string> name = child_test_name(arguments);
    if (!name) {
        return nullptr;
    }
    return registry_at_place(*place, *name);
}

} // namespace zelk::detail
