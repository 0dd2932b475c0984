# ctl_add_package(<name> [<kind>] ...): every target of the controller is one call. Paths are
# relative to the folder of the calling CMakeLists.txt. Options every kind takes:
#   SRCS <source>...              what the target compiles (each source into this target only)
#   DEPS <target>...              what its code uses: public for a library, the link of a program
#   PRIVATE_DEPS <target>...      what only a library's sources use (the frame's headers,
#                                 ctl_frame_calls)
#   INCLUDES <folder>...          private include folders
#   DEFINES <name>=<value>...     private compile definitions
#   OPTIONS <option>...           compile options: public for a library, private for a program
#   PRIVATE_OPTIONS <option>...   compile options of a library's own sources
#   LINK_OPTIONS <option>...      link options of a program
#   LOADS <module>...             the program loads the module: it is built first and its path is
#                                 <MODULE>_PATH (e.g. LOADS ctlmodule gives CTLMODULE_PATH)
#   BUILT_AFTER <target>...       targets that make files it uses (generated headers)
#   FOR_TESTS | FOR_BENCHMARKS    made only with VEMTIC_BUILD_TESTS (it uses GoogleTest) or
#                                 VEMTIC_BUILD_BENCHMARKS
#
# The kinds:
#
# (none)     a package: its library <name> (static), or with no SRCS its headers alone.
#   [INCLUDE <folder>]            the public headers (default include/)
#   [HEADERS]                     also <name>_headers: the public headers alone, for code that only
#                                 includes them
#   [TESTING <source>...]         <name>_testing (static): the package's plants, peers and
#                                 benchmark roots, with testing/ as their headers
#   [TESTING_HEADERS]             <name>_testing is testing/ alone (plants and peers in headers)
#   [TESTING_DEPS <target>...]    what the testing library uses (public)
#   [TESTING_PRIVATE_DEPS <target>...]
#   [TESTING_DEFINES <name>=<value>...]  public definitions of the testing library
#   [FUZZ <fuzzer>=<seeds>...]    libFuzzer programs (VEMTIC_FUZZ) of fuzz/<fuzzer>.cpp, seeded
#                                 from fuzz/<seeds>; their GoogleTest replays are the package's
#                                 tests
#   [BENCH <benchmark>=<source>[,<source>...]...]
#                                 Google Benchmark programs of benchmarks/<source>...
#   [PROGRAM_LIBS <target>...]    what the fuzz and benchmark programs link besides the package
#                                 and its testing library (default: ctl_pending_parts
#                                 ctl_host_runtime)
# OBJECT     an object library: its objects join every program that names it (the packages' test
#            entry, ctl_pending_parts)
# SHARED     a shared library (the host run-time, which the loaded module resolves against)
# MODULE     a module the run-time loads (dlopen): <name>.so of the objects of <name>_entry, the
#            unit that defines its sc_app_init, and the libraries DEPS names, from which it takes
#            only what the entry reaches; in-process tests link <name>_entry for the same entry.
#            The run-time's functions resolve against the loading process (CTL_LOADED_MODULE), and
#            the module's own references bind to its own definitions (-Bsymbolic).
# PROGRAM    a program [OUTPUT_DIR <folder>]
# TEST       a GoogleTest program (vemtic_add_test) SUBSYSTEM <n> [TIMEOUT <s>]
#   [TSAN]                        also one of the ThreadSanitizer build's programs: its own
#                                 cases with their threads, which scripts/test.sh runs in the
#                                 build of VEMTIC_TSAN (listed in <build>/tsan_programs.txt)
# BENCHMARK  a Google Benchmark program (vemtic_add_benchmark)
# FUZZER     a libFuzzer program (VEMTIC_FUZZ) SEEDS <folder>, and with REPLAY_SECONDS <s> its replay
#            under ctest (<name less _fuzzer>_fuzz_replay <seeds> <s>; SUBSYSTEM <n>
#            [TIMEOUT <s>]): the seeds, then random inputs. Both link the fuzz entry (SRCS),
#            compiled once into <name>_entry. [REPLAY <source>]: the replay's main, with inputs of
#            its own; without it random bytes (ctl_fuzz_replay).
set(CTL_PACKAGE_KINDS OBJECT SHARED MODULE PROGRAM TEST BENCHMARK FUZZER)
set_property(GLOBAL PROPERTY CTL_TSAN_PROGRAMS "")

