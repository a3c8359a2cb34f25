# Builds TARGET in BINARY_DIR, which must fail, and matches the first error line the
# compiler printed (the first line with ": error: ") against the regular expression
# EXPECTED: a misuse of the declarations stops with that line.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${TARGET}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(status EQUAL 0)
    message(FATAL_ERROR "${TARGET} was built; its source must not compile")
endif()
string(REGEX MATCH "[^\n]*: error: [^\n]*" first_error "${output}")
if(first_error STREQUAL "")
    message(FATAL_ERROR "no error line in the build's output:\n${output}")
endif()
if(NOT first_error MATCHES "${EXPECTED}")
    message(FATAL_ERROR "the first error line\n  ${first_error}\ndoes not match\n  ${EXPECTED}")
endif()
message(STATUS "first error: ${first_error}")
