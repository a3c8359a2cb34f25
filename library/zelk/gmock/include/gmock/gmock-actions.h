/*
 * Builds the callables behind mock functions and erases their types into Action<R(Args...)>, which
 * holds one std::function. Many factories, such as Return and WithArg, give lambdas over
 * auto&&..., which take their argument types only when an Action calls them. Throw, DoDefault, the
 * ACTION macros, DoAll and PolymorphicAction give structs instead, which become an Action through
 * its constructors or their own conversion operators once the function type is known. Copying an
 * Action copies its callable, so state that copies must share sits behind a shared_ptr.
 * DefaultValue keeps its state per type, apart from the actions.
 */
#pragma once
/// What a mock function does when called: Action<F>, DefaultValue<T>, and the actions
/// (Return, SetArgPointee, Invoke, DoAll, ...). A target gets this header as
/// <gmock/gmock-actions.h> only by linking zelk::gmock.
///
/// An action is any callable: most of the actions here are small generic callables
/// that take the mock function's arguments as they come; Action<R(Args...)> wraps one
/// for a given function type. An empty Action is DoDefault().

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace testing {

namespace internal {

/// The n-th of the arguments, as the caller passed it.
template <std::size_t N, class... A>
decltype(auto) nth_argument(A&&... args) {
    // The temporary tuple holds only references, so the result refers to the caller's argument and
    // outlives the tuple. Lvalues stay lvalues and rvalues stay rvalues; an N past the last
    // argument does not compile.
    return std::get<N>(std::forward_as_tuple(std::forward<A>(args)...));
}

/// DoDefault(): the mock function's default action.
struct DoDefaultAction {};

/// Throw(e): a callable whose result type cannot be deduced, so Action builds it.
template <class E>
struct ThrowAction {
    E exception;
};

// Being noreturn, it lets DefaultValue::Get end in this call without returning a value.
[[noreturn]] void no_default_value(const std::string& type);

// Marks the structs for which Action has constructors of their own, so that its generic
// constructor leaves them alone.
template <class T>
struct is_action_marker : std::false_type {};
template <>
struct is_action_marker<DoDefaultAction> : std::true_type {};
template <class E>
struct is_action_marker<ThrowAction<E>> : std::true_type {};

} // namespace internal

/// The value a mock function returns when nothing else says what to return: the
/// one set for T, else T() where T has one.
template <class T>
class DefaultValue {
public:
    static void Set(T x) {
        // Every Get returns a fresh copy of the one stored value, so T must be copyable here. The
        // shared_ptr lets copies of the producer share that value.
        producer_ = [value = std::make_shared<T>(std::move(x))]() -> T { return *value; };
    }
    using FactoryFunction = T (*)();
    // Replaces a value given to Set, since both fill producer_. The factory runs on every Get,
    // which also suits move-only types. A null factory leaves producer_ empty, like Clear.
    static void SetFactory(FactoryFunction factory) { producer_ = factory; }
    static void Clear() { producer_ = nullptr; }
    static bool IsSet() { return static_cast<bool>(producer_); }
    // True exactly when Get has a value to return and does not end in no_default_value.
    static bool Exists() { return IsSet() || std::is_default_constructible_v<T>; }
    static T Get() {
        if (producer_) {
            return producer_();
        }
        // The test has to be made at compile time: T() would not compile for a type without a
        // default constructor.
        if constexpr (std::is_default_constructible_v<T>) {
            return T();
        } else {
            internal::no_default_value("a type without a default value");
        }
    }

private:
    // One producer per T, shared by all mock functions that return T. Nothing here locks it, so
    // Set and Clear must not overlap a Get on another thread.
    static inline std::function<T()> producer_;
};

// A reference cannot be made from nothing, so without a Set there is no default, even if T has a
// default constructor.
template <class T>
class DefaultValue<T&> {
public:
    // Keeps the address, not a copy: x must live until Clear or the next Set, and callers see
    // later changes to it.
    static void Set(T& x) { address_ = &x; }
    static void Clear() { address_ = nullptr; }
    static bool IsSet() { return address_ != nullptr; }
    static bool Exists() { return IsSet(); }
    static T& Get() {
        if (address_ == nullptr) {
            internal::no_default_value("a reference");
        }
        return *address_;
    }

private:
    static inline T* address_ = nullptr;
};

// Returning nothing is possible at any time, so there is nothing to set or clear.
template <>
class DefaultValue<void> {
public:
    static bool Exists() { return true; }
    static void Get() {}
};

namespace internal {

/// The types an action of R(Args...) names.
template <class R, class... Args>
struct ActionTypes {
    using Result = R;
    using ArgumentTuple = std::tuple<Args...>;
};

} // namespace internal

/// An action's interface (a user's action class) and an action, for a function type.
template <class F>
class ActionInterface;
template <class F>
class Action;

template <class R, class... Args>
class ActionInterface<R(Args...)> : public internal::ActionTypes<R, Args...> {
public:
    using typename internal::ActionTypes<R, Args...>::ArgumentTuple;
    // Action deletes the object through a pointer to this interface, so the destructor has to be
    // virtual.
    virtual ~ActionInterface() = default;
    // Not const, so an implementation may keep state between calls, such as a counter.
    virtual R Perform(const ArgumentTuple& args) = 0;
};

/// What a mock function of type R(Args...) does; an empty one does the default.
template <class R, class... Args>
class Action<R(Args...)> : public internal::ActionTypes<R, Args...> {
public:
    using typename internal::ActionTypes<R, Args...>::ArgumentTuple;

    Action() = default;
    // The marker carries no data; leaving fun_ empty is what records the choice.
    Action(internal::DoDefaultAction /*unused*/) {} // NOLINT(google-explicit-constructor)
    // Each call throws a copy of the stored exception, as Throw(e) promises.
    template <class E>
    Action(internal::ThrowAction<E> t) // NOLINT(google-explicit-constructor)
        : fun_([e = std::move(t.exception)](Args... /*unused*/) -> R {
              // A throw gives no type to deduce, so the lambda names R itself and fits a function
              // of any result type.
              throw e; // NOLINT(misc-throw-by-value-catch-by-reference)
          }) {}
    /// Any callable taking the arguments, or none.
    template <class G>
    requires(!std::is_same_v<std::decay_t<G>, Action> &&
             !internal::is_action_marker<std::decay_t<G>>::value &&
             (std::is_invocable_r_v<R, std::decay_t<G>&, Args...> ||
              std::is_invocable_r_v<R, std::decay_t<G>&>)) Action(G&& fun) // NOLINT
        : fun_(wrap(std::forward<G>(fun))) {}
    // Takes ownership of impl. Copies of this Action share the one object and its state, and the
    // last copy to go deletes it.
    explicit Action(ActionInterface<R(Args...)>* impl)
        : fun_([impl = std::shared_ptr<ActionInterface<R(Args...)>>(impl)](Args... args) -> R {
              // Perform takes a tuple<Args...>, so by-value arguments move from the reference
              // tuple into a temporary one that lives until Perform returns. Reference arguments
              // still refer to the caller's objects.
              return impl->Perform(std::forward_as_tuple(std::forward<Args>(args)...));
          }) {}

    // Ask this before performing the action: calling an empty std::function throws
    // std::bad_function_call, and the default has to come from the caller.
    bool IsDoDefault() const { return !fun_; }
    // The tuple is this call's own, so its by-value elements can be moved into the function.
    R Perform(ArgumentTuple args) const { return std::apply(fun_, std::move(args)); }
    R operator()(Args... args) const { return fun_(std::forward<Args>(args)...); }

private:
    // Stores a copy of the callable in a lambda of the exact signature. std::function copies its
    // target, so the callable has to be copyable, which is why move-only values are held by
    // shared_ptr in this header.
    template <class G>
    static std::function<R(Args...)> wrap(G&& fun) {
        using Fun = std::decay_t<G>;
        // The form with arguments is tried first, so a callable that accepts both forms, such as a
        // lambda over auto&&..., does receive them.
        if constexpr (std::is_invocable_r_v<R, Fun&, Args...>) {
            // The lambda is mutable so that a callable with a non-const call operator can change
            // its own state from call to call. A copied Action gets its own copy of that state.
            return [f = Fun(std::forward<G>(fun))](Args... args) mutable -> R {
                if constexpr (std::is_void_v<R>) {
                    // Dropping the result lets an action that returns a value serve a function
                    // returning void.
                    static_cast<void>(f(std::forward<Args>(args)...));
                } else {
                    return f(std::forward<Args>(args)...);
                }
            };
        } else {
            // Reached when the callable fits only without arguments: a lambda [] { return 5; } can
            // serve int(int, char), whose arguments are ignored.
            return [f = Fun(std::forward<G>(fun))](Args... /*unused*/) mutable -> R {
                if constexpr (std::is_void_v<R>) {
                    static_cast<void>(f());
                } else {
                    return f();
                }
            };
        }
    }

    // Empty means DoDefault(); the constructors that take a callable, an exception or an
    // implementation fill it.
    std::function<R(Args...)> fun_;
};

// The Action takes ownership of impl, so the caller must not delete it. F is also deduced from a
// pointer to a class derived from ActionInterface<F>.
template <class F>
Action<F> MakeAction(ActionInterface<F>* impl) {
    return Action<F>(impl);
}

/// An action for any function type: Impl has `template <class R, class ArgumentTuple>
/// R Perform(const ArgumentTuple&)`.
template <class Impl>
class PolymorphicAction {
public:
    explicit PolymorphicAction(const Impl& impl) : impl_(impl) {}
    template <class R, class... Args>
    operator Action<R(Args...)>() const { // NOLINT(google-explicit-constructor)
        // Each conversion copies impl_, so Actions made from the same object do not share its
        // plain members. The mutable lambda also allows a Perform that is not const.
        return [impl = impl_](Args... args) mutable -> R {
            // R is given explicitly and the tuple type is deduced as a tuple of references: for
            // (int, std::string&) it is tuple<int&&, std::string&>.
            return impl.template Perform<R>(std::forward_as_tuple(std::forward<Args>(args)...));
        };
    }

private:
    Impl impl_;
};

template <class Impl>
PolymorphicAction<Impl> MakePolymorphicAction(const Impl& impl) {
    return PolymorphicAction<Impl>(impl);
}

// ---------------------------------------------------------------------------------
// The actions.

namespace internal {

/// ByMove(x): a value returned once, moved out.
template <class T>
struct ByMoveWrapper {
    // Makes the wrapper copyable even when T is not, as with std::unique_ptr, so that a
    // std::function can hold it.
    std::shared_ptr<T> payload;
};

} // namespace internal

template <class T>
internal::ByMoveWrapper<T> ByMove(T x) {
    return {std::make_shared<T>(std::move(x))};
}

template <class T>
auto Return(T value) {
    // Each call returns a copy, so the action can run many times. A string literal is kept as a
    // const char* and converted to the function's result type on each call.
    return [value = std::move(value)](auto&&... /*unused*/) { return value; };
}
// More specialized than the overload above, so ByMove(x) comes here and the wrapper itself is not
// returned as a value.
template <class T>
auto Return(internal::ByMoveWrapper<T> moved) {
    // The first call empties the payload, and copies of the action share it. A second call returns
    // a moved-from value, a null pointer for std::unique_ptr.
    return [payload = moved.payload](auto&&... /*unused*/) { return std::move(*payload); };
}
// Gives no value, so it fits only functions that return void.
inline auto Return() {
    return [](auto&&... /*unused*/) {};
}
inline auto ReturnNull() {
    // nullptr converts to raw pointers and to the standard smart pointers alike, so no type has to
    // be named.
    return [](auto&&... /*unused*/) { return nullptr; };
}
template <class T>
auto ReturnRef(T& x) {
    // The explicit T& matters: plain auto would return a copy. Only the address is kept, so x must
    // outlive the action.
    return [address = &x](auto&&... /*unused*/) -> T& { return *address; };
}
// Refuses a temporary at compile time, since the stored address would dangle.
template <class T>
auto ReturnRef(const T&& x) = delete;
template <class T>
auto ReturnRefOfCopy(const T& x) {
    // The object lives as long as some copy of the action does. All copies return the same object,
    // so a change made through the reference shows in later calls.
    return [copy = std::make_shared<T>(x)](auto&&... /*unused*/) -> T& { return *copy; };
}
template <class P>
auto ReturnPointee(P pointer) {
    // Reads through the pointer when called, not when set up: if the target is changed from 1 to 2
    // before the call, the call returns 2.
    return [pointer](auto&&... /*unused*/) { return *pointer; };
}
template <std::size_t N>
auto ReturnArg() {
    // The arguments are passed on as lvalues and the result is plain auto, so the caller gets a
    // copy and the argument is not moved from.
    return [](auto&&... args) { return internal::nth_argument<N>(args...); };
}
template <class T>
auto ReturnRoundRobin(std::vector<T> values) {
    // The values and the position are both shared, so copies of the action go through one sequence
    // together. With three values the position runs 0, 1, 2, 0.
    return [values = std::make_shared<std::vector<T>>(std::move(values)),
            next = std::make_shared<std::size_t>(0)](auto&&... /*unused*/) {
        // The list must not be empty: this reads an element, and the next line divides by the
        // size. The reference stays good while the position moves on, and the return copies the
        // element.
        const T& value = (*values)[*next];
        *next = (*next + 1) % values->size();
        return value;
    };
}

template <std::size_t N, class T>
auto SetArgPointee(T value) {
    // The stored value is copied on each call, so the action can repeat. The argument must be a
    // pointer, or act like one, to an object that can be assigned.
    return
        [value = std::move(value)](auto&&... args) { *internal::nth_argument<N>(args...) = value; };
}
template <std::size_t N, class T>
auto SetArgReferee(T value) {
    // Reaches the caller only if the parameter is a reference; for a by-value parameter just the
    // local copy changes.
    return
        [value = std::move(value)](auto&&... args) { internal::nth_argument<N>(args...) = value; };
}
template <std::size_t N, class It>
auto SetArrayArgument(It first, It last) {
    // Keeps the iterators, not the elements: the range must still be valid at the call, and the
    // argument must point to room for last - first elements.
    return [first, last](auto&&... args) {
        std::copy(first, last, internal::nth_argument<N>(args...));
    };
}
template <std::size_t N, class P>
auto SaveArg(P pointer) {
    // Copies the argument on each call, so the target holds the latest one. It has to stay alive
    // as long as the action may run.
    return [pointer](auto&&... args) { *pointer = internal::nth_argument<N>(args...); };
}
template <std::size_t N, class P>
auto SaveArgPointee(P pointer) {
    // Copies what the argument points to, so the saved value stays usable after the caller's
    // object is gone.
    return [pointer](auto&&... args) { *pointer = *internal::nth_argument<N>(args...); };
}
template <std::size_t N>
auto DeleteArg() {
    // For functions that take ownership of a pointer: the argument must come from new and must not
    // be used afterwards. Deleting null does nothing.
    return [](auto&&... args) { delete internal::nth_argument<N>(args...); };
}
template <class P, class T>
auto Assign(P* pointer, T value) {
    // The assignment happens at the call, so the pointer has to be valid then.
    return [pointer, value = std::move(value)](auto&&... /*unused*/) { *pointer = value; };
}
template <class T>
auto SetErrnoAndReturn(int errno_value, T result) {
    return [errno_value, result = std::move(result)](auto&&... /*unused*/) {
        // Set during the call, on the calling thread, because errno belongs to each thread;
        // setting it when the action is built would be too early.
        errno = errno_value;
        return result;
    };
}
// Takes the exception by value, so E is the static type of the argument: a derived exception
// passed through a base reference is stored and thrown as the base.
template <class E>
internal::ThrowAction<E> Throw(E exception) {
    return {std::move(exception)};
}
inline internal::DoDefaultAction DoDefault() {
    return {};
}

template <class F>
auto Invoke(F&& fun) {
    // The auto result drops references, so the callable is copied or moved out, and a function
    // name becomes a function pointer.
    return std::forward<F>(fun);
}
template <class Class, class Method>
auto Invoke(Class* object, Method method) {
    // Holds the bare object pointer, so the object must outlive the action. decltype(auto) keeps a
    // reference result a reference, and forwarding lets the method move from rvalue arguments.
    return [object, method](auto&&... args) -> decltype(auto) {
        return (object->*method)(std::forward<decltype(args)>(args)...);
    };
}
template <class F>
auto InvokeWithoutArgs(F fun) {
    // Accepts and ignores the arguments, so a function without parameters fits any signature. It
    // is mutable because fun may change its own state.
    return [fun = std::move(fun)](auto&&... /*unused*/) mutable -> decltype(auto) { return fun(); };
}
template <class Class, class Method>
auto InvokeWithoutArgs(Class* object, Method method) {
    // The object is not owned here either and must live until the last call.
    return [object, method](auto&&... /*unused*/) -> decltype(auto) { return (object->*method)(); };
}
template <std::size_t N, class... V>
auto InvokeArgument(V... values) {
    return [values...](auto&&... args) -> decltype(auto) {
        // Calls the argument itself: InvokeArgument<1>(true) on f(int, callback) runs
        // callback(true). The values are passed as const lvalues, so they are still there for the
        // next call.
        return internal::nth_argument<N>(args...)(values...);
    };
}

template <class A>
auto IgnoreResult(A action) {
    // The action is called directly, so it needs a const call operator that takes these arguments.
    // Structs that only convert to an Action, such as those from Throw or DoAll, have none and
    // must be made into an Action first.
    return [action = std::move(action)](auto&&... args) { static_cast<void>(action(args...)); };
}
template <std::size_t N, class A>
auto WithArg(A action) {
    return [action = std::move(action)](auto&&... args) -> decltype(auto) {
        // Forwarding keeps the category of the argument, so the action can move from one passed as
        // an rvalue.
        return action(internal::nth_argument<N>(std::forward<decltype(args)>(args)...));
    };
}
template <std::size_t... N, class A>
auto WithArgs(A action) {
    return [action = std::move(action)](auto&&... args) -> decltype(auto) {
        // The indices choose the order too: WithArgs<2, 0>(f) calls f with the third argument and
        // then the first. They are passed as lvalues, so an index may be repeated.
        return action(internal::nth_argument<N>(args...)...);
    };
}
template <class A>
auto WithoutArgs(A action) {
    return
        [action = std::move(action)](auto&&... /*unused*/) -> decltype(auto) { return action(); };
}

namespace internal {

/// An argument an ACTION body may name but the function does not have.
struct ExcessiveArg {};

// decltype(auto) gives a reference to an element that exists, so the body can reach the caller's
// object, but the filler by value, since it is a temporary.
template <std::size_t I, class Tuple>
decltype(auto) argument_or_excess(Tuple& args) {
    if constexpr (I < std::tuple_size_v<Tuple>) {
        return std::get<I>(args);
    } else {
        return ExcessiveArg{};
    }
}

template <std::size_t I, class Tuple>
struct argument_type_or_excess {
    using type = ExcessiveArg;
};
template <std::size_t I, class... A>
requires(I < sizeof...(A)) struct argument_type_or_excess<I, std::tuple<A...>> {
    using type = std::tuple_element_t<I, std::tuple<A...>>;
};

/// Runs an ACTION's body for the function R(Args...).
template <class R, class Impl, class... Args, std::size_t... I>
R run_action_body(const Impl& impl, std::tuple<Args...>& args,
                  std::index_sequence<I...> /*unused*/) {
    using Tuple = std::tuple<Args...>;
    // The template arguments follow the order in ZELK_GMOCK_ACTION_PERFORM: result, function type,
    // tuple, then one type per index. Both must change together. Each argN has the function's own
    // parameter type, so a by-value argument is copied out of the tuple.
    return impl.template gmock_PerformImpl<R, R(Args...), Tuple,
                                           typename argument_type_or_excess<I, Tuple>::type...>(
        args, argument_or_excess<I>(args)...);
}

/// The action an ACTION macro defines, for any function type.
template <class Impl>
struct ActionBody {
    Impl impl;
    template <class R, class... Args>
    operator Action<R(Args...)>() const { // NOLINT(google-explicit-constructor)
        // The captured impl is const here, and gmock_PerformImpl is a const member, so a body can
        // read its parameters but not assign to them.
        return [impl = impl](Args... args) -> R {
            // Gives the arguments one named home, which the body sees whole as `args` and piece by
            // piece as arg0 and so on.
            std::tuple<Args...> tuple(std::forward<Args>(args)...);
            // Ten indices match arg0 to arg9. Further arguments can be reached only through
            // `args`.
            return run_action_body<R>(impl, tuple, std::make_index_sequence<10>());
        };
    }
};

} // namespace internal

namespace internal {

/// DoAll's actions: the first ones see the arguments as lvalues and their results are
/// dropped, the last gives the result.
template <class... A>
struct DoAllAction {
    // Holds the actions as given; they are converted only when the function type is known, so one
    // DoAll can serve different signatures.
    std::tuple<A...> actions;

    template <class R, class... Args>
    operator Action<R(Args...)>() const { // NOLINT(google-explicit-constructor)
        // Lists the indices of all actions but the last: for three actions 0 and 1, for a single
        // one none.
        return make<R, Args...>(std::make_index_sequence<sizeof...(A) - 1>());
    }

private:
    template <class R, class... Args, std::size_t... I>
    Action<R(Args...)> make(std::index_sequence<I...> /*unused*/) const {
        // The steps take lvalue references whatever the declared type: int, int& and int&& all
        // become int&. Their void result lets actions that return a value stand here.
        std::vector<Action<void(Args & ...)>> steps{
            Action<void(Args & ...)>(std::get<I>(actions))...};
        // The last action is converted to the full signature, so its result must fit R.
        Action<R(Args...)> last(std::get<sizeof...(A) - 1>(actions));
        return [steps = std::move(steps), last = std::move(last)](Args... args) -> R {
            for (const auto& step : steps) {
                // Steps run in the order given and share the same arguments, so a later one sees
                // what an earlier one changed. An exception from a step skips the rest.
                step(args...);
            }
            // Only here may arguments be moved from, because nobody reads them afterwards.
            return last(std::forward<Args>(args)...);
        };
    }
};

} // namespace internal

template <class... A>
internal::DoAllAction<A...> DoAll(A... actions) {
    // With an empty list, sizeof...(A) - 1 above would wrap around to a huge count.
    static_assert(sizeof...(A) >= 1, "DoAll needs at least one action");
    return {std::make_tuple(std::move(actions)...)};
}

} // namespace testing