function(ctl_add_package name)
  set(args ${ARGN})
  set(kind PACKAGE)
  if(args)
    list(GET args 0 first)
    if(first IN_LIST CTL_PACKAGE_KINDS)
      list(POP_FRONT args kind)
    endif()
  endif()
  cmake_parse_arguments(ARG "HEADERS;TESTING_HEADERS;FOR_TESTS;FOR_BENCHMARKS;TSAN"
    "INCLUDE;OUTPUT_DIR;SUBSYSTEM;TIMEOUT;SEEDS;REPLAY;REPLAY_SECONDS"
    "SRCS;DEPS;PRIVATE_DEPS;INCLUDES;DEFINES;OPTIONS;PRIVATE_OPTIONS;LINK_OPTIONS;LOADS;BUILT_AFTER;TESTING;TESTING_DEPS;TESTING_PRIVATE_DEPS;TESTING_DEFINES;FUZZ;BENCH;PROGRAM_LIBS"
    ${args})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ctl_add_package(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if((ARG_FOR_TESTS AND NOT VEMTIC_BUILD_TESTS) OR (ARG_FOR_BENCHMARKS AND NOT VEMTIC_BUILD_BENCHMARKS))
    return()
  endif()
  if(kind STREQUAL "PACKAGE" OR kind STREQUAL "OBJECT" OR kind STREQUAL "SHARED")
    _ctl_library(${name} ${kind})
  elseif(kind STREQUAL "MODULE")
    _ctl_module(${name})
  elseif(kind STREQUAL "FUZZER")
    _ctl_fuzzer(${name})
  else()
    _ctl_program(${name} ${kind})
  endif()
endfunction()

# The options of a target that compiles (private unless the caller says otherwise).
macro(_ctl_compile_options target)
  target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINES})
  foreach(module IN LISTS ARG_LOADS)
    string(TOUPPER "${module}_PATH" define)
    target_compile_definitions(${target} PRIVATE ${define}="$<TARGET_FILE:${module}>")
    add_dependencies(${target} ${module})
  endforeach()
  if(ARG_BUILT_AFTER)
    add_dependencies(${target} ${ARG_BUILT_AFTER})
  endif()
endmacro()

