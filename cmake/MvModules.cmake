# One library target per folder, its sources found by globbing so that adding a file never
# touches a shared list. Tests: one executable per tests/Test*.cpp, so one broken test file
# does not stop the others. Fuzz targets: fuzz/Fuzz*.cpp, linked to libFuzzer under MV_FUZZ,
# otherwise to a small driver that replays fuzz/corpus/<name>/ as a regression test.
# Tests in tests/TestLive*.cpp run as one CTest test per program (not one per test case), so the
# servers their fixtures start come up once per program.

set(MV_FUZZ_DRIVER "${CMAKE_CURRENT_LIST_DIR}/FuzzReplayMain.cpp")

# mv_module(<target> [QT] DEPS <libs...>)
function(mv_module target)
  cmake_parse_arguments(M "QT" "" "DEPS;TESTDEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${M_DEPS})
  if(M_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY MV_MODULES ${target})

  if(MV_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/Test*.cpp")
    file(GLOB testsupport CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp")
    foreach(t ${tests})
      get_filename_component(stem ${t} NAME_WE)
      set(exe ${target}_${stem})
      add_executable(${exe} ${t} ${testsupport})
      target_link_libraries(${exe} PRIVATE ${target} ${M_TESTDEPS} GTest::gtest_main GTest::gmock)
      target_include_directories(${exe} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${PROJECT_SOURCE_DIR}/testsupport")
      target_compile_definitions(${exe} PRIVATE
        MV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        MV_SHARED_TESTDATA="${MV_SHARED_TESTDATA}"
        MV_BUILD_DIR="${PROJECT_BINARY_DIR}")
      if(M_QT)
        set_target_properties(${exe} PROPERTIES AUTOMOC ON)
      endif()
      if(stem MATCHES "^TestLive")
        add_test(NAME ${exe} COMMAND ${exe})
        set_tests_properties(${exe} PROPERTIES
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
      else()
        gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
          PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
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
      elseif(MV_TESTS)
        add_executable(${stem}Replay ${f} ${MV_FUZZ_DRIVER})
        target_link_libraries(${stem}Replay PRIVATE ${target})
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
