# One library target per folder, its sources found by globbing so that adding a file never
# touches a shared list. Tests: one unit test program per folder (see mv_module). Fuzz targets: fuzz/Fuzz*.cpp, linked to libFuzzer under MV_FUZZ,
# otherwise to a small driver that replays fuzz/corpus/<name>/ as a regression test.

# Built once and shared: the tests' precompiled header (test framework and standard headers),
# each module's tests/support/*.cpp and the fuzz replay driver.

set(MV_FUZZ_DRIVER "${CMAKE_CURRENT_LIST_DIR}/FuzzReplayMain.cpp")
set(MV_TEST_PCH_MAIN "${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp")

# Test programs are compiled as position-independent code (-fPIC, as Qt asks of its users), so
# that one precompiled header fits all of them.
# In the RelWithDebInfo build only the code under test is optimised as `make run` builds it; the
# tests' own code (assertion macros, fixtures, test support) compiles without optimisation, which
# halves its compile time. The precompiled header follows, or the compiler would not take it.
set(MV_TEST_CODE_OPT "$<$<CONFIG:RelWithDebInfo>:-O0>")
function(mv_test_pch)
  if(TARGET mv_test_pch)
    return()
  endif()
  add_executable(mv_test_pch "${MV_TEST_PCH_MAIN}")
  target_compile_options(mv_test_pch PRIVATE -fPIC ${MV_TEST_CODE_OPT})
  target_link_libraries(mv_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(mv_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <chrono> <cstdint> <cstring> <filesystem> <fstream> <functional> <map> <memory>
    <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <vector>)
endfunction()

# Programs that only tests start (test programs, fuzz replays, the device simulator) are linked
# as position-dependent executables: each test case is a process of its own, and a large
# position-independent program spends most of its start relocating itself.
function(mv_test_executable target)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

function(mv_fuzz_driver)
  if(NOT TARGET mv_fuzz_replay_main)
    add_library(mv_fuzz_replay_main OBJECT "${MV_FUZZ_DRIVER}")
  endif()
endfunction()

# Unity builds: each library and test program is compiled in batches of its sources, which
# saves parsing the same headers again for every file. File-local helpers therefore live in a
# namespace named after their file (README, developer notes). A source that cannot share a
# batch is named with NOUNITY and its reason beside it.
option(MV_UNITY "Compile the libraries and test programs in unity batches" ON)
set(MV_UNITY_BATCH 48 CACHE STRING "Sources per unity batch")

function(mv_unity target)
  if(MV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MV_UNITY_BATCH})
  endif()
endfunction()

# mv_test_programs(<module> <var>): the module's test programs (its unit test program and one
# program per live test file), for settings that its folder adds after mv_module.
function(mv_test_programs module var)
  get_property(progs TARGET ${module} PROPERTY MV_TEST_PROGRAMS)
  set(${var} ${progs} PARENT_SCOPE)
endfunction()

