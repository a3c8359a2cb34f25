# Compiler flags applied per target; nothing here touches global CMAKE_CXX_FLAGS.
option(ZELK_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

function(zelk_apply_flags target)
    target_compile_features(${target} PUBLIC cxx_std_20)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
        if(ZELK_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()
