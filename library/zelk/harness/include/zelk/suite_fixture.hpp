#pragma once
/// Suite fixtures: a fixture derived from zelk::SuiteFixture<Shared> gives its tests
/// one `Shared` object, made before the first of them runs and destroyed after the
/// last (zelk/declare.hpp declares the tests).

#include <typeinfo>

#include "zelk/declaration.hpp"
#include "zelk/panic.hpp"

namespace zelk {
namespace detail {

template <class Shared>
void* make_suite_object() {
    return new Shared();
}
template <class Shared>
void destroy_suite_object(void* object) {
    delete static_cast<Shared*>(object);
}
template <class Shared>
const char* suite_type_name() {
#if defined(__GXX_RTTI) || defined(_CPPRTTI)
    return typeid(Shared).name();
#else
    return signature_type_name<Shared>().c_str();
#endif
}
/// The group of the tests that share a `Shared` (zelk::SuiteFixture<Shared>).
template <class Shared>
inline constexpr SuiteGroup suite_group{&make_suite_object<Shared>, &destroy_suite_object<Shared>,
                                        &suite_type_name<Shared>};

/// The suite fixture group of a test's fixture type: that of the zelk::SuiteFixture it
/// derives from, or null.
template <class Fixture>
constexpr const SuiteGroup* suite_group_of() {
    if constexpr (requires { typename Fixture::zelk_suite_type; }) {
        return &suite_group<typename Fixture::zelk_suite_type>;
    } else {
        return nullptr;
    }
}

} // namespace detail

/// The base of a fixture whose tests share one `Shared` object: a suite-wide set-up
/// (its constructor) and tear-down (its destructor). The object is made before the
/// first test of the group runs and destroyed after the last one the run selected;
/// the group is every test whose fixture derives from `SuiteFixture<Shared>`:
///
///     struct Server { Server(); ~Server(); int port; };
///     struct Client : zelk::SuiteFixture<Server> {
///         Connection connection{suite().port};   // a fresh connection per test
///     };
///     ZELK_TEST_F(Client, answers_ping) { ZELK_CHECK(connection.ping()); }
///
/// A set-up that fails fails every test of the group with its report.
template <class Shared>
class SuiteFixture {
public:
    using zelk_suite_type = Shared;

protected:
    SuiteFixture()
        : suite_(static_cast<Shared*>(detail::suite_object(detail::suite_group<Shared>))) {}
    /// The object the group's tests share.
    Shared& suite() const { return *suite_; }

private:
    Shared* suite_;
};

} // namespace zelk
