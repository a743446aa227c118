# The Debian package: "cpack -G DEB" (or plain "cpack") in the build folder
# writes kaltex_<version>_<architecture>.deb, which installs what
# "cmake --install" does under /usr.
#
# Its Depends: the packages of the libraries the program is linked with
# (found by dpkg-shlibdeps, with their versions) and of the two it loads by
# their SONAME when first needed (the image library and libzip), which no
# tool can see in the program and which are named here: the package that
# holds each SONAME on this system.

# The version the program prints (kaltex -Version), else the project's.
file(STRINGS ${CMAKE_SOURCE_DIR}/driver/options.h KALTEX_VERSION_LINE
     REGEX "VERSION = \"[^\"]+\"" LIMIT_COUNT 1)
if(KALTEX_VERSION_LINE MATCHES "VERSION = \"([^\"]+)\"")
  set(KALTEX_PACKAGE_VERSION ${CMAKE_MATCH_1})
else()
  set(KALTEX_PACKAGE_VERSION ${PROJECT_VERSION})
endif()

set(KALTEX_PACKAGE_MAINTAINER "kaltex maintainers <maintainers@users.noreply.c-seed-5f66d335.example>"
    CACHE STRING "The Maintainer of the Debian package (Name <address>)")

# The Debian package that holds the library file called soname on this
# system ("libzip4"), or "" when dpkg knows none: of several (libc6 and
# libc6-i386 both hold a libm.so.6), the one whose file lies in the folder
# of the library the build found, where there is one.
function(kaltex_package_of variable soname library)
  set(package "")
  get_filename_component(folder ${library} DIRECTORY)
  get_filename_component(folder_name ${folder} NAME)
  find_program(KALTEX_DPKG_QUERY dpkg-query)
  if(KALTEX_DPKG_QUERY)
    execute_process(COMMAND ${KALTEX_DPKG_QUERY} -S "*/${soname}" OUTPUT_VARIABLE owners ERROR_QUIET)
    string(REPLACE "\n" ";" owners "${owners}")
    foreach(line IN LISTS owners)
      # "libzip4:amd64: /usr/lib/x86_64-linux-gnu/libzip.so.4"
      if(line MATCHES "^([^:, ]+)(:[^:]+)?: (.*)/([^/]+)$" AND CMAKE_MATCH_4 STREQUAL soname)
        get_filename_component(owner_folder_name ${CMAKE_MATCH_3} NAME)
        if(NOT package OR owner_folder_name STREQUAL folder_name)
          set(package ${CMAKE_MATCH_1})
        endif()
      endif()
    endforeach()
  endif()
  set(${variable} ${package} PARENT_SCOPE)
endfunction()

# The libraries loaded at run time, and, when dpkg-shlibdeps (dpkg-dev) is
# missing, the linked ones too, without their versions: libjpeg, libpng and
# zlib, and the C library (libc.so.6, whose package also holds libm and the
# dynamic loader).
set(KALTEX_RUN_TIME_LIBRARIES ${FREEIMAGE_LIBRARY} ${ZIP_LIBRARY})
find_program(KALTEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KALTEX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found (apt-get install dpkg-dev): the .deb's dependencies carry no versions")
  foreach(library ${JPEG_LIBRARIES} ${PNG_LIBRARIES})
    if(library MATCHES "\\.so")
      list(APPEND KALTEX_RUN_TIME_LIBRARIES ${library})
    endif()
  endforeach()
  list(APPEND KALTEX_RUN_TIME_LIBRARIES /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libc.so.6)
endif()
set(KALTEX_DEB_DEPENDS "")
foreach(library ${KALTEX_RUN_TIME_LIBRARIES})
  kaltex_library_soname(soname ${library})
  kaltex_package_of(package ${soname} ${library})
  if(package)
    list(APPEND KALTEX_DEB_DEPENDS ${package})
  else()
    message(STATUS "No Debian package holds ${soname}: the .deb will not depend on it")
  endif()
endforeach()
list(REMOVE_DUPLICATES KALTEX_DEB_DEPENDS)
list(JOIN KALTEX_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kaltex)
set(CPACK_PACKAGE_VERSION ${KALTEX_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${KALTEX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert true-colour images into Quake II .wal textures")
set(CPACK_PACKAGE_DESCRIPTION
    "kaltex turns TGA, BMP, GIF, PCX, PNG and JPEG images into Quake II wall textures\n"
    "(.wal), mapping every colour to the nearest colour of a 256-colour palette (.act,\n"
    "the game's colormap.pcx, .lmp, JASC .pal, or straight from the game's .pak).\n"
    "It converts a folder and its sub-folders, or exactly the textures a map uses,\n"
    "into the game's tree, and with -Update only what changed.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KALTEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
