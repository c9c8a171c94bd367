# Read by cpack before it makes each package.
cmake_policy(VERSION 3.25)
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    # Without dpkg-shlibdeps, CPack would make the package with only the fonts as its Depends: it
    # would install, and its programs would not start for want of their libraries.
    find_program(TONEMAK_SHLIBDEPS dpkg-shlibdeps)
    if(NOT TONEMAK_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps is not installed, so the package's Depends cannot be "
                            "found: install dpkg-dev (tools/deps.sh package)")
    endif()
endif()
