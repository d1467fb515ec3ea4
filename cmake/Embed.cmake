# mirva_embed(TARGET <target> FILE <path> SYMBOL <name> [NAMESPACE <ns>])
# Turns a file into a C++ source that defines
#   std::span<const unsigned char> <ns>::<name>()
# and adds it to <target>. The header <name>.embed.h is placed in the build tree
# under generated/embed/.
function(mirva_embed)
  cmake_parse_arguments(E "" "TARGET;FILE;SYMBOL;NAMESPACE" "" ${ARGN})
  if(NOT E_NAMESPACE)
    set(E_NAMESPACE embedded)
  endif()
  set(out_dir ${CMAKE_BINARY_DIR}/generated/embed)
  set(cpp ${out_dir}/${E_SYMBOL}.embed.cpp)
  set(hdr ${out_dir}/${E_SYMBOL}.embed.h)
  add_custom_command(
    OUTPUT ${cpp} ${hdr}
    COMMAND ${CMAKE_COMMAND} -DIN=${E_FILE} -DCPP=${cpp} -DHDR=${hdr} -DSYMBOL=${E_SYMBOL} -DNS=${E_NAMESPACE}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${E_FILE} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE ${cpp} ${hdr})
  target_include_directories(${E_TARGET} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()
