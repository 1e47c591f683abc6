# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
#
# Area "startup": what the command costs to start (bench/startup runs it).

function(velmor_area_startup_targets)
  if(BUILD_BENCHMARKS)
    # A timer of whole processes: it links nothing of the command.
    add_executable(bench_startup bench/startup_bench.cpp)
    set_target_properties(bench_startup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endif()
endfunction()
