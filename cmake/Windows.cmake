# The Windows build, cross-compiled with cmake/mingw-w64.cmake: base whole,
# configuration and access control, skiff's plugins and the update service,
# with the Win32 realizations beside them and their tests run under Wine. The
# C libraries come from Debian's source packages (scripts/build-win32-libs).
# The window shell's core, the window and the program's entry stay out: they
# need a WebView2 backend.
set(_src ${CMAKE_SOURCE_DIR}/src)

# ---- Libraries cross-built from Debian's source packages -------------------
# scripts/build-win32-libs builds libsodium, libzip, Brotli and PCRE2 with
# mingw-w64 into one folder; here they become imported targets of the same
# names cmake/Dependencies.cmake gives the host's packages. zlib is Debian's
# libz-mingw-w64-dev.
set(MIRVA_WIN32_LIBS ${CMAKE_SOURCE_DIR}/build-win32-libs/prefix CACHE PATH
    "Folder holding the libraries scripts/build-win32-libs cross-built")
if(NOT EXISTS ${MIRVA_WIN32_LIBS}/include/sodium.h)
  message(FATAL_ERROR "No cross-built libraries in ${MIRVA_WIN32_LIBS}: run scripts/build-win32-libs")
endif()
find_library(MIRVA_WIN32_ZLIB NAMES libz.a REQUIRED)
# mirva_win32_library(<target> LIBRARIES <files...> [DEFINES ...] [SYSTEM_LIBRARIES ...])
function(mirva_win32_library target)
  cmake_parse_arguments(L "" "" "LIBRARIES;DEFINES;SYSTEM_LIBRARIES" ${ARGN})
  set(files)
  foreach(name ${L_LIBRARIES})
    set(file ${MIRVA_WIN32_LIBS}/lib/${name})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing: run scripts/build-win32-libs")
    endif()
    list(APPEND files ${file})
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${MIRVA_WIN32_LIBS}/include
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${MIRVA_WIN32_LIBS}/include
    INTERFACE_COMPILE_DEFINITIONS "${L_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${files};${L_SYSTEM_LIBRARIES}")
endfunction()
mirva_win32_library(PkgConfig::SODIUM LIBRARIES libsodium.a DEFINES SODIUM_STATIC SYSTEM_LIBRARIES advapi32)
mirva_win32_library(PkgConfig::LIBZIP LIBRARIES libzip.a DEFINES ZIP_STATIC
                    SYSTEM_LIBRARIES ${MIRVA_WIN32_ZLIB} advapi32)
mirva_win32_library(PkgConfig::BROTLI
                    LIBRARIES libbrotlienc-static.a libbrotlidec-static.a libbrotlicommon-static.a)
mirva_win32_library(PkgConfig::PCRE2 LIBRARIES libpcre2-8.a DEFINES PCRE2_STATIC)
# ---- end of the cross-built libraries ---------------------------------------

# nlohmann-json is header-only; the cross build reads Debian's headers
# through a folder that holds nothing else.
find_path(MIRVA_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_json_include ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${_json_include})
file(CREATE_LINK ${MIRVA_JSON_INCLUDE}/nlohmann ${_json_include}/nlohmann SYMBOLIC)
add_library(mirva_json INTERFACE)
target_include_directories(mirva_json SYSTEM INTERFACE ${_json_include})

# ---- Subsystem 1: base, configuration and access control --------------------
# base whole, its Linux files (linux_*) swapped for their Windows ones.
file(GLOB _base_sources CONFIGURE_DEPENDS ${_src}/base/*.cpp)
list(FILTER _base_sources EXCLUDE REGEX "/linux_[^/]*$")
add_library(mirva_base STATIC ${_base_sources})
target_include_directories(mirva_base PUBLIC ${_src})
target_link_libraries(mirva_base PUBLIC mirva_json PkgConfig::PCRE2 shell32)

include(${CMAKE_SOURCE_DIR}/cmake/Deployment.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/Embed.cmake)

# The placeholder page is compressed at build time by a tool that runs on
# the build machine: built with the host's compiler against the host's
# libbrotli-dev.
find_program(MIRVA_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(_brotli_pack ${CMAKE_BINARY_DIR}/host-tools/brotli_pack)
add_custom_command(
  OUTPUT ${_brotli_pack}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host-tools
  COMMAND ${MIRVA_HOST_CXX} -std=c++17 -O2 ${_src}/config/tools/brotli_pack.cpp -lbrotlienc -o ${_brotli_pack}
  DEPENDS ${_src}/config/tools/brotli_pack.cpp
  VERBATIM)
set(_page_br ${CMAKE_BINARY_DIR}/config/index.html.br)
add_custom_command(
  OUTPUT ${_page_br}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND ${_brotli_pack} ${_src}/config/assets/index.html ${_page_br}
  DEPENDS ${_brotli_pack} ${_src}/config/assets/index.html
  VERBATIM)

add_library(mirva_config STATIC
  ${_src}/config/access_policy.cpp
  ${_src}/config/asset_table.cpp
  ${_src}/config/builtin_config.cpp
  ${_src}/config/content_type.cpp
  ${_src}/config/context_thread.cpp
  ${_src}/config/perfect_hash_map.cpp
  ${_src}/config/permission_manifests.cpp
  ${_src}/config/serve_app_asset.cpp
  ${_src}/config/startup_context.cpp)
target_include_directories(mirva_config PUBLIC ${_src})
target_link_libraries(mirva_config PUBLIC mirva_base mirva_json mirva_window_icon
                                   PRIVATE mirva_deployment PkgConfig::BROTLI)
mirva_embed(TARGET mirva_config FILE ${_page_br} SYMBOL placeholder_page_br NAMESPACE config::embedded)
# ---- end of subsystem 1 ------------------------------------------------------

add_library(mirva_window_icon STATIC
  ${_src}/config/window_icon.cpp
  ${_src}/config/win32_icon_source.cpp)
target_include_directories(mirva_window_icon PUBLIC ${_src})
target_link_libraries(mirva_window_icon PUBLIC gdi32 user32)
# mirva_add_window_icon(<target>): the program's icon group as a resource.
function(mirva_add_window_icon target)
  set(rc ${CMAKE_SOURCE_DIR}/src/config/win32_window_icon.rc)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
    INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/icons
    OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/icons/icon.ico)
endfunction()

add_library(skiff_single_instance STATIC
  ${_src}/skiff/plugins/single_instance/hand_over.cpp
  ${_src}/skiff/plugins/single_instance/hand_over_data.cpp
  ${_src}/skiff/plugins/single_instance/win32_instance_channel.cpp)
target_link_libraries(skiff_single_instance PUBLIC mirva_base user32)

add_library(skiff_deep_link STATIC
  ${_src}/skiff/plugins/deep_link/registry_entries.cpp
  ${_src}/skiff/plugins/deep_link/win32_registry_registration.cpp)
target_link_libraries(skiff_deep_link PUBLIC mirva_base advapi32)

add_library(mirva_update_commands STATIC
  ${_src}/update/installer_command.cpp
  ${_src}/update/shell_answer_text.cpp
  ${_src}/update/win32_shell_executor.cpp)
target_link_libraries(mirva_update_commands PUBLIC mirva_base mirva_json shell32)

include(cmake/WindowsUpdate.cmake)

if(MIRVA_TESTS)
  enable_testing()
  add_subdirectory(tests/win32)
endif()
