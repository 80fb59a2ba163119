# Third-party libraries: Debian's on Linux; for mingw, what Debian ships as source.
add_library(brl_platform_libs INTERFACE)
# TinyXML from source for mingw, and for the fuzz targets, whose sanitizers
# must see inside the parser.
if(WIN32 OR BRANTLOW_FUZZ)
  set(TINYXML_DIR "${BRL_CACHE}/tinyxml")
  if(NOT EXISTS "${TINYXML_DIR}/tinyxml.h")
    message(FATAL_ERROR "TinyXML source missing in ${TINYXML_DIR}: run scripts/setup.sh")
  endif()
  add_library(brl_tinyxml STATIC
    ${TINYXML_DIR}/tinyxml.cpp ${TINYXML_DIR}/tinystr.cpp
    ${TINYXML_DIR}/tinyxmlerror.cpp ${TINYXML_DIR}/tinyxmlparser.cpp)
  target_compile_definitions(brl_tinyxml PUBLIC TIXML_USE_STL)
  target_compile_options(brl_tinyxml PRIVATE -w)
  target_include_directories(brl_tinyxml SYSTEM PUBLIC ${TINYXML_DIR})
endif()
if(WIN32)
  target_link_libraries(brl_platform_libs INTERFACE
    ole32 uuid shlwapi advapi32 user32 gdi32 comctl32 shell32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
  pkg_check_modules(MSPACK REQUIRED IMPORTED_TARGET libmspack)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  find_package(CURL REQUIRED)
  find_package(Threads REQUIRED)
  if(NOT BRANTLOW_FUZZ)
    add_library(brl_tinyxml INTERFACE)
    target_link_libraries(brl_tinyxml INTERFACE PkgConfig::TINYXML)
  endif()
  target_link_libraries(brl_platform_libs INTERFACE PkgConfig::MSPACK CURL::libcurl Threads::Threads)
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
