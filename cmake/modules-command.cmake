# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
#
# This area: the service objects, their factory, the run lock, and what they
# lean on (systemd and init-script queries, back-ends, enabled state ...).
list(APPEND VELMOR_SOURCES
  Velmor/Rekindle/Lock.cpp
  Velmor/Rekindle/Systemd.cpp
  Velmor/Rekindle/Initd.cpp
  Velmor/ServiceManager.cpp
  Velmor/ServiceManager/Base.cpp
  Velmor/ServiceManager/Manager/Systemd.cpp
  Velmor/ServiceManager/Manager/Initd.cpp
  Velmor/ServiceManager/Manager/Pinned.cpp
  Velmor/Services/Enabled.cpp
  Velmor/Services/Env.cpp
  Velmor/Services/Log/Display.cpp
  Velmor/OS.cpp
  Velmor/Binaries.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/Binaries_test.cpp
  tests/unit/Velmor/Rekindle/Lock_test.cpp
  tests/unit/Velmor/ServiceManager/Base_test.cpp
  tests/unit/Velmor/ServiceManager_test.cpp
)

# Per-service classes of the panel, built as loadable modules at
# <build>/modules/Velmor/ServiceManager/Services/<Word>.so and installed
# under the module directory.  They resolve the command's symbols from the
# program that loads them, so they link nothing of it.
function(velmor_service_class_module word)
  set(target velmor_service_${word})
  add_library(${target} MODULE panel/Velmor/ServiceManager/Services/${word}.cpp)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:velmor,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:velmor,INTERFACE_COMPILE_DEFINITIONS>)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${word}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules/Velmor/ServiceManager/Services)
  install(TARGETS ${target} LIBRARY DESTINATION ${VELMOR_MODULE_DIR}/Velmor/ServiceManager/Services)
  velmor_install_strip(${VELMOR_MODULE_DIR}/Velmor/ServiceManager/Services/${word}.so)
  if(TARGET unit_tests)
    add_dependencies(unit_tests ${target})
  endif()
endfunction()

function(velmor_area_command_targets)
  velmor_service_class_module(Rkdemo)
  velmor_service_class_module(Rkbroken)
endfunction()
