# Run by ctest before the tests (vemtic_discover_suites): lists a GoogleTest program's cases and
# adds one test per suite, which runs the suite's cases in one process. A process start of a
# sanitizer build costs about as much as a short case, so a process per case would spend most
# of the run starting programs.
function(vemtic_test_suites_impl)
  cmake_parse_arguments(ARG "" "PROGRAM;PREFIX;WORKING_DIRECTORY;CASE_TIMEOUT;DISCOVERY_TIMEOUT;OUTPUT"
    "EXECUTOR;PROPERTIES" ${ARGN})
  execute_process(COMMAND ${ARG_EXECUTOR} "${ARG_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
    TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "listing the cases of ${ARG_PROGRAM} failed (${result}):\n${output}${errors}")
  endif()
  # Only suite names and case counts matter here: brackets and semicolons in a case's
  # parameter text would break CMake's lists, so they go.
  string(REGEX REPLACE "[][;\\\\]" "_" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites)
  foreach(line IN LISTS lines)
    if(line MATCHES "^  [^ ]")
      if(NOT suite)
        message(FATAL_ERROR "${ARG_PROGRAM} listed a case before its suite: ${line}")
      endif()
      math(EXPR "cases_${suite}" "${cases_${suite}} + 1")
    elseif(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set("cases_${suite}" 0)
    endif()
  endforeach()
  set(script "")
  foreach(suite IN LISTS suites)
    math(EXPR timeout "${ARG_CASE_TIMEOUT} * ${cases_${suite}}")
    set(name "${ARG_PREFIX}${suite}")
    set(command)
    foreach(word IN LISTS ARG_EXECUTOR ARG_PROGRAM)
      string(APPEND command " [==[${word}]==]")
    endforeach()
    string(APPEND script "add_test([==[${name}]==]${command} [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==]"
      " TIMEOUT ${timeout}")
    set(properties ${ARG_PROPERTIES})
    while(properties)
      list(POP_FRONT properties key value)
      string(APPEND script " ${key} [==[${value}]==]")
    endwhile()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
