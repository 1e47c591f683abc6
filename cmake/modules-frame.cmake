# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
list(APPEND VELMOR_SOURCES
  Velmor/Finally.cpp
  Velmor/Destruct.cpp
  Velmor/LoadModule.cpp
  Velmor/LoadModule/Utils.cpp
  Velmor/LoadModule/Custom.cpp
  Velmor/LoadModule/Name.cpp
  Velmor/Output.cpp
  Velmor/Output/Formatted.cpp
  Velmor/Output/Formatted/Plain.cpp
  Velmor/Output/Formatted/Terminal.cpp
  Velmor/Fcntl.cpp
  Velmor/FileUtils/Open.cpp
  Velmor/FileUtils/Flock.cpp
  Velmor/FileUtils/Link.cpp
  Velmor/FileUtils/LinkTest.cpp
  Velmor/Validate/FilesystemNodeName.cpp
  Velmor/Validate/Service.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/Carp.cpp
  panel/Velmor/Output/Formatted/HTML.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/Finally_test.cpp
  tests/unit/Velmor/Destruct_test.cpp
  tests/unit/Velmor/LoadModule_test.cpp
  tests/unit/Velmor/Output_test.cpp
  tests/unit/Velmor/Output/Formatted_test.cpp
  tests/unit/Velmor/FileUtils/Open_test.cpp
  tests/unit/Velmor/FileUtils/Flock_test.cpp
  tests/unit/Velmor/FileUtils/Link_test.cpp
  tests/unit/Velmor/FileUtils/LinkTest_test.cpp
  tests/unit/Velmor/Validate/FilesystemNodeName_test.cpp
  tests/unit/Velmor/Validate/Service_test.cpp
)

# Loadable modules for the module-loading tests, laid out as module
# directories: <build>/test-modules/{std,custom}/Velmor/Test/<Name>.so.
function(velmor_frame_test_module target dir file name where)
  add_library(${target} MODULE tests/fixtures/modules/frame_module.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_definitions(${target} PRIVATE FRAME_MODULE_NAME="${name}" FRAME_MODULE_WHERE="${where}")
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file}
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules/${dir}/Velmor/Test)
  add_dependencies(unit_tests ${target})
endfunction()

function(velmor_area_frame_targets)
  velmor_fuzz_target(output fuzz/output_fuzz.cpp)
  if(NOT BUILD_TESTING)
    return()
  endif()
  velmor_frame_test_module(frame_mod_good std FrameGood Velmor::Test::FrameGood std)
  velmor_frame_test_module(frame_mod_silent std FrameSilent Velmor::Test::SomethingElse std)
  velmor_frame_test_module(frame_mod_throws std FrameThrows Velmor::Test::FrameThrows std)
  target_compile_definitions(frame_mod_throws PRIVATE FRAME_MODULE_THROWS)
  velmor_frame_test_module(frame_mod_order_a_std std FrameOrderA Velmor::Test::FrameOrderA std)
  velmor_frame_test_module(frame_mod_order_a_custom custom FrameOrderA Velmor::Test::FrameOrderA custom)
  velmor_frame_test_module(frame_mod_order_b_std std FrameOrderB Velmor::Test::FrameOrderB std)
  velmor_frame_test_module(frame_mod_order_b_custom custom FrameOrderB Velmor::Test::FrameOrderB custom)
  add_library(frame_mod_broken MODULE tests/fixtures/modules/frame_broken.cpp)
  target_include_directories(frame_mod_broken PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  set_target_properties(frame_mod_broken PROPERTIES PREFIX "" OUTPUT_NAME FrameBroken
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-modules/std/Velmor/Test)
  add_dependencies(unit_tests frame_mod_broken)
  set_source_files_properties(tests/unit/Velmor/LoadModule_test.cpp TARGET_DIRECTORY unit_tests PROPERTIES
                              COMPILE_DEFINITIONS "VELMOR_FRAME_TEST_MODULES=\"${CMAKE_BINARY_DIR}/test-modules\"")
endfunction()
