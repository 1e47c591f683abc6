# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
#
# Area "proc": the process table, process identity and running checks,
# safe killing, inotify watches, resource limits and I/O priority.
list(APPEND VELMOR_SOURCES
  Velmor/Proc/Stat.cpp
  Velmor/Proc/PID.cpp
  Velmor/Proc/Pin.cpp
  Velmor/Proc/Basename.cpp
  Velmor/Proc/Bin.cpp
  Velmor/PsParser.cpp
  Velmor/ProcessCheck/Running.cpp
  Velmor/Fuser.cpp
  Velmor/Kill.cpp
  Velmor/Inotify.cpp
  Velmor/Sys/Rlimit.cpp
  Velmor/Maxmem.cpp
  Velmor/Rlimit.cpp
  Velmor/IONice.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/PsParser/SysInfo.cpp
  panel/Velmor/PsParser/Fallback.cpp
  panel/Velmor/ProcessInfo.cpp
  panel/Velmor/AccessIds.cpp
  panel/Velmor/Rlimit/Unset.cpp
  panel/Velmor/Services.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/PsParser_test.cpp
  tests/unit/Velmor/Kill_test.cpp
  tests/unit/Velmor/Proc/PID_test.cpp
  tests/unit/Velmor/ProcessCheck/Running_test.cpp
  tests/unit/Velmor/Inotify_test.cpp
  tests/unit/Velmor/Rlimit_test.cpp
  tests/unit/Velmor/ProcessInfo_test.cpp
)

function(velmor_area_proc_targets)
  # The child program of the process tests: ${CMAKE_BINARY_DIR}/tests/fixtures/proc_helper.
  add_executable(proc_helper tests/fixtures/proc_helper.cpp)
  set_target_properties(proc_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
  if(TARGET unit_tests)
    add_dependencies(unit_tests proc_helper)
  endif()
  velmor_benchmark(proc bench/proc_bench.cpp)
  velmor_fuzz_target(proc_stat fuzz/proc_stat_fuzz.cpp)
endfunction()
