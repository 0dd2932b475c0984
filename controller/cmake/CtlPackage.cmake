# ctl_add_package(<name>
#   SRCS <source>...              the package's library <name> (static); its include/ is public
#   [DEPS <target>...]            what the library's code and headers use (public)
#   [PRIVATE_DEPS <target>...]    what only its sources use (the frame's headers, ctl_frame_calls)
#   [HEADERS]                     also <name>_headers: include/ alone, for code that only includes
#   [TESTING <source>...]         <name>_testing (static): the package's plants and peers from
#                                 testing/, with testing/ as their headers
#   [TESTING_HEADERS]             <name>_testing is testing/ alone (plants and peers in headers)
#   [TESTING_DEPS <target>...]    what the plants and peers use (public)
#   [FUZZ <fuzzer>=<seeds>...]    libFuzzer programs (VEMTIC_FUZZ) of fuzz/<fuzzer>.cpp, seeded
#                                 from fuzz/<seeds>
#   [BENCH <benchmark>=<source>[,<source>...]...]
#                                 Google Benchmark programs of benchmarks/<source>...
#   [PROGRAM_LIBS <target>...])   what the fuzz and benchmark programs link besides the package
#                                 (default: ctl_pending_parts ctl_host_runtime)
#
# One controller package as one call: its library, its testing library and its fuzz and benchmark
# programs, which link the package, its testing library and the frame's headers. Tests stay
# vemtic_add_test calls of the package (they differ in what they link).
function(ctl_add_package name)
  cmake_parse_arguments(ARG "HEADERS;TESTING_HEADERS" ""
    "SRCS;DEPS;PRIVATE_DEPS;TESTING;TESTING_DEPS;FUZZ;BENCH;PROGRAM_LIBS" ${ARGN})
  if(NOT ARG_SRCS)
    message(FATAL_ERROR "ctl_add_package(${name}) needs SRCS")
  endif()
  if(NOT DEFINED ARG_PROGRAM_LIBS)
    set(ARG_PROGRAM_LIBS ctl_pending_parts ctl_host_runtime)
  endif()
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")

  add_library(${name} STATIC ${ARG_SRCS})
  if(ARG_HEADERS)
    add_library(${name}_headers INTERFACE)
    target_include_directories(${name}_headers INTERFACE "${dir}/include")
    target_link_libraries(${name}_headers INTERFACE ${ARG_DEPS})
    target_link_libraries(${name} PUBLIC ${name}_headers)
  else()
    target_include_directories(${name} PUBLIC "${dir}/include")
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # Float operations as the controller computes them: no fused multiply-add, no fast-math.
  target_compile_options(${name} PRIVATE -ffp-contract=off -fno-fast-math)

  set(programs_link ${name})
  if(ARG_TESTING)
    add_library(${name}_testing STATIC ${ARG_TESTING})
    target_include_directories(${name}_testing PUBLIC "${dir}/testing")
    target_link_libraries(${name}_testing PUBLIC ${ARG_TESTING_DEPS})
    list(APPEND programs_link ${name}_testing)
  elseif(ARG_TESTING_HEADERS)
    add_library(${name}_testing INTERFACE)
    target_include_directories(${name}_testing INTERFACE "${dir}/testing")
    target_link_libraries(${name}_testing INTERFACE ${ARG_TESTING_DEPS})
    list(APPEND programs_link ${name}_testing)
  endif()

  foreach(entry IN LISTS ARG_FUZZ)
    if(NOT entry MATCHES "^([A-Za-z0-9_]+)=([A-Za-z0-9_]+)$")
      message(FATAL_ERROR "ctl_add_package(${name}): FUZZ entry '${entry}' is not <fuzzer>=<seeds>")
    endif()
    if(VEMTIC_FUZZ)
      set(fuzzer ${CMAKE_MATCH_1})
      vemtic_add_fuzzer(${fuzzer}
        SOURCES "${dir}/fuzz/${fuzzer}.cpp"
        LIBS ${programs_link} ${ARG_PROGRAM_LIBS}
        SEEDS "${dir}/fuzz/${CMAKE_MATCH_2}")
      target_link_libraries(${fuzzer} PRIVATE ctl_frame_headers)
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
      LIBS ${programs_link} ${ARG_PROGRAM_LIBS})
    if(TARGET ${benchmark})
      target_link_libraries(${benchmark} PRIVATE ctl_frame_headers)
    endif()
  endforeach()
endfunction()