# mv_test_suites(<program> <environment>): each test suite of a unit test program is one CTest
# test (--gtest_filter=Suite.*), listed when ctest starts. A process per suite rather than per
# case: with sanitizers a process start costs about 0.3 s, and cases outnumber suites five to one.
set(MV_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/MvTestSuitesAdd.cmake")
function(mv_test_suites exe env)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(MV_SUITES_PROGRAM [==[$<TARGET_FILE:${exe}>]==])
set(MV_SUITES_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake]==])
set(MV_SUITES_ENV [==[${env}]==])
set(MV_SUITES_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(MV_SUITES_NAME [==[${exe}]==])
include([==[${MV_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# mv_module(<target> [QT] DEPS <libs...> [TESTDEPS <libs...>] [NOUNITY <sources...>])
# Tests: every tests/Test*.cpp but the live ones joins one unit test program <target>_tests,
# registered per test suite; a tests/TestLive*.cpp (a test on live servers) is a program of its
# own, run as one CTest test, so that the servers its fixtures start come up once per program.
function(mv_module target)
  cmake_parse_arguments(M "QT" "" "DEPS;TESTDEPS;NOUNITY" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${M_DEPS})
  if(M_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  mv_unity(${target})
  foreach(f ${M_NOUNITY})
    set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${f}" TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY MV_MODULES ${target})

  if(MV_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/Test*.cpp")
    file(GLOB testsupport CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp")
    set(unit ${tests})
    list(FILTER unit EXCLUDE REGEX "/TestLive[^/]*\\.cpp$")
    set(live ${tests})
    list(FILTER live INCLUDE REGEX "/TestLive[^/]*\\.cpp$")
    mv_test_pch()
    set(progs)
    if(unit)
      list(APPEND progs ${target}_tests)
    endif()
    foreach(t ${live})
      get_filename_component(stem ${t} NAME_WE)
      list(APPEND progs ${target}_${stem})
    endforeach()
    set_property(TARGET ${target} PROPERTY MV_TEST_PROGRAMS ${progs})

    set(support)
    if(testsupport AND progs)
      # Compiled once, with what the module's first test program is compiled with (callers may
      # add definitions to the test programs after this function).
      list(GET progs 0 first)
      set(support ${target}_testsupport)
      add_library(${support} OBJECT ${testsupport})
      if(M_QT)
        set_target_properties(${support} PROPERTIES AUTOMOC ON)
      endif()
      mv_unity(${support})
      target_link_libraries(${support} PUBLIC ${target} ${M_TESTDEPS} GTest::gtest GTest::gmock)
      target_compile_options(${support} PRIVATE ${MV_TEST_CODE_OPT})
      target_include_directories(${support} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/testsupport")
      target_compile_definitions(${support} PRIVATE $<TARGET_PROPERTY:${first},COMPILE_DEFINITIONS>)
    endif()
    foreach(exe ${progs})
      if(exe STREQUAL "${target}_tests")
        add_executable(${exe} ${unit})
      else()
        string(REPLACE "${target}_" "" stem "${exe}")
        add_executable(${exe} "${CMAKE_CURRENT_SOURCE_DIR}/tests/${stem}.cpp")
      endif()
      target_link_libraries(${exe} PRIVATE ${support} ${target} ${M_TESTDEPS} GTest::gtest_main GTest::gmock)
      target_compile_options(${exe} PRIVATE -fPIC ${MV_TEST_CODE_OPT})
      mv_test_executable(${exe})
      target_precompile_headers(${exe} REUSE_FROM mv_test_pch)
      target_include_directories(${exe} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/testsupport")
      target_compile_definitions(${exe} PRIVATE
        MV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        MV_SHARED_TESTDATA="${MV_SHARED_TESTDATA}"
        MV_BUILD_DIR="${PROJECT_BINARY_DIR}")
      if(M_QT)
        set_target_properties(${exe} PROPERTIES AUTOMOC ON)
      endif()
      mv_unity(${exe})
      if(exe STREQUAL "${target}_tests")
        mv_test_suites(${exe} "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
      else()
        add_test(NAME ${exe} COMMAND ${exe})
        set_tests_properties(${exe} PROPERTIES
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
      endif()
    endforeach()
  endif()

  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz")
    file(GLOB fuzzers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/Fuzz*.cpp")
    foreach(f ${fuzzers})
      get_filename_component(stem ${f} NAME_WE)
      if(MV_FUZZ)
        add_executable(${stem} ${f})
        target_link_libraries(${stem} PRIVATE ${target})
        target_link_options(${stem} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY MV_FUZZERS ${stem})
      elseif(MV_TESTS AND MV_FUZZ_REPLAY)
        mv_fuzz_driver()
        add_executable(${stem}Replay ${f})
        target_link_libraries(${stem}Replay PRIVATE mv_fuzz_replay_main ${target})
        mv_test_executable(${stem}Replay)
        add_test(NAME ${stem}.replay
                 COMMAND ${stem}Replay "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${stem}")
      endif()
    endforeach()
  endif()
endfunction()

# mv_benchmark(<module>) : every bench/Bench*.cpp of the calling folder becomes one executable.
function(mv_benchmarks)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Bench*.cpp")
  foreach(b ${benches})
    get_filename_component(stem ${b} NAME_WE)
    add_executable(${stem} ${b})
    target_link_libraries(${stem} PRIVATE ${B_DEPS} benchmark::benchmark_main)
    target_compile_definitions(${stem} PRIVATE MV_SHARED_TESTDATA="${MV_SHARED_TESTDATA}")
    set_property(GLOBAL APPEND PROPERTY MV_BENCHES ${stem})
  endforeach()
endfunction()
