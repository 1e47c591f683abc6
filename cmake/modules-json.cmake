# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
list(APPEND VELMOR_SOURCES
  Velmor/TimeHiRes.cpp
  Velmor/Time/Local.cpp
  Velmor/JSON/Codec.cpp
  Velmor/JSON/Unicode.cpp
  Velmor/JSON.cpp
  Velmor/Timezones.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/FileUtils/Lines.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/TimeHiRes_test.cpp
  tests/unit/Velmor/Time/Local_test.cpp
  tests/unit/Velmor/JSON/Codec_test.cpp
  tests/unit/Velmor/JSON/Unicode_test.cpp
  tests/unit/Velmor/JSON_test.cpp
  tests/unit/Velmor/Timezones_test.cpp
)

function(velmor_area_json_targets)
  velmor_fuzz_target(json fuzz/json_fuzz.cpp)
  if(BUILD_BENCHMARKS)
    find_package(Boost 1.81 CONFIG REQUIRED COMPONENTS json)
    velmor_benchmark(json bench/json_bench.cpp)
    find_package(simdjson CONFIG REQUIRED)
    target_link_libraries(bench_json PRIVATE Boost::json simdjson::simdjson)
  endif()
endfunction()
