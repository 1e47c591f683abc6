# Message objects, terminal colour and fixed-width text.
list(APPEND VELMOR_SOURCES
  Velmor/LocaleString.cpp
  Velmor/StringFunc/Fmt.cpp
  Velmor/Terminal.cpp
  Velmor/Term/ANSIColor/Solarize.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/Locale.cpp
  panel/Velmor/Locale/Utils/Fallback.cpp
  panel/Velmor/Term/ANSIColor.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/LocaleString_test.cpp
  tests/unit/Velmor/Locale/Utils/Fallback_test.cpp
  tests/unit/Velmor/StringFunc/Fmt_test.cpp
  tests/unit/Velmor/Terminal_test.cpp
  tests/unit/Velmor/Term/ANSIColor/Solarize_test.cpp
  tests/unit/Velmor/Term/ANSIColor_test.cpp
)
