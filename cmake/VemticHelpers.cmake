# Helpers shared by every component of the build.

# The source revision, read once at configure time.
execute_process(COMMAND git rev-parse HEAD
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
  OUTPUT_VARIABLE VEMTIC_GIT_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET RESULT_VARIABLE _vemtic_git_rc)
if(NOT _vemtic_git_rc EQUAL 0 OR NOT VEMTIC_GIT_REVISION MATCHES "^[0-9a-f]+$")
  set(VEMTIC_GIT_REVISION "0000000000000000000000000000000000000000")
endif()

# vemtic_version_info(<target> VERSION <text>)
# Gives <target> the build values that GetVersionInformation answers with.
function(vemtic_version_info target)
  cmake_parse_arguments(ARG "" "VERSION" "" ${ARGN})
  if(NOT ARG_VERSION)
    message(FATAL_ERROR "vemtic_version_info(${target}) needs VERSION")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_build_info.cpp")
  set(VEMTIC_BUILD_VERSION "${ARG_VERSION}")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/build_info.cpp.in" "${out}" @ONLY)
  target_sources(${target} PRIVATE "${out}")
  target_link_libraries(${target} PRIVATE display_std_lib)
endfunction()

# GoogleTest's and GoogleMock's headers take about two seconds of every test source's compile,
# more than most test sources themselves. They are compiled once, into the precompiled header of
# vemtic_test_headers, which every test program of vemtic_add_test uses (VEMTIC_TEST_PCH). The
# header is made for a program, so that its code model is the test programs' own; a source
# whose options do not fit it includes the headers as text. C sources of test programs get a
# header of their own with nothing in it but <stddef.h> (a program that reuses another's
# precompiled headers takes one for each of its languages). Every test source is compiled with
# -pthread (on glibc it only defines _REENTRANT), as the gRPC ones are anyway, so that one header
# fits them all.
set(VEMTIC_HELPERS_DIR "${CMAKE_CURRENT_LIST_DIR}")
function(vemtic_use_test_headers name)
  if(NOT VEMTIC_TEST_PCH)
    return()
  endif()
  if(NOT TARGET vemtic_test_headers)
    add_executable(vemtic_test_headers "${VEMTIC_HELPERS_DIR}/test_headers_main.cpp"
      "${VEMTIC_HELPERS_DIR}/test_headers_c.c")
    target_link_libraries(vemtic_test_headers PRIVATE GTest::gmock GTest::gtest)
    target_precompile_headers(vemtic_test_headers PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>" "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>"
      "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>")
    target_compile_options(vemtic_test_headers PRIVATE -pthread)
  endif()
  target_compile_options(${name} PRIVATE -pthread)
  target_precompile_headers(${name} REUSE_FROM vemtic_test_headers)
endfunction()

# vemtic_add_test(<name> SUBSYSTEM <n> SOURCES ... [LIBS ...] [TIMEOUT <s>] [SERIAL]
#                  [QUEUE_KIB <k>])
# A GoogleTest program whose cases carry the label subsystem-<n> and a time-out of TIMEOUT seconds
# each (60 unless given); ctest runs each suite of its cases as one test (vemtic_discover_suites).
# QUEUE_KIB: the POSIX queue memory (KiB) one case of the program may hold at a time, itself or
# through the programs it starts. The kernel gives each user a fixed amount of it (ulimit -q) for
# all its processes and IPC namespaces together. Run by root, each case runs under a user id of
# its own (cmake/own_queue_user.sh), so that what other processes of the user hold does not
# count; otherwise scripts/test.sh hands ctest that amount as the resource "mqueue", so cases
# that together would need more do not run side by side.
function(vemtic_add_test name)
  if(NOT VEMTIC_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "SUBSYSTEM;TIMEOUT;QUEUE_KIB" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT ARG_SUBSYSTEM)
    message(FATAL_ERROR "vemtic_add_test(${name}) needs SUBSYSTEM")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  vemtic_use_test_headers(${name})
  set(props LABELS "subsystem-${ARG_SUBSYSTEM}")
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(ARG_QUEUE_KIB)
    list(APPEND props RESOURCE_GROUPS "mqueue:${ARG_QUEUE_KIB}")
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/cmake/own_queue_user.sh")
  endif()
  vemtic_discover_suites(${name} PREFIX "${name}." CASE_TIMEOUT ${ARG_TIMEOUT} PROPERTIES ${props} ${ARG_PROPERTIES})
