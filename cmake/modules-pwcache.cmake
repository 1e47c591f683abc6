# User lookups through the memory cache and the disk cache.
list(APPEND VELMOR_SOURCES
  Velmor/PwCache.cpp
  Velmor/PwCache/Cache.cpp
  Velmor/PwCache/Find.cpp
  Velmor/PwCache/Helpers.cpp
  Velmor/PwCache/Load.cpp
  Velmor/PwCache/Validate.cpp
  Velmor/PwDiskCache.cpp
  Velmor/PwUtils.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/PwCache/Build.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/PwCache_test.cpp
  tests/unit/Velmor/PwDiskCache_test.cpp
)

function(velmor_area_pwcache_targets)
  velmor_benchmark(pwcache bench/pwcache_bench.cpp)
endfunction()
