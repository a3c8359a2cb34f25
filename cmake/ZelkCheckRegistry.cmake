# Runs a test program's registry check: `PROGRAM --list --format terse` with the
# listing thrown away. The program refuses a test name declared twice, naming both
# places on its standard error, which is passed on; the build step then fails.
#
#   cmake -DPROGRAM=<program>[;<argument>...] -P ZelkCheckRegistry.cmake
if(NOT PROGRAM)
    message(FATAL_ERROR "ZelkCheckRegistry.cmake: PROGRAM is not set")
endif()
execute_process(
    COMMAND ${PROGRAM} --list --format terse
    OUTPUT_QUIET
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the registry check of the test program failed (${status})")
endif()