// ACTION(name), ACTION_P(name, p0) ... ACTION_P5: an action whose body sees the function's
// arguments as arg0 ... arg9 (of types arg0_type ...), all of them as `args`, and
// `return_type`, `function_type`, the parameters by their names.
// The body's declaration in the class (`qualifier` empty) and its definition after it
// (`qualifier` the class and `::`).
#define ZELK_GMOCK_ACTION_PERFORM(...)                                                             \
    template <class return_type, class function_type, class args_type, class arg0_type,            \
              class arg1_type, class arg2_type, class arg3_type, class arg4_type, class arg5_type, \
              class arg6_type, class arg7_type, class arg8_type, class arg9_type>                  \
    return_type __VA_ARGS__ gmock_PerformImpl(                                                     \
        [[maybe_unused]] const args_type& args, [[maybe_unused]] arg0_type arg0,                   \
        [[maybe_unused]] arg1_type arg1, [[maybe_unused]] arg2_type arg2,                          \
        [[maybe_unused]] arg3_type arg3, [[maybe_unused]] arg4_type arg4,                          \
        [[maybe_unused]] arg5_type arg5, [[maybe_unused]] arg6_type arg6,                          \
        [[maybe_unused]] arg7_type arg7, [[maybe_unused]] arg8_type arg8,                          \
        [[maybe_unused]] arg9_type arg9) const
