# Files built into the program as byte arrays: a C++ source generated at
# build time from the file, so a changed file rebuilds it.
#
#   qv_embed_file(<target> <function> <file>)
#
# defines `std::span<const unsigned char> qv::resources::<function>()`.
function(qv_embed_file target function file)
  set(output ${CMAKE_BINARY_DIR}/generated/resources/${function}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DFUNCTION=${function}
            -P ${PROJECT_SOURCE_DIR}/cmake/qv_embed_run.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/qv_embed_run.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# The icon font the assistant page loads: the solid face of Font Awesome 5
# Free, from the npm package pinned in resources/icon_font (installed there
# by tools/install_deps.sh; never committed).
function(qv_find_icon_font result)
  set(font ${PROJECT_SOURCE_DIR}/resources/icon_font/node_modules/@fortawesome/fontawesome-free/webfonts/fa-solid-900.woff2)
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "The icon font ${font} is missing: run tools/install_deps.sh")
  endif()
  file(READ ${font} signature LIMIT 4 HEX)
  if(NOT signature STREQUAL "774f4632")
    message(FATAL_ERROR "${font} is not a WOFF2 font: run tools/install_deps.sh again")
  endif()
  set(${result} ${font} PARENT_SCOPE)
endfunction()
