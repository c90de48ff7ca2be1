# What an installation offers the C consumers of libquorvantine:
#
#   find_package(Quorvantine 0.3) and target_link_libraries(... Quorvantine::quorvantine)
#   pkg-config --cflags --libs quorvantine
#
# Both are relocatable: they find the library and its header relative to
# where they were installed, so `cmake --install --prefix` anywhere works.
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

# The .pc file names its prefix relative to its own directory.
set(quorvantine_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH quorvantine_pc_to_prefix
     ${CMAKE_INSTALL_PREFIX}/${quorvantine_pkgconfig_dir} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" quorvantine_pc_to_prefix "${quorvantine_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvantine.pc.in ${PROJECT_BINARY_DIR}/quorvantine.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quorvantine.pc DESTINATION ${quorvantine_pkgconfig_dir})
