# qdk_terminal: the terminal front end without its main(), for the tests and
# the benchmark that drive the real drawing and key decoding code.
include_guard(GLOBAL)
file(GLOB QDK_TERMINAL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/terminal/*.cpp)
list(FILTER QDK_TERMINAL_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(qdk_terminal STATIC ${QDK_TERMINAL_SOURCES})
target_include_directories(qdk_terminal PUBLIC ${CMAKE_SOURCE_DIR}/src)
find_package(PkgConfig REQUIRED)
# Only the terminfo database reader: the drawing is the front end's own.
pkg_check_modules(QDK_TINFO REQUIRED IMPORTED_TARGET tinfo)
target_link_libraries(qdk_terminal PUBLIC PkgConfig::QDK_TINFO)
# The version, and where an installed qdk finds its own files (its help
# file) from the directory it is installed in.
include(GNUInstallDirs)
set(QDK_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/quilldeskkit)
file(RELATIVE_PATH QDK_SHARE_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${QDK_SHARE_DIR})
target_compile_definitions(qdk_terminal PRIVATE QDK_VERSION="${PROJECT_VERSION}"
                           QDK_SHARE_FROM_BIN="${QDK_SHARE_FROM_BIN}")

# The terminal emulator that keeps the screen of a command run on a
# pseudo-terminal (child_terminal.cpp); forkpty comes from libutil.
pkg_check_modules(QDK_LIBVTERM REQUIRED IMPORTED_TARGET vterm)
find_package(Threads REQUIRED)   # the shadow's drawer thread
target_link_libraries(qdk_terminal PUBLIC PkgConfig::QDK_LIBVTERM util Threads::Threads)
