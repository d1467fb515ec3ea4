# The update service for Windows: the neutral check, download, signature,
# pending-update and install code with its Windows realizations beside it
# (WinHTTP for HTTPS, Windows' own file calls for the work folder and the
# unpacked archive, ShellExecuteW for the installer start).
set(_update ${_src}/update)

add_library(mirva_update_core STATIC
  ${_update}/base64.cpp
  ${_update}/check_pass.cpp
  ${_update}/http_error.cpp
  ${_update}/http_redirect.cpp
  ${_update}/install_operation.cpp
  ${_update}/manifest.cpp
  ${_update}/minisign.cpp
  ${_update}/notice_script.cpp
  ${_update}/pending_update.cpp
  ${_update}/resume_record.cpp
  ${_update}/signature.cpp
  ${_update}/win32_folder_beneath.cpp
  ${_update}/win32_http_client.cpp
  ${_update}/win32_resume_record_file.cpp
  ${_update}/win32_stderr_line.cpp
  ${_update}/win32_system_proxy.cpp
  ${_update}/win32_update_environment.cpp
  ${_update}/win32_work_folder.cpp
  ${_update}/win32_zip_archive.cpp
  ${_update}/zip_reading.cpp)
target_include_directories(mirva_update_core PUBLIC ${_src})
target_link_libraries(mirva_update_core
  PUBLIC mirva_update_commands mirva_base mirva_json
  PRIVATE PkgConfig::SODIUM PkgConfig::LIBZIP winhttp ole32 shell32)
