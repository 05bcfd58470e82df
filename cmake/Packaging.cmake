# Installation and the Debian package.
#   cmake --install build --prefix PREFIX   the two programs in PREFIX/bin, the run-time files
#                                           in PREFIX/share/devada, the desktop entry, its icon
#                                           and the AppStream metadata
#   cpack -G DEB (in the build folder)      devada_VERSION_ARCH.deb, installing into /usr

install(TARGETS devada devada-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The run-time files exactly as the built program reads them (bin/Resources).
install(DIRECTORY ${DEVADA_RESOURCES_DIR}/ DESTINATION ${DEVADA_INSTALL_RESOURCES_DIR})

set(DEVADA_APPSTREAM_ID fr.devada.devada)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/devada.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/devada.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/devada.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  RENAME ${DEVADA_APPSTREAM_ID}.metainfo.xml)

set(CPACK_PACKAGE_NAME devada)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "DEVADA <devada@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "droits des logins de scolarité sur les diplômes")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "DEVADA décide quels logins du personnel les applications de scolarité connaissent
et, pour chaque login, sur quels diplômes il a des droits. Il garde l'historique de
chaque modification et travaille sur une base SQLite ou sur un serveur PostgreSQL.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# The libraries the programs link come from dpkg-shlibdeps; Qt's plug-ins and translations,
# which nothing links, are named here: the SQLite and PostgreSQL drivers, the window-system
# plug-ins, the French texts of Qt's dialogs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils, hicolor-icon-theme")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
