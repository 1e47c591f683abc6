# Sources and unit tests of the init-script side: the init-script back-end,
# the daemon start with its start-up log, the start-up log readers and
# display, the check of a service by its PID, the monitor suspension, the
# daemon environment, the ignored command lines and the name-service cache
# check.
list(APPEND VELMOR_SOURCES
  Velmor/Rekindle/Startup.cpp
  Velmor/Rekindle/Lookup.cpp
  Velmor/Services/Log.cpp
  Velmor/Services/Command.cpp
  Velmor/NSCD/Check.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/SafeDir/MK.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/Rekindle/Startup_test.cpp
  tests/unit/Velmor/Rekindle/Lookup_test.cpp
  tests/unit/Velmor/ServiceManager/Manager/Initd_test.cpp
  tests/unit/Velmor/Services/Log_test.cpp
  tests/unit/Velmor/Services/Command_test.cpp
  tests/unit/Velmor/Vigild/Tiny_test.cpp
)

function(velmor_area_initd_targets)
  # The classes of the Debian daemons the system tests drive.
  velmor_service_class_module(Nginx)
  velmor_service_class_module(Memcached)
  velmor_service_class_module(Exim)
  velmor_service_class_module(Named)
  # The panel's other services as Debian packages them.
  foreach(word IN ITEMS Httpd Mysql Crond Sshd Rsyslogd Syslogd Imap Pop Lmtp)
    velmor_service_class_module(${word})
  endforeach()
  velmor_service_class_module(Rkenvd)
  # The test daemon that shows what a started daemon sees.
  add_executable(rk_envd tests/fixtures/rk_envd.cpp)
  set_target_properties(rk_envd PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
endfunction()
