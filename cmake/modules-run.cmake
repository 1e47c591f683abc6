# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
#
# Area "run": running programs, forks with a result, exit-status decoding,
# reading several pipes, line writers, raw system calls, alarms, sessions.
list(APPEND VELMOR_SOURCES
  Velmor/ChildErrorStringifier.cpp
  Velmor/Quill/IO/Callback/Write.cpp
  Velmor/IOCallbackWriteLine.cpp
  Velmor/ReadMultipleFH.cpp
  Velmor/ForkAsync.cpp
  Velmor/SafeRun/Object.cpp
  Velmor/ForkSync.cpp
  Velmor/SafeRun/Simple.cpp
  Velmor/SafeRun/Errors.cpp
  Velmor/Syscall.cpp
  Velmor/Alarm.cpp
  Velmor/Sys/Setsid.cpp
  Velmor/Socket/UNIX/Micro.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/Kill/Single.cpp
  panel/Velmor/Sys/Setsid/Fast.cpp
  panel/Velmor/AccessIds/ReducedPrivileges.cpp
  panel/Velmor/AccessIds/SetUids.cpp
  panel/Velmor/Errno.cpp
  panel/Velmor/Config/Constants/Scriptvm.cpp
  panel/Velmor/CloseFDs.cpp
  panel/Velmor/JSON/Sanitize.cpp
  panel/Velmor/UntrustedException.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/SafeRun/Object_test.cpp
  tests/unit/Velmor/ForkSync_test.cpp
  tests/unit/Velmor/ForkAsync_test.cpp
  tests/unit/Velmor/SafeRun/Simple_test.cpp
  tests/unit/Velmor/ChildErrorStringifier_test.cpp
  tests/unit/Velmor/IOCallbackWriteLine_test.cpp
  tests/unit/Velmor/Quill/IO/Callback/Write_test.cpp
  tests/unit/Velmor/ReadMultipleFH_test.cpp
  tests/unit/Velmor/Syscall_test.cpp
  tests/unit/Velmor/Alarm_test.cpp
  tests/unit/Velmor/Sys/Setsid_test.cpp
  tests/unit/Velmor/Socket/UNIX/Micro_test.cpp
)

function(velmor_area_run_targets)
  # The child program of the runner tests: ${CMAKE_BINARY_DIR}/tests/fixtures/run_helper.
  add_executable(run_helper tests/fixtures/run_helper.cpp)
  set_target_properties(run_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
  if(TARGET unit_tests)
    add_dependencies(unit_tests run_helper)
  endif()
  velmor_benchmark(run bench/run_bench.cpp)
endfunction()
