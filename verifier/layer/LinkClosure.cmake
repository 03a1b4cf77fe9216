# qv_forbid_link(target forbidden): the configuration fails when target
# reaches the library forbidden through its link closure: its own link
# libraries and, transitively, the usage requirements of every target
# among them (imported Qt targets included). Checked when the calling
# folder has been read (the imported targets it sees are its own), so that
# a library linked later in it still counts.
#
# Items that are generator expressions count with every target they name,
# whatever their condition: a library reached under some configuration is
# reached.

function(_qv_link_items target out)
  set(items "")
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND items ${own})
    endif()
  endif()
  get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
  if(usage)
    list(APPEND items ${usage})
  endif()
  set(names "")
  foreach(item IN LISTS items)
    # target_link_libraries called from another folder marks its items so.
    if(item MATCHES "^::@")
      continue()
    endif()
    string(REGEX REPLACE "\\$<[A-Za-z_]*:" ";" item "${item}")
    string(REGEX REPLACE "[$<>,]" ";" item "${item}")
    foreach(name IN LISTS item)
      string(STRIP "${name}" name)
      if(name)
        list(APPEND names ${name})
      endif()
    endforeach()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(_qv_real_target name out)
  if(TARGET ${name})
    get_target_property(aliased ${name} ALIASED_TARGET)
    if(aliased)
      set(name ${aliased})
    endif()
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(_qv_check_forbidden_link target forbidden)
  _qv_real_target(${forbidden} forbidden_real)
  set(seen "")
  set(queue ${target})
  set(via_${target} ${target})
  while(queue)
    list(POP_FRONT queue current)
    _qv_real_target(${current} real)
    if(real IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${real})
    if(real STREQUAL forbidden_real)
      message(FATAL_ERROR "${target} must not link ${forbidden}, but does: ${via_${current}}")
    endif()
    if(NOT TARGET ${real})
      continue()  # a plain library file or flag
    endif()
    _qv_link_items(${real} next)
    foreach(name IN LISTS next)
      if(NOT DEFINED via_${name})
        set(via_${name} "${via_${current}} -> ${name}")
      endif()
      list(APPEND queue ${name})
    endforeach()
  endwhile()
endfunction()

function(qv_forbid_link target forbidden)
  cmake_language(EVAL CODE "
    cmake_language(DEFER CALL _qv_check_forbidden_link [[${target}]] [[${forbidden}]])")
endfunction()
