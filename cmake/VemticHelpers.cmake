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
    set_target_properties(vemtic_fuzz_replay PROPERTIES VEMTIC_TEST_SUPPORT TRUE)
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
  # The processor's name in every report's context, compiled once for all benchmarks.
  if(NOT TARGET vemtic_benchmark_context)
    add_library(vemtic_benchmark_context OBJECT "${VEMTIC_HELPERS_DIR}/benchmark/cpu_model_context.cpp")
    target_link_libraries(vemtic_benchmark_context PUBLIC benchmark::benchmark)
    set_target_properties(vemtic_benchmark_context PROPERTIES VEMTIC_TEST_SUPPORT TRUE)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vemtic_benchmark_context benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/benchmarks")
endfunction()

# vemtic_add_library(<name>
#   [FOLDER <folder>]              the library's folder (default: the calling one); the paths below
#                                  are inside it
#   [SOURCES <source>...]          its sources, with its private headers beside them; a library
#                                  without sources is its public headers only
#   [OBJECT]                       an object library: its objects go into every program that links it
#   [PREFIX <prefix>]              its public headers: <folder>/include/<prefix>/, which every user
#                                  (the library's own sources too) includes as "<prefix>/<header>"
#   [DEPS <target>...]             what its public headers use, which its users get with it
#   [PRIVATE_DEPS <target>...]     what only its sources use
#   [TEST_SUPPORT]                 fixtures, peers and stand-ins for test programs, never shipped;
#                                  its folder's private headers stay those of the library around it
#   [SUBSYSTEM <n>]                the label of its tests (needed with TESTS)
#   [TESTS <test>=<source>[,<source>...]...]
#                                  its GoogleTest programs (vemtic_add_test), which see the
#                                  library's private headers too
#   [TEST_LIBS <target>...]        what its tests link besides the library
#   [TEST_QUEUE_KIB <k>] [TEST_TIMEOUT <s>]
#                                  QUEUE_KIB and TIMEOUT of vemtic_add_test, for each of its tests
#   [FUZZ <fuzzer>=<source>[,<source>...]@<seeds>...]
#                                  its fuzz entries (vemtic_add_fuzz_entry) over the seed folder
#   [FUZZ_LIBS <target>...]        what its fuzz entries link besides the library
#   [FUZZ_REPLAY] [FUZZ_TIMEOUT <s>]
#                                  each fuzz entry's seeds replayed by the test <fuzzer>_replay
#                                  (vemtic_add_fuzz_replay), with a time-out of FUZZ_TIMEOUT a case
#   [BENCH <benchmark>=<source>[,<source>...]...]
#                                  its Google Benchmark programs (vemtic_add_benchmark)
#   [BENCH_LIBS <target>...])      what its benchmarks link besides the library
#
# One display library as one call: the library, its public headers, what it links, and its tests,
# fuzz entries and benchmarks. Its users include its headers through its prefix only: its folder
# itself is on no one's include path but its own and its tests'. Tests that differ in more than
# their sources (definitions, programs they start, serial runs) stay vemtic_add_test calls beside
# it, linking the library.
function(vemtic_add_library name)
  cmake_parse_arguments(ARG "OBJECT;TEST_SUPPORT;FUZZ_REPLAY"
    "FOLDER;PREFIX;SUBSYSTEM;TEST_QUEUE_KIB;TEST_TIMEOUT;FUZZ_TIMEOUT"
    "SOURCES;DEPS;PRIVATE_DEPS;TESTS;TEST_LIBS;FUZZ;FUZZ_LIBS;BENCH;BENCH_LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vemtic_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_FOLDER)
    get_filename_component(dir "${ARG_FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(include_dir)
  if(ARG_PREFIX)
    set(include_dir "${dir}/include")
    if(NOT IS_DIRECTORY "${include_dir}/${ARG_PREFIX}")
      message(FATAL_ERROR "vemtic_add_library(${name}): no public headers in ${include_dir}/${ARG_PREFIX}")
    endif()
  endif()
  set(sources ${ARG_SOURCES})
  list(TRANSFORM sources PREPEND "${dir}/" REGEX "^[^/$]")

  if(sources)
    if(ARG_OBJECT)
      add_library(${name} OBJECT ${sources})
    else()
      add_library(${name} STATIC ${sources})
    endif()
    target_include_directories(${name} PRIVATE "${dir}")
    if(include_dir)
      target_include_directories(${name} PUBLIC "${include_dir}")
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    if(ARG_PRIVATE_DEPS)
      message(FATAL_ERROR "vemtic_add_library(${name}): a library of headers only has no PRIVATE_DEPS")
    endif()
    add_library(${name} INTERFACE)
    if(include_dir)
      target_include_directories(${name} INTERFACE "${include_dir}")
    endif()
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  # The layout check (vemtic_layout_check) reads where the library lives and what it exports.
  set_target_properties(${name} PROPERTIES VEMTIC_FOLDER "${dir}" VEMTIC_TEST_SUPPORT "${ARG_TEST_SUPPORT}")

  if((ARG_TESTS OR ARG_FUZZ_REPLAY) AND NOT ARG_SUBSYSTEM)
    message(FATAL_ERROR "vemtic_add_library(${name}): TESTS and FUZZ_REPLAY need SUBSYSTEM")
  endif()
  set(test_options)
  if(ARG_TEST_QUEUE_KIB)
    list(APPEND test_options QUEUE_KIB ${ARG_TEST_QUEUE_KIB})
  endif()
  if(ARG_TEST_TIMEOUT)
    list(APPEND test_options TIMEOUT ${ARG_TEST_TIMEOUT})
  endif()
  foreach(entry IN LISTS ARG_TESTS)
    vemtic_library_entry(${name} TESTS "${entry}" "${dir}")
    vemtic_add_test(${entry_name} SUBSYSTEM ${ARG_SUBSYSTEM} ${test_options}
      SOURCES ${entry_sources}
      LIBS ${name} ${ARG_TEST_LIBS})
    if(TARGET ${entry_name})
      target_include_directories(${entry_name} PRIVATE "${dir}")
    endif()
  endforeach()

  foreach(entry IN LISTS ARG_FUZZ)
    if(NOT entry MATCHES "^([^@]+)@(.+)$")
      message(FATAL_ERROR "vemtic_add_library(${name}): FUZZ entry '${entry}' is not <fuzzer>=<sources>@<seeds>")
    endif()
    string(STRIP "${CMAKE_MATCH_2}" CMAKE_MATCH_2)
    set(seeds "${dir}/${CMAKE_MATCH_2}")
    vemtic_library_entry(${name} FUZZ "${CMAKE_MATCH_1}" "${dir}")
    vemtic_add_fuzz_entry(${entry_name} SOURCES ${entry_sources} LIBS ${name} ${ARG_FUZZ_LIBS} SEEDS "${seeds}")
    if(TARGET ${entry_name}_entry)
      target_include_directories(${entry_name}_entry PRIVATE "${dir}")
    endif()
    if(ARG_FUZZ_REPLAY)
      set(timeout)
      if(ARG_FUZZ_TIMEOUT)
        set(timeout TIMEOUT ${ARG_FUZZ_TIMEOUT})
      endif()
      vemtic_add_fuzz_replay(${entry_name}_replay ${entry_name} SUBSYSTEM ${ARG_SUBSYSTEM} ${timeout})
    endif()
  endforeach()

  foreach(entry IN LISTS ARG_BENCH)
    vemtic_library_entry(${name} BENCH "${entry}" "${dir}")
    vemtic_add_benchmark(${entry_name} SOURCES ${entry_sources} LIBS ${name} ${ARG_BENCH_LIBS})
    if(TARGET ${entry_name})
      target_include_directories(${entry_name} PRIVATE "${dir}")
    endif()
  endforeach()
endfunction()

# vemtic_library_entry(<library> <kind> <entry> <folder>)
# Splits a "<name>=<source>[,<source>...]" entry of vemtic_add_library (a quoted entry may go on
# over several lines): entry_name, and entry_sources with the library's folder in front of each
# relative source.
function(vemtic_library_entry library kind entry folder)
  string(REGEX REPLACE "[ \t\r\n]+" "" entry "${entry}")
  if(NOT entry MATCHES "^([A-Za-z0-9_]+)=(.+)$")
    message(FATAL_ERROR "vemtic_add_library(${library}): ${kind} entry '${entry}' is not <name>=<sources>")
  endif()
  string(REPLACE "," ";" sources "${CMAKE_MATCH_2}")
  list(TRANSFORM sources PREPEND "${folder}/" REGEX "^[^/$]")
  set(entry_name ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(entry_sources ${sources} PARENT_SCOPE)
endfunction()

# vemtic_add_fuzz_entry(<fuzzer> SOURCES ... [LIBS ...] SEEDS <folder>)
# A fuzz entry (LLVMFuzzerTestOneInput and what only it uses), compiled once into the object
# library <fuzzer>_entry: the libFuzzer program <fuzzer> (VEMTIC_FUZZ, vemtic_add_fuzzer) and the
# test programs that replay its seeds (vemtic_add_fuzz_replay, or replays of their own) link it.
function(vemtic_add_fuzz_entry name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES OR NOT ARG_SEEDS)
    message(FATAL_ERROR "vemtic_add_fuzz_entry(${name}) needs SOURCES and SEEDS")
  endif()
  get_filename_component(seeds "${ARG_SEEDS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  # Only test programs and fuzz programs use an entry.
  if(NOT VEMTIC_BUILD_TESTS AND NOT VEMTIC_FUZZ)
    return()
  endif()
  # Built where a program links it: a fuzz program, a replay or the link check.
  add_library(${name}_entry OBJECT EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_link_libraries(${name}_entry PUBLIC ${ARG_LIBS})
  set_target_properties(${name}_entry PROPERTIES VEMTIC_TEST_SUPPORT TRUE VEMTIC_FUZZ_SEEDS "${seeds}")
  if(VEMTIC_FUZZ)
    vemtic_add_fuzzer(${name} LIBS ${name}_entry SEEDS "${seeds}")
  endif()
endfunction()

# vemtic_add_fuzz_replay(<test> <fuzzer> SUBSYSTEM <n> [TIMEOUT <s>] [LIBS ...])
# The test program <test> that replays the seeds of the fuzz entry <fuzzer> and their mutations
# as "<fuzzer>.SeedsAndTheirMutationsRunThrough" (vemtic_fuzz_replay).
function(vemtic_add_fuzz_replay name fuzzer)
  cmake_parse_arguments(ARG "" "SUBSYSTEM;TIMEOUT" "LIBS" ${ARGN})
  if(NOT TARGET ${fuzzer}_entry)
    return()
  endif()
  set(timeout)
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  get_target_property(seeds ${fuzzer}_entry VEMTIC_FUZZ_SEEDS)
  vemtic_add_test(${name} SUBSYSTEM ${ARG_SUBSYSTEM} ${timeout} LIBS ${fuzzer}_entry ${ARG_LIBS})
  vemtic_fuzz_replay(${name} SUITE ${fuzzer} SEEDS "${seeds}")
endfunction()

# vemtic_fuzz_corpus_driver(<program>)
# Gives a test program that links a fuzz entry the main() that runs the entry once over every
# file of the folders on its command line (a replay without libFuzzer), built once for all.
function(vemtic_fuzz_corpus_driver name)
  if(NOT TARGET vemtic_fuzz_corpus_driver)
    add_library(vemtic_fuzz_corpus_driver STATIC
      "${CMAKE_SOURCE_DIR}/src/vemtic_base/source/postscript/compiler/tests/fuzz_replay.cpp")
    # Its one open symbol is the entry of the program it runs; the compiler's entry stands in
    # for it in the link check.
    set_target_properties(vemtic_fuzz_corpus_driver PROPERTIES VEMTIC_LINK_CHECK_WITH pscomp_fuzzer_entry
      VEMTIC_TEST_SUPPORT TRUE)
  endif()
  target_link_libraries(${name} PRIVATE vemtic_fuzz_corpus_driver)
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

# vemtic_targets_below(<variable> <folder>)
# Sets <variable> to the targets made in <folder> and the folders below it.
function(vemtic_targets_below out folder)
  set(_dirs "${folder}")
  set(_all)
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_sub DIRECTORY "${_dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_sub})
    get_property(_targets DIRECTORY "${_dir}" PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND _all ${_targets})
  endwhile()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# vemtic_static_libraries(<variable> <folder>)
# Sets <variable> to the static and object libraries made in <folder> and the folders below it.
function(vemtic_static_libraries out folder)
  vemtic_targets_below(_targets "${folder}")
  set(_libs)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "STATIC_LIBRARY" OR _type STREQUAL "OBJECT_LIBRARY")
      list(APPEND _libs ${_t})
    endif()
  endforeach()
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
    get_target_property(_type ${_lib} TYPE)
    if(_as)
      target_link_libraries(${_check} PRIVATE ${_as})
    elseif(_type STREQUAL "OBJECT_LIBRARY")
      # Linking an object library brings its objects already.
      target_link_libraries(${_check} PRIVATE ${_lib})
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

# vemtic_layout_check()
# The tests of how the display's libraries are wired (label subsystem-1), called once all
# folders are added:
#   layout_includes (scripts/checks/include_layout.py): no library hands a folder with sources to
#     its users, and no file includes a header of another library except through the prefix of
#     that library's public headers (vemtic_add_library);
#   layout_compiled_once (cmake/sources_in_one_target.py, the controller's check too): no source
#     of the tree is compiled into two targets (compile_commands.json);
#   layout_checks_test (scripts/checks/layout_checks_test.py): the include check on trees with
#     known faults (ctl_sources_in_one_target_test tests the other).
# The first reads a list of every target below the root with its folder and include folders,
# written here at configure time, and leaves the controller's folder out (its packages have
# checks of their own); the second reads the build's compile_commands.json.
function(vemtic_layout_check)
  if(NOT VEMTIC_BUILD_TESTS)
    return()
  endif()
  if(NOT CMAKE_EXPORT_COMPILE_COMMANDS)
    message(FATAL_ERROR "vemtic_layout_check reads compile_commands.json: set CMAKE_EXPORT_COMPILE_COMMANDS")
  endif()
  vemtic_targets_below(_targets "${CMAKE_SOURCE_DIR}")
  set(_lines)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_folder ${_t} VEMTIC_FOLDER)
    if(NOT _folder)
      get_target_property(_folder ${_t} SOURCE_DIR)
    endif()
    get_target_property(_support ${_t} VEMTIC_TEST_SUPPORT)
    get_target_property(_public ${_t} INTERFACE_INCLUDE_DIRECTORIES)
    set(_private)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_private ${_t} INCLUDE_DIRECTORIES)
    endif()
    foreach(_v _public _private)
      if(NOT ${_v})
        set(${_v} "")
      endif()
      string(REPLACE "\\" "\\\\" ${_v} "${${_v}}")
      string(REPLACE "\"" "\\\"" ${_v} "${${_v}}")
      string(REPLACE ";" "\", \"" ${_v} "${${_v}}")
      if(${_v} STREQUAL "")
        set(${_v} "[]")
      else()
        set(${_v} "[\"${${_v}}\"]")
      endif()
    endforeach()
    if(_support)
      set(_support true)
    else()
      set(_support false)
    endif()
    set(_line "{\"name\": \"${_t}\", \"type\": \"${_type}\", \"folder\": \"${_folder}\", ")
    string(APPEND _line "\"test_support\": ${_support}, \"public\": ${_public}, \"private\": ${_private}}")
    list(APPEND _lines "${_line}")
  endforeach()
  list(JOIN _lines ",\n " _body)
  file(WRITE "${CMAKE_BINARY_DIR}/layout_targets.json" "[${_body}]\n")
  add_test(NAME layout_includes
    COMMAND /usr/bin/python3 -B "${CMAKE_SOURCE_DIR}/scripts/checks/include_layout.py"
      --source "${CMAKE_SOURCE_DIR}" --targets "${CMAKE_BINARY_DIR}/layout_targets.json" --skip controller)
  add_test(NAME layout_compiled_once
    COMMAND /usr/bin/python3 -B "${CMAKE_SOURCE_DIR}/cmake/sources_in_one_target.py"
      --compile-commands "${CMAKE_BINARY_DIR}/compile_commands.json" --root "${CMAKE_SOURCE_DIR}" .)
  # The include check on small trees of its own, with every fault it looks for.
  add_test(NAME layout_checks_test
    COMMAND /usr/bin/python3 -B "${CMAKE_SOURCE_DIR}/scripts/checks/layout_checks_test.py")
  set_tests_properties(layout_includes layout_compiled_once layout_checks_test PROPERTIES
    LABELS subsystem-1 TIMEOUT 60)
endfunction()
