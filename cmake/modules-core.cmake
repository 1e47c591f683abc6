# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
list(APPEND VELMOR_SOURCES
  Velmor/Value.cpp
  Velmor/Regex.cpp
  Velmor/Exception.cpp
  Velmor/Exception/Catalogue.cpp
  Velmor/Backtrace.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/Value_test.cpp
  tests/unit/Velmor/Regex_test.cpp
  tests/unit/Velmor/Exception_test.cpp
  tests/unit/Velmor/Backtrace_test.cpp
)

function(velmor_area_core_targets)
  velmor_fuzz_target(regex fuzz/regex_fuzz.cpp)
endfunction()
