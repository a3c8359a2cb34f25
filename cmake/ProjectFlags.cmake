# Compiler flags applied per target; nothing here touches global CMAKE_CXX_FLAGS.
option(ZELK_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(ZELK_SANITIZE "" CACHE STRING
    "Comma-separated sanitizers for every target (e.g. address,undefined or thread); Clang or GCC")

function(zelk_apply_flags target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
        if(ZELK_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
        if(ZELK_SANITIZE)
            # Compile and link options alike, so every executable carries the runtime.
            # A sanitizer finding ends the program at once (no recovery), which makes
            # each report a test failure instead of a line in a log.
            set(sanitize_flags -fsanitize=${ZELK_SANITIZE} -fno-omit-frame-pointer
                               -fno-sanitize-recover=all)
            target_compile_options(${target} PRIVATE ${sanitize_flags})
            target_link_options(${target} PRIVATE ${sanitize_flags})
        endif()
    endif()
endfunction()

# Links `target` statically on Linux when the toolchain can (a program that starts a
# std::thread links with -static) and no sanitizer is on: sanitizer runtimes cannot be
# linked into a static program. Elsewhere the target is left as it is.
function(zelk_link_static_where_possible target)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR ZELK_SANITIZE)
        return()
    endif()
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static)
    check_cxx_source_compiles("#include <thread>
int main() { std::thread t([] {}); t.join(); }" ZELK_CAN_LINK_STATIC)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(ZELK_CAN_LINK_STATIC)
        target_link_options(${target} PRIVATE -static)
    endif()
endfunction()
