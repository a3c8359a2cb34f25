# Quoting for the CMake code that the declared-test functions write: included both
# when a project is configured (ZelkTest.cmake) and when CTest lists the tests
# (ZelkTestDiscover.cmake), so the two write their arguments the same way.

include_guard(GLOBAL)

# Writes `value` as a CMake bracket argument that no text inside it can end.
function(_zelk_bracket out value)
    set(equals "")
    while(value MATCHES "\\]${equals}\\]")
        string(APPEND equals "=")
    endwhile()
    set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()