endfunction()

# vemtic_discover_suites(<program> [PREFIX <text>] CASE_TIMEOUT <s> [PROPERTIES <name> <value> ...])
# The tests of a GoogleTest program, found when ctest starts (cmake/VemticTestSuites.cmake): one
# test "<PREFIX><suite>" per suite, running the suite's cases in one process, with a time-out
# of CASE_TIMEOUT per case and the given test properties (one value each). A case's own result
# is in the test's output; run one case with the program's --gtest_filter.
set(VEMTIC_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/VemticTestSuites.cmake")
function(vemtic_discover_suites name)
  cmake_parse_arguments(ARG "" "PREFIX;CASE_TIMEOUT" "PROPERTIES" ${ARGN})
  get_property(executor TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}_${ARG_PREFIX}suites")
  set(program "$<TARGET_FILE:${name}>")
  set(props)
  foreach(word IN LISTS ARG_PROPERTIES)
    string(APPEND props " [==[${word}]==]")
  endforeach()
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[${program}]==])
  if(NOT EXISTS [==[${base}_tests.cmake]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${program}]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE})
    include([==[${VEMTIC_TEST_SUITES_SCRIPT}]==])
    vemtic_test_suites_impl(PROGRAM [==[${program}]==] EXECUTOR [==[${executor}]==]
      PREFIX [==[${ARG_PREFIX}]==] WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      CASE_TIMEOUT ${ARG_CASE_TIMEOUT} DISCOVERY_TIMEOUT 60 OUTPUT [==[${base}_tests.cmake]==]
      PROPERTIES${props})
  endif()
  include([==[${base}_tests.cmake]==])
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# vemtic_fuzz_replay(<test> SUITE <suite> SEEDS <folder>)
# Makes the test program <test> (vemtic_add_test, with the fuzz entry among its sources) replay
# <folder>'s seeds and their mutations as "<suite>.SeedsAndTheirMutationsRunThrough". The replay
# itself is one library built once for every fuzz target; the program adds only its names.
function(vemtic_fuzz_replay name)
  if(NOT TARGET ${name})
    return()
  endif()
  cmake_parse_arguments(ARG "" "SUITE;SEEDS" "" ${ARGN})
  if(NOT ARG_SUITE OR NOT ARG_SEEDS)
    message(FATAL_ERROR "vemtic_fuzz_replay(${name}) needs SUITE and SEEDS")
  endif()
  if(NOT TARGET vemtic_fuzz_replay)
    add_library(vemtic_fuzz_replay STATIC "${CMAKE_SOURCE_DIR}/camhub_server/fuzz/fuzz_replay_test.cpp")
    target_link_libraries(vemtic_fuzz_replay PRIVATE GTest::gtest)
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}_fuzz_replay.cpp")
  file(CONFIGURE OUTPUT "${out}" @ONLY CONTENT [=[
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
namespace vemtic::test {
void RegisterFuzzReplay(const char* suite, const char* seeds, int (*entry)(const uint8_t*, size_t));
}
namespace {
const bool registered =
    (vemtic::test::RegisterFuzzReplay("@ARG_SUITE@", "@ARG_SEEDS@", &LLVMFuzzerTestOneInput), true);
}
]=])
  target_sources(${name} PRIVATE "${out}")
  target_link_libraries(${name} PRIVATE vemtic_fuzz_replay)
endfunction()

