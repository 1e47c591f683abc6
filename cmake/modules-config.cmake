# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
#
# Area "config": the main configuration and its caches, the global cache,
# the panel's file locations, environment cleaning, program search, domain
# counts and the start-up self-check.
list(APPEND VELMOR_SOURCES
  Velmor/Config/VlConfGuard.cpp
  Velmor/Config/LoadVlConf.cpp
  Velmor/Env.cpp
  Velmor/FindBin.cpp
  Velmor/Config/LoadUserDomains/Count.cpp
  Velmor/Config/Httpd/WS4.cpp
  Velmor/BinCheck.cpp
  Velmor/GlobalCache.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/Config/LoadConfig.cpp
  panel/Velmor/Config/VlConfGuard/CORE.cpp
  panel/Velmor/SafeFile.cpp
  panel/Velmor/StatCache.cpp
  panel/Velmor/CachedCommand.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/Config/VlConfGuard_test.cpp
  tests/unit/Velmor/Env_test.cpp
  tests/unit/Velmor/FindBin_test.cpp
  tests/unit/Velmor/Config/Counts_test.cpp
  tests/unit/Velmor/BinCheck_test.cpp
  tests/unit/Velmor/GlobalCache_test.cpp
)

function(velmor_area_config_targets)
  velmor_fuzz_target(config fuzz/config_fuzz.cpp)
  velmor_benchmark(config bench/config_bench.cpp)
endfunction()
