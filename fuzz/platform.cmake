# SPDX-License-Identifier: GPL-3.0-or-later
# The property-list reader with the settings store and the machine list on top,
# built from the platform sources with Qt Core only (the platform library itself
# needs the GUI build).
find_package(Qt6 REQUIRED COMPONENTS Core)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)

set(platform_dir ${PROJECT_SOURCE_DIR}/platform)
add_library(fuzz_platform_plist STATIC
  ${platform_dir}/PropertyListLimits.cpp
  ${platform_dir}/Logging.cpp
  ${platform_dir}/PropertyList.cpp
  ${platform_dir}/Settings.cpp
  ${platform_dir}/SettingsFile.cpp
  ${platform_dir}/MachineList.cpp)
set_target_properties(fuzz_platform_plist PROPERTIES AUTOMOC ON)
target_include_directories(fuzz_platform_plist PUBLIC ${platform_dir})
target_link_libraries(fuzz_platform_plist PUBLIC Qt6::Core PRIVATE PkgConfig::FUZZ_PLIST)

ventaro_fuzzer(fuzz_property_list ${CMAKE_CURRENT_SOURCE_DIR}/property_list.cpp fuzz_platform_plist
  SEEDS ${PROJECT_SOURCE_DIR}/resources/Machines.plist
        ${PROJECT_SOURCE_DIR}/tests/platform/fixtures/machines-duplicates.plist
        ${PROJECT_SOURCE_DIR}/tests/platform/fixtures/settings-binary.plist
        ${CMAKE_CURRENT_SOURCE_DIR}/corpus/property_list)
