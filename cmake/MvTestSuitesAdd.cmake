# Run by ctest (through each unit test program's include file): one CTest test per test suite of
# the program, small suites grouped, found by asking the program for its tests whenever it is
# newer than the list.
# A run of a group in which a case skipped and none failed ends with MV_TEST_SKIPPED_CODE
# (testsupport/MvTestMain.cpp): CTest reports the group as skipped, never as passed.
set(MV_TEST_SKIPPED_CODE 77)
# Inputs: MV_SUITES_PROGRAM, MV_SUITES_FILE, MV_SUITES_ENV, MV_SUITES_DIR, MV_SUITES_NAME and
# MV_SUITES_PREFIX (names the tests "<prefix>:<suites>" when set), MV_SUITES_APART (suites that
# stand alone, "<suite>/<parts>" split into that many tests of its cases; mv_test_suites_apart) and
# MV_SUITES_INCLUDE (the include file that sets them).
# A part of a suite split apart runs with MV_TEST_PART set, as the parts of a program on live
# servers do (mv_test_parts): a part whose filter selects no case fails (MvTestMain.cpp), so a
# suite split into more parts than it has cases, or a case list gone empty, never passes unrun.
if(NOT EXISTS "${MV_SUITES_PROGRAM}")
  if(NOT MV_SUITES_PREFIX)
    add_test("${MV_SUITES_NAME}_NOT_BUILT" "${MV_SUITES_NAME}_NOT_BUILT")
  endif()
  return()
endif()
if(NOT EXISTS "${MV_SUITES_FILE}" OR "${MV_SUITES_PROGRAM}" IS_NEWER_THAN "${MV_SUITES_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${MV_SUITES_FILE}"
   OR (MV_SUITES_INCLUDE AND "${MV_SUITES_INCLUDE}" IS_NEWER_THAN "${MV_SUITES_FILE}"))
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
  # Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam = ..."), each
  # case line below its suite with two spaces.
  string(REPLACE ";" "\\;" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(suites)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_0-9/]+)\\.")
      set(s "${CMAKE_MATCH_1}")
      # (the include files of all programs run in one scope: a count left by another is none)
      list(FIND suites "${s}" seen)
      if(seen EQUAL -1)
        list(APPEND suites "${s}")
        set(cases_${s} 0)
        set(names_${s})
      endif()
    elseif(line MATCHES "^  ([A-Za-z_0-9/]+)" AND DEFINED s)
      math(EXPR cases_${s} "${cases_${s}} + 1")
      list(APPEND names_${s} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # Small suites share a process: with sanitizers a process's start and leak check cost about
  # 0.3 s, more than most small suites take. Consecutive suites join a group until it has
  # MV_GROUP_CASES cases (a suite of that many stands alone when the group before it has just
  # closed). Groups are named after their suites ("A+B+C"), so ctest -R finds a suite, and cost as
  # many as their cases, so that ctest starts the larger ones first.
  set(MV_GROUP_CASES 8)
  set(script "")
  set(lead "")
  if(MV_SUITES_PREFIX)
    set(lead "${MV_SUITES_PREFIX}:")
  endif()
  set(group)
  set(n 0)
  list(LENGTH suites last)
  set(i 0)
  # One test: its name, filter, cost and (a part) environment added to the suites'.
  macro(mv_suites_test name filter cost)
    set(env "${MV_SUITES_ENV}")
    if(NOT "${ARGN}" STREQUAL "")
      set(env "${env};${ARGN}")
    endif()
    # A second run of the same suites (under another prefix) never runs beside the first: they
    # may share a fixed name or port.
    string(APPEND script
      "add_test([==[${lead}${name}]==] [==[${MV_SUITES_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${lead}${name}]==] PROPERTIES WORKING_DIRECTORY [==[${MV_SUITES_DIR}]==]"
      " ENVIRONMENT [==[${env}]==] COST ${cost} RESOURCE_LOCK [==[${MV_SUITES_NAME}/${name}]==]"
      " SKIP_RETURN_CODE ${MV_TEST_SKIPPED_CODE})\n")
  endmacro()
  set(apart)
  foreach(a IN LISTS MV_SUITES_APART)
    # (a parameterised suite's name has a slash of its own: "Locale/HostedPara/2")
    if(a MATCHES "^(.+)/([0-9]+)$")
      set(parts_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
      list(APPEND apart "${CMAKE_MATCH_1}")
    else()
      set(parts_${a} 1)
      list(APPEND apart "${a}")
    endif()
  endforeach()
  foreach(a IN LISTS apart)
    # (ctest reads this without the policies of a project: no IN_LIST)
    list(FIND suites "${a}" found)
    if(found EQUAL -1)
      # a suite named apart that the program no longer has: a failing test, not a silent gap
      string(APPEND script "add_test([==[${lead}${a}.apart]==] false)\n")
    endif()
  endforeach()
  foreach(s IN LISTS suites)
    math(EXPR i "${i} + 1")
    list(FIND apart "${s}" found)
    if(NOT found EQUAL -1)
      # the group so far closes, and the suite stands alone or in parts of its cases
      if(group)
        list(JOIN group "+" name)
        list(JOIN group ".*:" filter)
        mv_suites_test("${name}" "${filter}.*" ${n})
        set(group)
        set(n 0)
      endif()
      set(k 0)
      set(count ${cases_${s}})
      if(parts_${s} GREATER 1)
        while(k LESS parts_${s})
          math(EXPR from "${count} * ${k} / ${parts_${s}}")
          math(EXPR k "${k} + 1")
          math(EXPR to "${count} * ${k} / ${parts_${s}} - 1")
          set(filter)
          if(to GREATER_EQUAL from)
            foreach(c RANGE ${from} ${to})
              list(GET names_${s} ${c} case)
              list(APPEND filter "${s}.${case}")
            endforeach()
          endif()
          list(JOIN filter ":" filter)
          math(EXPR cost "${to} - ${from} + 1")
          if(filter STREQUAL "")
            # (an empty filter would select nothing as well, but only by the framework's reading)
            set(filter "-*")
            set(cost 1)
          endif()
          mv_suites_test("${s}/${k}of${parts_${s}}" "${filter}" ${cost} "MV_TEST_PART=1")
        endwhile()
      else()
        mv_suites_test("${s}" "${s}.*" ${count})
      endif()
      continue()
    endif()
    list(APPEND group "${s}")
    math(EXPR n "${n} + ${cases_${s}}")
    if(n LESS MV_GROUP_CASES AND i LESS last)
      continue()
    endif()
    list(JOIN group "+" name)
    list(JOIN group ".*:" filter)
    mv_suites_test("${name}" "${filter}.*" ${n})
    set(group)
    set(n 0)
  endforeach()
  if(group)
    # the last suites, when a suite apart ended the list
    list(JOIN group "+" name)
    list(JOIN group ".*:" filter)
    mv_suites_test("${name}" "${filter}.*" ${n})
  endif()
  file(WRITE "${MV_SUITES_FILE}" "${script}")
endif()
include("${MV_SUITES_FILE}")
