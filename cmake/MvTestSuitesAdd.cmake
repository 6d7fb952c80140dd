# Run by ctest (through each unit test program's include file): one CTest test per test suite of
# the program, found by asking the program for its tests whenever it is newer than the list.
# Inputs: MV_SUITES_PROGRAM, MV_SUITES_FILE, MV_SUITES_ENV, MV_SUITES_DIR, MV_SUITES_NAME.
if(NOT EXISTS "${MV_SUITES_PROGRAM}")
  add_test("${MV_SUITES_NAME}_NOT_BUILT" "${MV_SUITES_NAME}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${MV_SUITES_FILE}" OR "${MV_SUITES_PROGRAM}" IS_NEWER_THAN "${MV_SUITES_FILE}")
  # ctest's own environment, restored afterwards: the tests inherit it.
  set(saved_qpa "$ENV{QT_QPA_PLATFORM}")
  set(saved_asan "$ENV{ASAN_OPTIONS}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  set(ENV{ASAN_OPTIONS} detect_leaks=0)
  execute_process(COMMAND "${MV_SUITES_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${MV_SUITES_DIR}" OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE rc TIMEOUT 300)
  set(ENV{QT_QPA_PLATFORM} "${saved_qpa}")
  set(ENV{ASAN_OPTIONS} "${saved_asan}")
  if(NOT rc EQUAL 0)
    # A program that cannot even list its tests is one failing test, not a silently empty set.
    file(WRITE "${MV_SUITES_FILE}.failed"
         "add_test([==[${MV_SUITES_NAME}.list]==] [==[${MV_SUITES_PROGRAM}]==] --gtest_list_tests)\n")
    include("${MV_SUITES_FILE}.failed")
    return()
  endif()
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ...").
  string(REGEX MATCHALL "\n[A-Za-z_0-9/]+\\." heads "\n${out}")
  set(suites)
  foreach(h ${heads})
    string(REGEX REPLACE "^\n(.*)\\.$" "\\1" s "${h}")
    list(APPEND suites "${s}")
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(script "")
  foreach(s ${suites})
    string(APPEND script
      "add_test([==[${s}]==] [==[${MV_SUITES_PROGRAM}]==] [==[--gtest_filter=${s}.*]==])\n"
      "set_tests_properties([==[${s}]==] PROPERTIES WORKING_DIRECTORY [==[${MV_SUITES_DIR}]==]"
      " ENVIRONMENT [==[${MV_SUITES_ENV}]==])\n")
  endforeach()
  file(WRITE "${MV_SUITES_FILE}" "${script}")
endif()
include("${MV_SUITES_FILE}")
