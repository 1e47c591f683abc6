# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
#
# Area "detail": the tests of our own helpers that several modules share
# (Velmor::detail, built in Velmor/detail/CMakeLists.txt).
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/detail/Number_test.cpp
  tests/unit/Velmor/detail/Io_test.cpp
  tests/unit/Velmor/detail/Text_test.cpp
  tests/unit/Velmor/detail/Deadline_test.cpp
  tests/unit/Velmor/detail/Replace_test.cpp
  tests/unit/Velmor/detail/Path_test.cpp
  tests/unit/Velmor/detail/Spawn_test.cpp
  tests/unit/Velmor/detail/Child_test.cpp
  tests/unit/Velmor/detail/Printable_test.cpp
  tests/unit/Velmor/detail/ErrorText_test.cpp
  tests/unit/Velmor/detail/Link_test.cpp
  tests/unit/Velmor/detail/Random_test.cpp
)