# vemtic_add_fuzzer(<name> SOURCES ... [LIBS ...] SEEDS <folder>)
# A libFuzzer program (VEMTIC_FUZZ, clang) with its folder of committed seed inputs, which
# scripts/fuzz.sh finds through the build tree ("fuzz_seeds/<name>"); a missing or empty seed
# folder stops the configuration.
function(vemtic_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  vemtic_fuzz_seeds(${name} "${ARG_SEEDS}")
endfunction()

# vemtic_fuzz_seeds(<fuzz target> <folder>)
# Records the seed folder of a fuzz target for scripts/fuzz.sh.
function(vemtic_fuzz_seeds name folder)
  file(GLOB _seeds "${folder}/*")
  if(NOT IS_DIRECTORY "${folder}" OR NOT _seeds)
    message(FATAL_ERROR "fuzz target ${name}: no seeds in ${folder}")
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/fuzz_seeds/${name}" "${folder}\n")
endfunction()

# vemtic_add_benchmark(<name> SOURCES ... [LIBS ...])
# A Google Benchmark program, built only with VEMTIC_BUILD_BENCHMARKS and never run as a test.
function(vemtic_add_benchmark name)
  if(NOT VEMTIC_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} "${CMAKE_SOURCE_DIR}/cmake/benchmark/cpu_model_context.cpp")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
endfunction()

# vemtic_add_subdirectories()
# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt, so that
# new modules join the build without touching their neighbours' files.
function(vemtic_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vemtic_static_libraries(<variable> <folder>)
# Sets <variable> to the static and object libraries made in <folder> and the folders below it.
function(vemtic_static_libraries out folder)
  set(_dirs "${folder}")
  set(_libs)
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_sub DIRECTORY "${_dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_sub})
    get_property(_targets DIRECTORY "${_dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t IN LISTS _targets)
      get_target_property(_type ${_t} TYPE)
      if(_type STREQUAL "STATIC_LIBRARY" OR _type STREQUAL "OBJECT_LIBRARY")
        list(APPEND _libs ${_t})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_libs} PARENT_SCOPE)
endfunction()

# vemtic_link_check()
# For every static and object library of the tree, a shared library "<name>_link_check" made of
# all the library's objects and what it names, linked with no symbol left open: a library that
# uses one it does not name (and so links only when a neighbour happens to bring it in, or only in one
# order) fails to link here, in whatever configuration. The target "link_check" links them all.
# What every program brings by design (its build values, vemtic_version_info) each check brings
# as well; a library whose open symbols are by design its program's lists their owners as the
# library property VEMTIC_LINK_CHECK_WITH, and they join its check. A library that programs only
# link whole through another one lists how as VEMTIC_LINK_CHECK_AS.
function(vemtic_link_check)
  vemtic_static_libraries(_libs "${CMAKE_SOURCE_DIR}")
  add_custom_target(link_check)
  set(VEMTIC_BUILD_VERSION "link-check")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/build_info.cpp.in" "${CMAKE_BINARY_DIR}/link_check_build_info.cpp" @ONLY)
  add_library(link_check_build_info OBJECT EXCLUDE_FROM_ALL "${CMAKE_BINARY_DIR}/link_check_build_info.cpp")
  target_link_libraries(link_check_build_info PRIVATE display_std_lib)
  foreach(_lib IN LISTS _libs)
    set(_check ${_lib}_link_check)
    add_library(${_check} SHARED EXCLUDE_FROM_ALL)
    # The library's objects all, then the library itself as any program links it: its objects
    # define everything the archive would, so only what it names comes from the archive's side.
    target_sources(${_check} PRIVATE $<TARGET_OBJECTS:link_check_build_info>)
    get_target_property(_as ${_lib} VEMTIC_LINK_CHECK_AS)
    if(_as)
      target_link_libraries(${_check} PRIVATE ${_as})
    else()
      target_sources(${_check} PRIVATE $<TARGET_OBJECTS:${_lib}>)
      target_link_libraries(${_check} PRIVATE ${_lib})
    endif()
    get_target_property(_with ${_lib} VEMTIC_LINK_CHECK_WITH)
    if(_with)
      target_link_libraries(${_check} PRIVATE ${_with})
    endif()
    target_link_options(${_check} PRIVATE LINKER:--no-undefined)
    # Clang links its sanitizer runtime into programs only; a shared library takes the
    # runtime's shared form, so that the sanitizers' own symbols are defined there as well.
    if(VEMTIC_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_link_options(${_check} PRIVATE -shared-libsan)
    endif()
    set_target_properties(${_check} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/link_check" LINKER_LANGUAGE CXX)
    add_dependencies(link_check ${_check})
  endforeach()
endfunction()
