# Service state, roles and profiles, and the global cache they read.
list(APPEND VELMOR_SOURCES
  Velmor/Server/Type/Role.cpp
  Velmor/Server/Type/Profile.cpp
  Velmor/Server/Type/Profile/Roles.cpp
  Velmor/Services/Dormant.cpp
  Velmor/Services/Installed.cpp
  Velmor/DbUtils.cpp
)
list(APPEND VELMOR_PANEL_SOURCES
  panel/Velmor/Validate/AnyAllMatcher.cpp
  panel/Velmor/Services/StateModules.cpp
  panel/Velmor/PHPFPM/Controller.cpp
  panel/Velmor/Server/Type/Role/RemoteBackup.cpp
  panel/Velmor/Server/Type/Profile/Descriptions.cpp
)
list(APPEND VELMOR_UNIT_TESTS
  tests/unit/Velmor/Server/Type/Role_test.cpp
  tests/unit/Velmor/Services/Dormant_test.cpp
  tests/unit/Velmor/Services/Enabled_test.cpp
)
