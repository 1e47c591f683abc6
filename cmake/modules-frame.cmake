# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
list(APPEND VELMOR_SOURCES
  Velmor/Warn.cpp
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
)
