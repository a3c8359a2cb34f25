"""zelk_cc_test: a cc_test of tests declared with zelk/declare.hpp."""

def zelk_cc_test(name, srcs, deps = [], **kwargs):
    # The compiler registers the declared tests; zelk's main() runs them. Source paths
    # in the registry are those Bazel compiles with (relative to the workspace).
    native.cc_test(
        name = name,
        srcs = srcs,
        copts = ["-std=c++20"],
        deps = deps + ["@zelk//:harness", "@zelk//:main"],
        **kwargs
    )
