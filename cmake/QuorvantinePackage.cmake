# What an installation offers the C consumers of libquorvantine:
#
#   find_package(Quorvantine 0.3) and target_link_libraries(... Quorvantine::quorvantine)
#   pkg-config --cflags --libs quorvantine
#
# Both follow `cmake --install --prefix` anywhere: the CMake package finds the
# library and its header relative to where it was installed, and the .pc file
# is written when it is installed, for the prefix of that installation.
include(CMakePackageConfigHelpers)

set(quorvantine_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvantine)
install(EXPORT QuorvantineTargets
  NAMESPACE Quorvantine::
  FILE QuorvantineTargets.cmake
  DESTINATION ${quorvantine_package_dir})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/QuorvantineConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuorvantineConfig.cmake
  INSTALL_DESTINATION ${quorvantine_package_dir}
  NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
# Compatible within a major version, as the SONAME promises.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/QuorvantineConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/QuorvantineConfig.cmake
  ${PROJECT_BINARY_DIR}/QuorvantineConfigVersion.cmake
  DESTINATION ${quorvantine_package_dir})

# The .pc file names the installation's directories as absolute, normalised
# paths (not relative to the file's own directory): pkg-config then drops the
# system's own directories (-I/usr/include), and a .pc reached through a
# symbolic link still names the installation's directories.
set(quorvantine_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuorvantinePkgConfig.cmake.in
               ${PROJECT_BINARY_DIR}/QuorvantinePkgConfig.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/QuorvantinePkgConfig.cmake)
