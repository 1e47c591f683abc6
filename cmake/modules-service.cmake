# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
#
# This area: the actions of the service object (dispatch, status, check,
# restart, start, stop, reload, waiting), the graceful variant, and the
# panel layers they call (package versions, port clearing).
list(APPEND VELMOR_SOURCES
  Velmor/ServiceManager/Base/Actions.cpp
  Velmor/ServiceManager/Base/Waiting.cpp
  Velmor/ServiceManager/Hot.cpp
  Velmor/Vigild/Tiny.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/Kill/AppPort.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/ServiceManager/Actions_test.cpp
  tests/unit/Velmor/Kill/AppPort_test.cpp
  tests/unit/Velmor/ServiceManager/Hot_test.cpp
)

function(velmor_area_service_targets)
  # The test services' classes, and their daemon (<build>/tests/fixtures/rk_daemon).
  velmor_service_class_module(Rkport)
  velmor_service_class_module(Rkhot)
  velmor_service_class_module(Rkdeaf)
  add_executable(rk_daemon tests/fixtures/rk_daemon.cpp)
  set_target_properties(rk_daemon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fixtures)
  if(TARGET unit_tests)
    add_dependencies(unit_tests rk_daemon)
  endif()
endfunction()
