# Sources, loadable modules and unit tests of one area of the command.
# Append to VELMOR_SOURCES (the velmor library), VELMOR_PANEL_SOURCES (our
# panel layers), VELMOR_UNIT_TESTS (the unit test program).
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/Readlink.cpp
  panel/Velmor/FileUtils/Attr.cpp
  panel/Velmor/Notify.cpp
  panel/Velmor/iContact.cpp
  panel/Velmor/Server/Utils.cpp
)
list(APPEND VELMOR_SOURCES
  Velmor/Autodie.cpp
  Velmor/FileUtils/Write.cpp
  Velmor/LoadFile/ReadFast.cpp
  Velmor/LoadFile.cpp
  Velmor/Slurper.cpp
  Velmor/IO/Flush.cpp
  Velmor/FHUtils/Autoflush.cpp
  Velmor/FHUtils/Blocking.cpp
  Velmor/FHUtils/OS.cpp
  Velmor/FHUtils/Tiny.cpp
  Velmor/Pack.cpp
  Velmor/Logger.cpp
  Velmor/Debug.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/FileUtils/Write_test.cpp
  tests/unit/Velmor/Autodie_test.cpp
  tests/unit/Velmor/LoadFile_test.cpp
  tests/unit/Velmor/Slurper_test.cpp
  tests/unit/Velmor/IO/Flush_test.cpp
  tests/unit/Velmor/FHUtils_test.cpp
  tests/unit/Velmor/Pack_test.cpp
  tests/unit/Velmor/Logger_test.cpp
  tests/unit/Velmor/Debug_test.cpp
)

function(velmor_area_files_targets)
  velmor_benchmark(files bench/files_bench.cpp)
endfunction()
