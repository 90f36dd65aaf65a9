# The Debian package (cpack -G DEB in the build tree): the tool, both
# libraries, the headers, the CMake and pkg-config files, the data, the
# manual pages and the bash completion, installed under /usr. The shared
# library dependencies are read from the binaries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME stprop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "stream completion and property module with a command-line host")
set(CPACK_PACKAGE_DESCRIPTION
    "stprop completes the process streams of a simulator report for equipment sizing: it \
splits flows by phase, derives densities and volumetric flows and keeps or estimates the \
physical properties. The package holds the module (libstprop), the stand-in host library \
(libqnhost) with its property data, their headers and build files, and the stprop tool.")
set(CPACK_PACKAGE_CONTACT "stprop maintainers <stprop-maintainers@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libqnhost is the package's own: dpkg-shlibdeps finds it in the staging tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, man-db")
include(CPack)
