"""zelk_cc_test: a cc_test whose test registry is generated from its sources."""

def zelk_cc_test(name, srcs, deps = [], **kwargs):
    registry = name + "_registry.cpp"
    native.genrule(
        name = name + "_registry",
        srcs = srcs,
        outs = [registry],
        tools = ["@zelk//:cmake/zelk_test_registry.py"],
        cmd = "python3 $(location @zelk//:cmake/zelk_test_registry.py) " +
              "--output $@ --base-dir . $(SRCS)",
    )
    native.cc_test(
        name = name,
        srcs = srcs + [registry],
        copts = ["-std=c++20"],
        deps = deps + ["@zelk//:harness"],
        **kwargs
    )