function(_ctl_library name kind)
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  # The public headers: the folder named, else include/ where the package has one.
  set(include "")
  if(ARG_INCLUDE)
    get_filename_component(include "${ARG_INCLUDE}" ABSOLUTE BASE_DIR "${dir}")
  elseif(IS_DIRECTORY "${dir}/include")
    set(include "${dir}/include")
  endif()

  if(NOT ARG_SRCS)
    if(NOT kind STREQUAL "PACKAGE")
      message(FATAL_ERROR "ctl_add_package(${name} ${kind}) needs SRCS")
    endif()
    add_library(${name} INTERFACE)
    if(include)
      target_include_directories(${name} INTERFACE "${include}")
    endif()
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    target_compile_options(${name} INTERFACE ${ARG_OPTIONS})
    if(ARG_BUILT_AFTER)
      add_dependencies(${name} ${ARG_BUILT_AFTER})
    endif()
    return()
  endif()

  if(kind STREQUAL "PACKAGE")
    add_library(${name} STATIC ${ARG_SRCS})
  else()
    add_library(${name} ${kind} ${ARG_SRCS})
  endif()
  if(ARG_HEADERS)
    add_library(${name}_headers INTERFACE)
    if(include)
      target_include_directories(${name}_headers INTERFACE "${include}")
    endif()
    target_link_libraries(${name}_headers INTERFACE ${ARG_DEPS})
    target_link_libraries(${name} PUBLIC ${name}_headers)
  elseif(include)
    target_include_directories(${name} PUBLIC "${include}")
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # Float operations as the controller computes them: no fused multiply-add, no fast-math.
  target_compile_options(${name} PRIVATE -ffp-contract=off -fno-fast-math ${ARG_PRIVATE_OPTIONS}
    PUBLIC ${ARG_OPTIONS})
  _ctl_compile_options(${name})

  set(programs_link ${name})
  if(ARG_TESTING)
    add_library(${name}_testing STATIC ${ARG_TESTING})
    target_include_directories(${name}_testing PUBLIC "${dir}/testing")
    target_link_libraries(${name}_testing PUBLIC ${ARG_TESTING_DEPS} PRIVATE ${ARG_TESTING_PRIVATE_DEPS})
    target_compile_options(${name}_testing PRIVATE -ffp-contract=off -fno-fast-math)
    target_compile_definitions(${name}_testing PUBLIC ${ARG_TESTING_DEFINES})
    list(APPEND programs_link ${name}_testing)
  elseif(ARG_TESTING_HEADERS)
    add_library(${name}_testing INTERFACE)
    target_include_directories(${name}_testing INTERFACE "${dir}/testing")
    target_link_libraries(${name}_testing INTERFACE ${ARG_TESTING_DEPS})
    list(APPEND programs_link ${name}_testing)
  endif()

  if(NOT DEFINED ARG_PROGRAM_LIBS)
    set(ARG_PROGRAM_LIBS ctl_pending_parts ctl_host_runtime)
  endif()
  foreach(entry IN LISTS ARG_FUZZ)
    if(NOT entry MATCHES "^([A-Za-z0-9_]+)=([A-Za-z0-9_]+)$")
      message(FATAL_ERROR "ctl_add_package(${name}): FUZZ entry '${entry}' is not <fuzzer>=<seeds>")
    endif()
    if(VEMTIC_FUZZ)
      set(fuzzer ${CMAKE_MATCH_1})
      vemtic_add_fuzzer(${fuzzer}
        SOURCES "${dir}/fuzz/${fuzzer}.cpp"
        LIBS ${programs_link} ${ARG_PROGRAM_LIBS} ctl_frame_headers
        SEEDS "${dir}/fuzz/${CMAKE_MATCH_2}")
    endif()
  endforeach()

  foreach(entry IN LISTS ARG_BENCH)
    if(NOT entry MATCHES "^([A-Za-z0-9_]+)=(.+)$")
      message(FATAL_ERROR "ctl_add_package(${name}): BENCH entry '${entry}' is not <benchmark>=<sources>")
    endif()
    set(benchmark ${CMAKE_MATCH_1})
    string(REPLACE "," ";" sources "${CMAKE_MATCH_2}")
    list(TRANSFORM sources PREPEND "${dir}/benchmarks/")
    vemtic_add_benchmark(${benchmark}
      SOURCES ${sources}
      LIBS ${programs_link} ${ARG_PROGRAM_LIBS} ctl_frame_headers ctl_host_benchmark_testing)
  endforeach()
endfunction()

function(_ctl_module name)
  if(NOT ARG_SRCS)
    message(FATAL_ERROR "ctl_add_package(${name} MODULE) needs SRCS: the unit that defines sc_app_init")
  endif()
  add_library(${name}_entry OBJECT ${ARG_SRCS})
  target_link_libraries(${name}_entry PUBLIC ${ARG_DEPS})
  target_compile_options(${name}_entry PRIVATE -ffp-contract=off -fno-fast-math)
  _ctl_compile_options(${name}_entry)
  # Nothing inside the module calls its entry: the entry's objects are the module's own, and every
  # library joins with what they reach.
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_entry>)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic)
  set_target_properties(${name} PROPERTIES PREFIX "" CTL_LOADED_MODULE ON)
endfunction()

