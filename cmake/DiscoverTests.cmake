# SPDX-License-Identifier: GPL-3.0-or-later
# ventaro_discover_tests(target [TEST_PREFIX prefix] [TEST_LIST variable]
#                        [ENVIRONMENT VAR=value...] [PROPERTIES name value...])
#
# Registers each GoogleTest case of `target` as a test of its own, discovered
# when CTest runs, with the whole ENVIRONMENT given; the test
# TestRegistration.<target> checks that every discovered test has it.
#
# gtest_discover_tests cannot give its tests an environment of more than one
# variable: its PROPERTIES reach the generated test list through several
# layers of list expansion, which split a list-valued property into separate
# words (CMake 3.25 keeps the first variable and takes the others for property
# names; escaping the semicolons would have to match the number of layers of
# one CMake release). Here the environment is set after discovery instead, by
# a file CTest reads right after the discovered tests.
function(ventaro_discover_tests target)
  cmake_parse_arguments(arg "" "TEST_PREFIX;TEST_LIST" "ENVIRONMENT;PROPERTIES" ${ARGN})
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ventaro_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if("ENVIRONMENT" IN_LIST arg_PROPERTIES)
    message(FATAL_ERROR "ventaro_discover_tests: give the environment as ENVIRONMENT, not as a property")
  endif()
  set(list ${target}_TESTS)
  if(arg_TEST_LIST)
    set(list ${arg_TEST_LIST})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${arg_TEST_PREFIX}"
    TEST_LIST ${list}
    PROPERTIES ${arg_PROPERTIES})
  if(NOT arg_ENVIRONMENT)
    return()
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  file(WRITE "${file}"
    "foreach(test IN LISTS ${list})\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT [==[${arg_ENVIRONMENT}]==])\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  add_test(NAME TestRegistration.${target}
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/support/check-test-environment.py
            ${CMAKE_CTEST_COMMAND} ${CMAKE_BINARY_DIR} $<TARGET_FILE:${target}> ${arg_ENVIRONMENT})
  set_tests_properties(TestRegistration.${target} PROPERTIES LABELS unit)
endfunction()
