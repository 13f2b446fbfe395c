# The program's own sources, the same on every platform: the products and the fuzzed whole
# program build from this one list.
set(TAVELON_CORE
  ${CMAKE_CURRENT_LIST_DIR}/../src/Tavelon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/commandline/Usage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/commandline/ChangeSwitches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/commandline/SwitchHints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/commandline/DeskSwitches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/commandline/ProfileSwitches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/commandline/SwitchRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/commandline/CmdLin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/listing/Inventory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/changes/Changes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/changes/DeskChanges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/changes/ModeRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/Profiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/ProfileFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/ProfileJson.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/ProfileReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/DeskState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/DeskRequests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/DeskUnits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/Monitors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/Pairing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/profiles/Vendors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/reports/Report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/reports/TextReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/reports/JsonReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/reports/ChangeOutcomes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/reports/Output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/state/Devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../src/state/RunState.cpp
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