function(_ctl_program name kind)
  if(NOT ARG_SRCS)
    message(FATAL_ERROR "ctl_add_package(${name} ${kind}) needs SRCS")
  endif()
  if(kind STREQUAL "PROGRAM")
    add_executable(${name} ${ARG_SRCS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    if(ARG_OUTPUT_DIR)
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIR}")
    endif()
  elseif(kind STREQUAL "TEST")
    if(NOT ARG_TIMEOUT)
      set(ARG_TIMEOUT 60)
    endif()
    vemtic_add_test(${name} SUBSYSTEM ${ARG_SUBSYSTEM} TIMEOUT ${ARG_TIMEOUT} SOURCES ${ARG_SRCS} LIBS ${ARG_DEPS})
    if(NOT TARGET ${name})
      return()
    endif()
    if(ARG_TSAN)
      file(RELATIVE_PATH program "${CMAKE_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/${name}")
      set_property(GLOBAL APPEND PROPERTY CTL_TSAN_PROGRAMS "${program}")
    endif()
  elseif(kind STREQUAL "BENCHMARK")
    vemtic_add_benchmark(${name} SOURCES ${ARG_SRCS} LIBS ${ARG_DEPS})
    if(NOT TARGET ${name})
      return()
    endif()
  endif()
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  target_link_options(${name} PRIVATE ${ARG_LINK_OPTIONS})
  _ctl_compile_options(${name})
endfunction()

function(_ctl_fuzzer name)
  if(NOT ARG_SRCS OR NOT ARG_SEEDS)
    message(FATAL_ERROR "ctl_add_package(${name} FUZZER) needs SRCS and SEEDS")
  endif()
  get_filename_component(seeds "${ARG_SEEDS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(replay_wanted OFF)
  if(ARG_REPLAY_SECONDS AND VEMTIC_BUILD_TESTS)
    set(replay_wanted ON)
  endif()
  if(NOT VEMTIC_FUZZ AND NOT replay_wanted)
    return()
  endif()
  # The fuzz entry, compiled once for the libFuzzer program and its replay. Object libraries join
  # only the programs that name them, so each program names the entry's libraries too.
  add_library(${name}_entry OBJECT ${ARG_SRCS})
  target_link_libraries(${name}_entry PUBLIC ${ARG_DEPS})
  _ctl_compile_options(${name}_entry)
  if(VEMTIC_FUZZ)
    vemtic_add_fuzzer(${name} SOURCES $<TARGET_OBJECTS:${name}_entry> LIBS ${ARG_DEPS} SEEDS "${seeds}")
    _ctl_compile_options(${name})
  endif()
  if(replay_wanted)
    string(REGEX REPLACE "_fuzzer$" "_fuzz_replay" replay "${name}")
    if(ARG_REPLAY)
      add_executable(${replay} ${ARG_REPLAY})
    else()
      # The replay's main hands the entry to the replay of random bytes.
      set(main "${CMAKE_CURRENT_BINARY_DIR}/${replay}_main.cpp")
      file(CONFIGURE OUTPUT "${main}" @ONLY CONTENT [=[
#include <cstddef>
#include <cstdint>

#include "fuzz_replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) { return roots_fuzz::ReplayRandomBytes(argc, argv, LLVMFuzzerTestOneInput); }
]=])
      add_executable(${replay} "${main}")
      target_link_libraries(${replay} PRIVATE ctl_fuzz_replay)
    endif()
    target_link_libraries(${replay} PRIVATE ${name}_entry ${ARG_DEPS})
    _ctl_compile_options(${replay})
    if(NOT ARG_TIMEOUT)
      set(ARG_TIMEOUT 60)
    endif()
    add_test(NAME ${replay} COMMAND ${replay} "${seeds}" ${ARG_REPLAY_SECONDS})
    set_tests_properties(${replay} PROPERTIES LABELS subsystem-${ARG_SUBSYSTEM} TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# <build>/tsan_programs.txt: the ThreadSanitizer build's programs (TEST ... TSAN), one a line,
# relative to the build folder.
function(ctl_write_tsan_programs)
  get_property(programs GLOBAL PROPERTY CTL_TSAN_PROGRAMS)
  list(JOIN programs "\n" text)
  if(programs)
    string(APPEND text "\n")
  endif()
  file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/tsan_programs.txt" CONTENT "${text}")
endfunction()
