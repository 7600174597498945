# Installation and the Debian package.
#
#   cmake --install build --prefix DIR   DIR/bin/qdk, its manual page, and in
#                                        DIR/share/quilldeskkit the program's
#                                        own help file (where qdk finds it),
#                                        the samples and the DOS build
#   cpack -G DEB --config build/CPackConfig.cmake
#                                        the same as a .deb, for /usr, with
#                                        the shared libraries it needs as
#                                        its dependencies
include(GNUInstallDirs)

install(TARGETS qdk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program's own help file and its index: whatever the build has of it.
file(GLOB QDK_OWN_HELP CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/qd.*)
install(FILES ${QDK_OWN_HELP} DESTINATION ${QDK_SHARE_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples/ DESTINATION ${QDK_SHARE_DIR}/samples
        PATTERN ".git*" EXCLUDE)
# The DOS program with its help file and demo, as the build puts them
# together in build/dos.
install(DIRECTORY ${DOS_OUTPUT_DIR}/ DESTINATION ${QDK_SHARE_DIR}/dos
        FILES_MATCHING PATTERN "QDK.EXE" PATTERN "QD.QD?" PATTERN "DEMO.QD?"
        PATTERN "objects" EXCLUDE)
# The README and, as Debian keeps it for every package, the licence in its
# machine-readable copyright file.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quilldeskkit)

# The manual page, compressed as Debian installs manual pages.
set(QDK_MANUAL ${CMAKE_BINARY_DIR}/qdk.1.gz)
add_custom_command(OUTPUT ${QDK_MANUAL}
                   COMMAND sh -c "gzip -9n < '${CMAKE_SOURCE_DIR}/docs/qdk.1' > '${QDK_MANUAL}'"
                   DEPENDS ${CMAKE_SOURCE_DIR}/docs/qdk.1 VERBATIM)
add_custom_target(qdk_manual ALL DEPENDS ${QDK_MANUAL})
install(FILES ${QDK_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Everything the install takes, built without the tests (scripts/run-demo).
add_custom_target(qdk_install_parts)
add_dependencies(qdk_install_parts qdk qdk_manual qdk_dos)

set(CPACK_PACKAGE_NAME quilldeskkit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quillDeskKit developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pop-up menu maker for DOS text mode, in a terminal")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[A main menu of up to nine options with up to nine choices each: a choice
types keys, prints, shows a text or its help, or runs a command. The menus
are edited in the program and kept in configure files. qdk runs in any
terminal of at least 80 x 25, and the DOS program QDK.EXE comes with it.]])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
