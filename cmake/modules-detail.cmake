# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
#
# Area "detail": our own helpers that several modules share (Velmor::detail),
# one header per concern.
list(APPEND VELMOR_SOURCES
  Velmor/detail/Runtime.cpp
  Velmor/detail/Warn.cpp
  Velmor/detail/UniqueFd.cpp
  Velmor/detail/Spawn.cpp
  Velmor/detail/Signal.cpp
  Velmor/detail/Child.cpp
  Velmor/detail/Deadline.cpp
  Velmor/detail/Io.cpp
  Velmor/detail/Number.cpp
  Velmor/detail/Text.cpp
  Velmor/detail/ErrorText.cpp
  Velmor/detail/Path.cpp
  Velmor/detail/Replace.cpp
  Velmor/detail/PrivateDir.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/detail/Number_test.cpp
  tests/unit/Velmor/detail/Io_test.cpp
  tests/unit/Velmor/detail/Text_test.cpp
  tests/unit/Velmor/detail/Deadline_test.cpp
  tests/unit/Velmor/detail/Replace_test.cpp
  tests/unit/Velmor/detail/Path_test.cpp
)
