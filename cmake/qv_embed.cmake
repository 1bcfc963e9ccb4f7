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

# The icon font the assistant page loads, from Debian's fonts-font-awesome
# (tools/install_deps.sh). Its 4.7 release names the solid face
# fontawesome-webfont.woff2; a release with fa-solid-900.woff2 is preferred.
function(qv_find_icon_font result)
  execute_process(COMMAND dpkg -L fonts-font-awesome OUTPUT_VARIABLE listing ERROR_QUIET)
  string(REPLACE "\n" ";" files "${listing}")
  set(found "")
  foreach(name fa-solid-900.woff2 fontawesome-webfont.woff2)
    foreach(path ${files})
      if(NOT found AND path MATCHES "/${name}$" AND EXISTS ${path})
        set(found ${path})
      endif()
    endforeach()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "The icon font (a .woff2 of fonts-font-awesome) is missing: run tools/install_deps.sh")
  endif()
  set(${result} ${found} PARENT_SCOPE)
endfunction()
