# Every dependency is a Debian package; say which one when it is missing.
find_package(PkgConfig)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package 'pkg-config' (or run tools/install-deps.sh)")
endif()

function(kestan_require_pkg var module debpkg)
  pkg_check_modules(${var} IMPORTED_TARGET ${module})
  if(NOT ${var}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package '${debpkg}' (or run tools/install-deps.sh)")
  endif()
endfunction()

kestan_require_pkg(SDL2 sdl2 libsdl2-dev)
kestan_require_pkg(LZF liblzf liblzf-dev)
kestan_require_pkg(MURMUR libmurmurhash libmurmurhash-dev)
# kestan-tools' readers: gzip-compressed networks and GO files, and GraphML.
kestan_require_pkg(ZLIB zlib zlib1g-dev)
kestan_require_pkg(PUGIXML pugixml libpugixml-dev)
find_package(Threads REQUIRED)

add_library(kestan_deps INTERFACE)
target_link_libraries(kestan_deps INTERFACE PkgConfig::SDL2 PkgConfig::LZF PkgConfig::MURMUR PkgConfig::ZLIB
  PkgConfig::PUGIXML Threads::Threads m)
add_library(kestan::deps ALIAS kestan_deps)

# Header-only; the companion program's command line.
find_package(CLI11 CONFIG QUIET)
if(NOT CLI11_FOUND)
  message(FATAL_ERROR "CLI11 not found: install the Debian package 'libcli11-dev' (or run tools/install-deps.sh)")
endif()
