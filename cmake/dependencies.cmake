# Third-party libraries: Debian's on Linux; for mingw, what Debian ships as source.
add_library(brl_platform_libs INTERFACE)
# TinyXML from source for mingw, for the fuzz targets, whose sanitizers must
# see inside the parser, and for a Linux program linked with its runtime.
if(WIN32 OR BRANTLOW_FUZZ OR BRANTLOW_STATIC_RUNTIME)
  set(TINYXML_DIR "${BRL_CACHE}/tinyxml")
  if(NOT EXISTS "${TINYXML_DIR}/tinyxml.h")
    message(FATAL_ERROR "TinyXML source missing in ${TINYXML_DIR}: run scripts/setup.sh")
  endif()
  set(TINYXML_SOURCE "${TINYXML_DIR}")
  if(WIN32)
    # Without its STL interface: Debian's header forces TIXML_USE_STL, whose
    # <iostream> and stream methods keep libstdc++'s streams and locale
    # facets in the program (770 KB of its 1.57 MB). The parser is the same;
    # the code uses only the interface both forms share (Value(), Attribute()).
    set(TINYXML_SOURCE "${CMAKE_BINARY_DIR}/tinyxml")
    file(READ "${TINYXML_DIR}/tinyxml.h" header)
    string(REPLACE "#ifndef TIXML_USE_STL\n\t#define TIXML_USE_STL\n#endif" "" header "${header}")
    file(WRITE "${TINYXML_SOURCE}/tinyxml.h.new" "${header}")
    configure_file("${TINYXML_SOURCE}/tinyxml.h.new" "${TINYXML_SOURCE}/tinyxml.h" COPYONLY)
    foreach(file tinystr.h tinyxml.cpp tinystr.cpp tinyxmlerror.cpp tinyxmlparser.cpp)
      configure_file("${TINYXML_DIR}/${file}" "${TINYXML_SOURCE}/${file}" COPYONLY)
    endforeach()
  endif()
  add_library(brl_tinyxml STATIC
    ${TINYXML_SOURCE}/tinyxml.cpp ${TINYXML_SOURCE}/tinystr.cpp
    ${TINYXML_SOURCE}/tinyxmlerror.cpp ${TINYXML_SOURCE}/tinyxmlparser.cpp)
  target_compile_options(brl_tinyxml PRIVATE -w)
  target_include_directories(brl_tinyxml SYSTEM PUBLIC ${TINYXML_SOURCE})
endif()
if(WIN32)
  target_link_libraries(brl_platform_libs INTERFACE
    ole32 uuid shlwapi advapi32 user32 gdi32 shell32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
  pkg_check_modules(MSPACK REQUIRED IMPORTED_TARGET libmspack)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  find_package(CURL REQUIRED)
  find_package(Threads REQUIRED)
  if(NOT BRANTLOW_FUZZ AND NOT BRANTLOW_STATIC_RUNTIME)
    add_library(brl_tinyxml INTERFACE)
    target_link_libraries(brl_tinyxml INTERFACE PkgConfig::TINYXML)
  endif()
  # libcurl's headers only: tamlib/posix/download.cpp opens the library at the
  # first download, so a run without one never loads it.
  target_include_directories(brl_platform_libs INTERFACE ${CURL_INCLUDE_DIRS})
  target_link_libraries(brl_platform_libs INTERFACE PkgConfig::MSPACK Threads::Threads ${CMAKE_DL_LIBS})
endif()

# zlib for the packager's MSZIP cabinets; linked statically into the Windows tools.
add_library(brl_zlib INTERFACE)
if(WIN32)
  find_library(BRL_ZLIB_STATIC NAMES libz.a REQUIRED)
  find_path(BRL_ZLIB_INCLUDE zlib.h REQUIRED)
  target_link_libraries(brl_zlib INTERFACE ${BRL_ZLIB_STATIC})
  target_include_directories(brl_zlib INTERFACE ${BRL_ZLIB_INCLUDE})
else()
  find_package(ZLIB REQUIRED)
  target_link_libraries(brl_zlib INTERFACE ZLIB::ZLIB)
endif()
