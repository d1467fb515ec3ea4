# Deployment values. The defaults are the shipped values; a test deployment
# builds the same source with its own values.
set(MIRVA_APP_IDENTIFIER "desk.mirva.rizi.app" CACHE STRING "Application identifier (reverse-domain)")
set(MIRVA_CONSOLE_HOST "console.mirva.example" CACHE STRING "Production console host")
set(MIRVA_DEV_CONSOLE_HOST "console.dev.mirva.example" CACHE STRING "Development console host")
set(MIRVA_UPDATE_ENDPOINT "https://updates.mirva.example/desktop/latest.json" CACHE STRING "Update endpoint (HTTPS)")
set(MIRVA_UPDATE_PUBKEY "" CACHE STRING "Base64 of the minisign public-key file that signs update packages")

if(MIRVA_UPDATE_PUBKEY STREQUAL "")
  file(READ ${CMAKE_SOURCE_DIR}/keys/update.pub.b64 _mirva_pubkey)
  string(STRIP "${_mirva_pubkey}" _mirva_pubkey)
  set(MIRVA_UPDATE_PUBKEY "${_mirva_pubkey}" CACHE STRING "Base64 of the minisign public-key file that signs update packages" FORCE)
endif()

configure_file(${CMAKE_SOURCE_DIR}/cmake/deployment.h.in ${CMAKE_BINARY_DIR}/generated/mirva/deployment.h @ONLY)
add_library(mirva_deployment INTERFACE)
target_include_directories(mirva_deployment INTERFACE ${CMAKE_BINARY_DIR}/generated)
