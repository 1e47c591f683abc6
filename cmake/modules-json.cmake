# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
list(APPEND VELMOR_SOURCES
  Velmor/TimeHiRes.cpp
  Velmor/Time/Local.cpp
  Velmor/JSON/Codec.cpp
  Velmor/JSON/Unicode.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/TimeHiRes_test.cpp
  tests/unit/Velmor/Time/Local_test.cpp
  tests/unit/Velmor/JSON/Codec_test.cpp
  tests/unit/Velmor/JSON/Unicode_test.cpp
)
