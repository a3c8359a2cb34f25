# Installs the harness from BUILD_DIR into WORK_DIR/prefix, builds the example project
# EXAMPLE_DIR against it in WORK_DIR/build and checks what its test executable lists,
# runs and registers with CTest. Each step's output is shown when it fails.

include("${CMAKE_CURRENT_LIST_DIR}/steps.cmake")

set(prefix "${WORK_DIR}/prefix")
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

# The libraries must be current before they are copied; usually there is nothing to do.
run_step("building the harness" "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target zelk_harness
         zelk_main zelk_gtest zelk_gtest_main zelk_gmock zelk_gmock_main ${config_option})
run_step("installing" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
         ${config_option})
foreach(installed IN ITEMS include/zelk/declare.hpp include/zelk/harness.hpp
                           include/zelk-gtest/gtest/gtest.h include/zelk-gmock/gmock/gmock.h)
    if(NOT EXISTS "${prefix}/${installed}")
        message(FATAL_ERROR "the install did not provide ${installed}")
    endif()
endforeach()
# The GoogleTest front end's headers stay in their own folder: installed beside the
# others they would hide a real GoogleTest from every program built against the prefix.
foreach(hidden IN ITEMS include/gtest include/gmock)
    if(EXISTS "${prefix}/${hidden}")
        message(FATAL_ERROR "the install put ${hidden} where it hides real GoogleTest")
    endif()
endforeach()

configure_command(configure "${EXAMPLE_DIR}" "${build}" "-DCMAKE_PREFIX_PATH=${prefix}")
run_step("configuring the example" ${configure})
run_step("building the example" "${CMAKE_COMMAND}" --build "${build}" --config Debug)

built_program(program "${build}" wordcount_tests)

run_step("listing the example's tests" "${program}" --list --format terse)
set(expected_listing
    "wordcount::tests::assertions_report_both_sides: test\n"
    "wordcount::tests::blanks_separate_words: test\n"
    "wordcount::tests::counts::empty: test\n"
    "wordcount::tests::counts::leading_blanks: test\n"
    "wordcount::tests::counts::line_breaks: test\n"
    "wordcount::tests::counts::one_word: test\n"
    "wordcount::tests::counts::only_blanks: test\n"
    "wordcount::tests::counts_a_corpus: test\n"
    "wordcount::tests::counts_a_large_file: test\n"
    "wordcount::tests::counts_a_paragraph: benchmark\n"
    "wordcount::tests::counts_any_text<const char*>: test\n"
    "wordcount::tests::counts_any_text<std::string>: test\n"
    "wordcount::tests::counts_any_text<std::string_view>: test\n"
    "wordcount::tests::counts_the_words_of_a_file: test\n"
    "wordcount::tests::empty_text_has_no_words: test\n")
string(CONCAT expected_listing ${expected_listing})
expect_text("listing" "${step_output}" "${expected_listing}")

run_step("running the example's tests" "${program}" --test-threads 1)
expect_match("unexpected report" "${step_output}" "test result: ok\\. 13 passed; 0 failed; 2 ignored;")

run_step("running the example's CTest tests" "${CTEST}" --test-dir "${build}" -C Debug)
expect_match("unexpected CTest summary" "${step_output}" "tests passed, 0 tests failed out of 15")