// The empty qualifier gives the declaration inside the class. Both forms come from one macro, so
// declaration and definition cannot drift apart.
#define ZELK_GMOCK_ACTION_BODY_SIGNATURE ZELK_GMOCK_ACTION_PERFORM()
// cls arrives in parentheses, because a name such as XActionP2<a, b> has a comma that would
// otherwise split it into two macro arguments.
#define ZELK_GMOCK_ACTION_BODY_SIGNATURE_OF(cls)                                                   \
    ZELK_GMOCK_ACTION_PERFORM(ZELK_GMOCK_ACTION_UNPAREN cls::)

// Placed before a parenthesized name, it takes the parentheses off. It is variadic because the
// name may hold commas.
#define ZELK_GMOCK_ACTION_UNPAREN(...) __VA_ARGS__

// Expands to a struct, a function that makes the action, and the head of the body's definition;
// the braces written after the macro complete it, as in ACTION(Five) { return 5; }. It defines a
// member template outside its class, so it belongs at namespace scope, not inside a function.
#define ACTION(name)                                                                               \
    struct name##Action {                                                                          \
        ZELK_GMOCK_ACTION_BODY_SIGNATURE;                                                          \
    };                                                                                             \
    inline ::testing::internal::ActionBody<name##Action> name() {                                  \
        return {name##Action{}};                                                                   \
    }                                                                                              \
    ZELK_GMOCK_ACTION_BODY_SIGNATURE_OF((name##Action))

// The parameter becomes a field, so the body uses it by name, and its type, deduced from the
// factory's argument, is available as the name followed by _type. It is stored by value: a string
// literal is kept as a pointer.
#define ACTION_P(name, p0)                                                                         \
    template <class p0##_type>                                                                     \
    struct name##ActionP {                                                                         \
        p0##_type p0;                                                                              \
        ZELK_GMOCK_ACTION_BODY_SIGNATURE;                                                          \
    };                                                                                             \
    template <class p0##_type>                                                                     \
    ::testing::internal::ActionBody<name##ActionP<p0##_type>> name(p0##_type gmock_p0) {           \
        return {name##ActionP<p0##_type>{std::move(gmock_p0)}};                                    \
    }                                                                                              \
    template <class p0##_type>                                                                     \
    ZELK_GMOCK_ACTION_BODY_SIGNATURE_OF((name##ActionP<p0##_type>))

// The fields are filled by position, so their order has to match the braces in the factory.
#define ACTION_P2(name, p0, p1)                                                                    \
    template <class p0##_type, class p1##_type>                                                    \
    struct name##ActionP2 {                                                                        \
        p0##_type p0;                                                                              \
        p1##_type p1;                                                                              \
        ZELK_GMOCK_ACTION_BODY_SIGNATURE;                                                          \
    };                                                                                             \
    template <class p0##_type, class p1##_type>                                                    \
    ::testing::internal::ActionBody<name##ActionP2<p0##_type, p1##_type>> name(                    \
        p0##_type gmock_p0, p1##_type gmock_p1) {                                                  \
        return {name##ActionP2<p0##_type, p1##_type>{std::move(gmock_p0), std::move(gmock_p1)}};   \
    }                                                                                              \
    template <class p0##_type, class p1##_type>                                                    \
    ZELK_GMOCK_ACTION_BODY_SIGNATURE_OF((name##ActionP2<p0##_type, p1##_type>))

// With ACTION_P3(Sum, a, b, c) { return a + b + c; }, Sum(1, 2, 3) makes a SumActionP3<int, int,
// int>, and performing it returns 6.
#define ACTION_P3(name, p0, p1, p2)                                                                \
    template <class p0##_type, class p1##_type, class p2##_type>                                   \
    struct name##ActionP3 {                                                                        \
        p0##_type p0;                                                                              \
        p1##_type p1;                                                                              \
        p2##_type p2;                                                                              \
        ZELK_GMOCK_ACTION_BODY_SIGNATURE;                                                          \
    };                                                                                             \
    template <class p0##_type, class p1##_type, class p2##_type>                                   \
    ::testing::internal::ActionBody<name##ActionP3<p0##_type, p1##_type, p2##_type>> name(         \
        p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2) {                              \
        return {name##ActionP3<p0##_type, p1##_type, p2##_type>{                                   \
            std::move(gmock_p0), std::move(gmock_p1), std::move(gmock_p2)}};                       \
    }                                                                                              \
    template <class p0##_type, class p1##_type, class p2##_type>                                   \
    ZELK_GMOCK_ACTION_BODY_SIGNATURE_OF((name##ActionP3<p0##_type, p1##_type, p2##_type>))

// Each parameter has a template type of its own, so the four may differ and none is converted when
// stored.
#define ACTION_P4(name, p0, p1, p2, p3)                                                            \
    template <class p0##_type, class p1##_type, class p2##_type, class p3##_type>                  \
    struct name##ActionP4 {                                                                        \
        p0##_type p0;                                                                              \
        p1##_type p1;                                                                              \
        p2##_type p2;                                                                              \
        p3##_type p3;                                                                              \
        ZELK_GMOCK_ACTION_BODY_SIGNATURE;                                                          \
    };                                                                                             \
    template <class p0##_type, class p1##_type, class p2##_type, class p3##_type>                  \
    ::testing::internal::ActionBody<name##ActionP4<p0##_type, p1##_type, p2##_type, p3##_type>>    \
    name(p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2, p3##_type gmock_p3) {         \
        return {name##ActionP4<p0##_type, p1##_type, p2##_type, p3##_type>{                        \
            std::move(gmock_p0), std::move(gmock_p1), std::move(gmock_p2), std::move(gmock_p3)}};  \
    }                                                                                              \
    template <class p0##_type, class p1##_type, class p2##_type, class p3##_type>                  \
    ZELK_GMOCK_ACTION_BODY_SIGNATURE_OF(                                                           \
        (name##ActionP4<p0##_type, p1##_type, p2##_type, p3##_type>))

// A version with more parameters has to extend each template header, the fields, the factory's
// parameters and braces, and the class name in the definition, all in the same order.
#define ACTION_P5(name, p0, p1, p2, p3, p4)                                                        \
    template <class p0##_type, class p1##_type, class p2##_type, class p3##_type, class p4##_type> \
    struct name##ActionP5 {                                                                        \
        p0##_type p0;                                                                              \
        p1##_type p1;                                                                              \
        p2##_type p2;                                                                              \
        p3##_type p3;                                                                              \
        p4##_type p4;                                                                              \
        ZELK_GMOCK_ACTION_BODY_SIGNATURE;                                                          \
    };                                                                                             \
    template <class p0##_type, class p1##_type, class p2##_type, class p3##_type, class p4##_type> \
    ::testing::internal::ActionBody<                                                               \
        name##ActionP5<p0##_type, p1##_type, p2##_type, p3##_type, p4##_type>>                     \
    name(p0##_type gmock_p0, p1##_type gmock_p1, p2##_type gmock_p2, p3##_type gmock_p3,           \
         p4##_type gmock_p4) {                                                                     \
        return {name##ActionP5<p0##_type, p1##_type, p2##_type, p3##_type, p4##_type>{             \
            std::move(gmock_p0), std::move(gmock_p1), std::move(gmock_p2), std::move(gmock_p3),    \
            std::move(gmock_p4)}};                                                                 \
    }                                                                                              \
    template <class p0##_type, class p1##_type, class p2##_type, class p3##_type, class p4##_type> \
    ZELK_GMOCK_ACTION_BODY_SIGNATURE_OF(                                                           \
        (name##ActionP5<p0##_type, p1##_type, p2##_type, p3##_type, p4##_type>))
