# The program's own sources, the same on every platform: the products and the fuzzed whole
# program build from this one list.
set(TAVELON_CORE
  ${CMAKE_CURRENT_LIST_DIR}/../src/Tavelon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Usage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/ChangeSwitches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/SwitchHints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Inventory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Changes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/DeskSwitches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/DeskChanges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/ModeRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/TextReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/JsonReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/ChangeOutcomes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/CmdLin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/ProfileSwitches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Profiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/ProfileFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/ProfileReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/DeskState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/DeskRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Monitors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Pairing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/Vendors.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/PnpVendors.cmake)
include_directories(${CMAKE_BINARY_DIR}/generated)

# The version the program reports is the package's, from the top of debian/changelog
# ("tavelon (0.1) unstable; ..."), so the two cannot drift apart.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog TAVELON_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TAVELON_CHANGELOG_TOP MATCHES "^tavelon \\(([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog does not start with tavelon's version")
endif()
set(TAVELON_VERSION ${CMAKE_MATCH_1})
add_compile_definitions(TAVELON_VERSION="${TAVELON_VERSION}")
