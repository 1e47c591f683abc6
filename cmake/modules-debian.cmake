# The classes of the other Debian daemons the panel manages: each is a
# loadable module like those of the init-script area.
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/ServiceManager/Services/Debian_test.cpp
)
function(velmor_area_debian_targets)
  foreach(word Dns Postgresql Spamd Ftpd Nscd Clamd Pdns P0f Apache_php_fpm)
    velmor_service_class_module(${word})
  endforeach()
  if(BUILD_BENCHMARKS)
    # Measures the command's pauses between polls (bench/services/restart_status).
    add_library(sleep_meter MODULE bench/services/sleep_meter.cpp)
    target_compile_options(sleep_meter PRIVATE -fno-exceptions -fno-rtti)
    target_link_libraries(sleep_meter PRIVATE ${CMAKE_DL_LIBS})
    set_target_properties(sleep_meter PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endif()
endfunction()
