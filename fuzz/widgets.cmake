# SPDX-License-Identifier: GPL-3.0-or-later
# The gradient archive decoder, built from the widget sources with Qt Core and
# Gui only (the widgets library itself needs the GUI build).
find_package(Qt6 REQUIRED COMPONENTS Core Gui)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)

set(widgets_dir ${PROJECT_SOURCE_DIR}/widgets)
add_library(fuzz_gradient_archive STATIC
  ${widgets_dir}/KeyedCoder.cpp
  ${widgets_dir}/CTGradient.cpp
  ${PROJECT_SOURCE_DIR}/platform/PropertyListLimits.cpp)
target_include_directories(fuzz_gradient_archive
  PUBLIC ${widgets_dir} PRIVATE ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(fuzz_gradient_archive PUBLIC Qt6::Core Qt6::Gui PRIVATE PkgConfig::FUZZ_PLIST)

ventaro_fuzzer(fuzz_gradient_archive_decoder ${CMAKE_CURRENT_SOURCE_DIR}/gradient_archive.cpp
  fuzz_gradient_archive
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gradient_archive)
