# Sources and unit tests of the systemd side: the operating-system facts,
# the systemd queries and back-end, and the panel's layers they lean on
# (the per-distribution OS classes, the PID-file checker).
list(APPEND VELMOR_SOURCES
  Velmor/OS/SysScriptvmBootstrap.cpp
  Velmor/OSSys/Bits.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/OS/Linux.cpp
  panel/Velmor/OS/Debian.cpp
  panel/Velmor/OS/Almalinux.cpp
  panel/Velmor/OS/All.cpp
  panel/Velmor/Unix/PID/Tiny.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/OS_test.cpp
  tests/unit/Velmor/OS/Debian_test.cpp
  tests/unit/Velmor/Rekindle/Systemd_test.cpp
  tests/unit/Velmor/Rekindle/SystemdLive_test.cpp
  tests/unit/Velmor/ServiceManager/Manager/Systemd_test.cpp
)

function(velmor_area_systemd_targets)
  if(BUILD_BENCHMARKS)
    # The stand-in for systemctl that times its runs (bench/systemd/status).
    add_executable(systemctl_timer bench/systemd/systemctl_timer.cpp)
    if(NOT VELMOR_SANITIZE AND NOT BUILD_FUZZERS)
      target_link_options(systemctl_timer PRIVATE -static)
    endif()
    set_target_properties(systemctl_timer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endif()
endfunction()
