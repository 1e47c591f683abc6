# Package and binary queries: the package-tool base, the Debian and RPM
# tools, the signature check and the package facade with its back-ends.
list(APPEND VELMOR_SOURCES
  Velmor/Binaries/Cmd.cpp
  Velmor/Binaries/Debian.cpp
  Velmor/Binaries/Gpg.cpp
  Velmor/Binaries/Rpm.cpp
  Velmor/Pkgr.cpp
  Velmor/Pkgr/Apt.cpp
  Velmor/Pkgr/Yum.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/Pkgr_test.cpp
  tests/unit/Velmor/Binaries/Cmd_test.cpp
  tests/unit/Velmor/Binaries/Debian_test.cpp
  tests/unit/Velmor/Binaries/Rpm_test.cpp
)

function(velmor_area_packages_targets)
  velmor_benchmark(pkgr bench/pkgr_bench.cpp)
endfunction()
