include(CMakePackageConfigHelpers)

install(TARGETS wrenmail EXPORT wrenmailTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${WRENMAIL_DEF_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/wrenmail)
install(EXPORT wrenmailTargets
  NAMESPACE wrenmail::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/wrenmail)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/wrenmailConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/wrenmailConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/wrenmail)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/wrenmailConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/wrenmailConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/wrenmailConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/wrenmail)

configure_file(${CMAKE_CURRENT_LIST_DIR}/wrenmail.pc.in ${CMAKE_CURRENT_BINARY_DIR}/wrenmail.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/wrenmail.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
