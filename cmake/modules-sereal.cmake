# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
list(APPEND VELMOR_SOURCES
  Velmor/Sereal/Decoder.cpp
  Velmor/UTF8.cpp
  Velmor/UTF8/Strict.cpp
  Velmor/AdminBin/Serializer/FailOK.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/Sereal/Encoder.cpp
  panel/Velmor/Encoder/ASCII.cpp
  panel/Velmor/AdminBin/Serializer.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/Sereal/Decoder_test.cpp
  tests/unit/Velmor/Sereal/Encoder_test.cpp
  tests/unit/Velmor/UTF8_test.cpp
  tests/unit/Velmor/UTF8/Strict_test.cpp
  tests/unit/Velmor/Encoder/ASCII_test.cpp
  tests/unit/Velmor/AdminBin/Serializer/FailOK_test.cpp
)

function(velmor_area_sereal_targets)
  velmor_fuzz_target(sereal fuzz/sereal_fuzz.cpp)
endfunction()

# Where the tests find the documents written by the Perl Sereal modules and
# the script that writes and reads them.
set_source_files_properties(tests/unit/Velmor/Sereal/Decoder_test.cpp tests/unit/Velmor/Sereal/Encoder_test.cpp
  PROPERTIES COMPILE_DEFINITIONS "SEREAL_FIXTURE_DIR=\"${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/sereal\"")
