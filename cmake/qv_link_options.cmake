# How the programs are linked for a small resident footprint. Each option
# keeps behaviour; bench/steady_state.cpp measures what they save.
#
# Sanitizer and fuzzer builds keep the default link: their runtimes replace
# operator new and the C++ runtime's allocation, which a C++ runtime linked
# into the program would hide from them.
if(QV_SANITIZE OR QV_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(QV_LEAN_LINK OFF)
else()
  set(QV_LEAN_LINK ON)
endif()

# A library the program uses nothing of is not loaded (a DT_NEEDED entry only
# for a library that resolves a symbol).
add_link_options(-Wl,--as-needed)

if(QV_LEAN_LINK)
  # Code and data nothing refers to stay out of the programs: fewer pages of
  # the executable to map.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()

# The functions the idle client runs, laid out side by side in the order of
# cmake/hot_code_order.txt (tools/hot_code_order.sh writes it): a wake-up
# from a deep idle state then fetches its code from a few pages, not from
# pages spread over the whole program. GNU ld cannot order sections; gold
# can, and the option changes nothing else.
if(QV_LEAN_LINK AND NOT WIN32 AND EXISTS ${PROJECT_SOURCE_DIR}/cmake/hot_code_order.txt)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=gold" QV_HAVE_GOLD)
endif()

# A program that is the client, or stands in for it in a measurement, and
# loads no C++ library.
#  - It carries the parts of the C++ runtime it uses: loading libstdc++.so
#    maps and relocates all of it (about 1.5 MB resident) for the part the
#    client calls. (A C++ shared library would bring libstdc++.so along, and
#    a second runtime into the process.)
#  - It exports _gnutls_global_init_skip (defined in the service client) so
#    that GnuTLS, loaded only as a dependency of libcurl's LDAP and RTMP
#    support, skips its start-up work; those protocols initialise it
#    themselves should they ever run.
#  - Where gold links, its idle path's code lies together (above).
function(qv_client_program target)
  if(QV_LEAN_LINK)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  target_link_options(${target} PRIVATE -Wl,--export-dynamic-symbol=_gnutls_global_init_skip)
  if(QV_HAVE_GOLD)
    set(order ${PROJECT_SOURCE_DIR}/cmake/hot_code_order.txt)
    target_link_options(${target} PRIVATE -fuse-ld=gold -Wl,--section-ordering-file=${order})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
endfunction()
