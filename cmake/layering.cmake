# The floors of src/: each folder names the folders it builds on directly, and may use
# what those may use. Nothing may use a folder above it or beside it that it does not
# name. ARCHITECTURE.md tells what each folder holds; this table is what the build holds
# it to (check_layering.cmake for the includes, kivotos_check_links for the links).
set(KIVOTOS_LAYERS platform common cdp net office invoice_index einvoice mydata render pdf download_invoices
  period_download app main)
set(KIVOTOS_USES_platform "")
set(KIVOTOS_USES_common platform)
set(KIVOTOS_USES_cdp common)
set(KIVOTOS_USES_net common)
set(KIVOTOS_USES_office common)
set(KIVOTOS_USES_invoice_index common)
set(KIVOTOS_USES_einvoice common)
set(KIVOTOS_USES_mydata net)
set(KIVOTOS_USES_render cdp net)
set(KIVOTOS_USES_pdf render net einvoice)
set(KIVOTOS_USES_download_invoices office mydata pdf invoice_index)
set(KIVOTOS_USES_period_download download_invoices)
set(KIVOTOS_USES_app period_download)
# src/main.cpp: the executable (the window is a module it opens, never a library it links).
set(KIVOTOS_USES_main period_download app)
# Test folders that are no src/ folder, and what they test.
set(KIVOTOS_USES_e2e download_invoices)

# The namespace of each folder's code: kivotos:: and the folder's name, or for a folder
# of two words the word that tells it from the others. common/ is the vocabulary of every
# floor and stays in kivotos itself, so that its names are found from every folder's
# namespace without a prefix. A folder opens only its own namespace and namespaces
# nested in it (check_layering.cmake).
set(KIVOTOS_NAMESPACE_platform platform)
set(KIVOTOS_NAMESPACE_common "")
set(KIVOTOS_NAMESPACE_cdp cdp)
set(KIVOTOS_NAMESPACE_net net)
set(KIVOTOS_NAMESPACE_office office)
set(KIVOTOS_NAMESPACE_invoice_index index)
set(KIVOTOS_NAMESPACE_einvoice einvoice)
set(KIVOTOS_NAMESPACE_mydata mydata)
set(KIVOTOS_NAMESPACE_render render)
set(KIVOTOS_NAMESPACE_pdf pdf)
set(KIVOTOS_NAMESPACE_download_invoices download)
set(KIVOTOS_NAMESPACE_period_download period)
set(KIVOTOS_NAMESPACE_app app)

# "kivotos" or "kivotos::<name>" of a folder, in `out`.
function(kivotos_layer_namespace layer out)
  if(KIVOTOS_NAMESPACE_${layer} STREQUAL "")
    set(${out} kivotos PARENT_SCOPE)
  else()
    set(${out} kivotos::${KIVOTOS_NAMESPACE_${layer}} PARENT_SCOPE)
  endif()
endfunction()

# Every folder `layer` may use, itself included, in `out`.
function(kivotos_layer_reach layer out)
  set(_reach ${layer})
  set(_todo ${KIVOTOS_USES_${layer}})
  while(_todo)
    list(POP_FRONT _todo _next)
    if(NOT _next IN_LIST _reach)
      list(APPEND _reach ${_next})
      list(APPEND _todo ${KIVOTOS_USES_${_next}})
    endif()
  endwhile()
  set(${out} ${_reach} PARENT_SCOPE)
endfunction()

# Fails the configuration when a folder's library links one of ours that its floor may
# not use, or when any library but the window's links Qt.
function(kivotos_check_links)
  foreach(_layer IN LISTS KIVOTOS_LAYERS)
    if(NOT TARGET kivotos_${_layer})
      continue()
    endif()
    kivotos_layer_reach(${_layer} _reach)
    list(JOIN _reach ", " _reach_text)
    get_target_property(_links kivotos_${_layer} LINK_LIBRARIES)
    if(NOT _links)
      set(_links "")
    endif()
    foreach(_lib IN LISTS _links)
      if(_lib MATCHES "^kivotos_(.+)$" AND CMAKE_MATCH_1 IN_LIST KIVOTOS_LAYERS AND NOT CMAKE_MATCH_1 IN_LIST _reach)
        message(FATAL_ERROR "kivotos_${_layer} links ${_lib}: ${_layer}/ may use only ${_reach_text} (cmake/layering.cmake)")
      endif()
      if(_lib MATCHES "^Qt" AND NOT _layer STREQUAL "app")
        message(FATAL_ERROR "kivotos_${_layer} links ${_lib}: only app/ uses Qt")
      endif()
    endforeach()
  endforeach()
  get_target_property(_links kivotos LINK_LIBRARIES)
  foreach(_lib IN LISTS _links)
    if(_lib MATCHES "^Qt|^kivotos_app$")
      message(FATAL_ERROR "the executable links ${_lib}: the workers must run without Qt (the window is a module)")
    endif()
  endforeach()
endfunction()
