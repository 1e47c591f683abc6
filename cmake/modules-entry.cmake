# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
list(APPEND VELMOR_SOURCES
  Velmor/Rekindle.cpp
  scripts/rekindle_base.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/Rekindle/Help.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/Rekindle_test.cpp
  tests/unit/scripts/rekindle_base_test.cpp
)

function(velmor_area_entry_targets)
  velmor_fuzz_target(rekindle_args fuzz/rekindle_args_fuzz.cpp)
endfunction()
