# The shipped shared libraries are the module archives linked whole.
function(mv_deliverable name)
  set(parts)
  foreach(m ${ARGN})
    if(TARGET ${m})
      list(APPEND parts "$<LINK_LIBRARY:WHOLE_ARCHIVE,${m}>")
    endif()
  endforeach()
  if(parts)
    add_library(${name} SHARED "${PROJECT_SOURCE_DIR}/cmake/Empty.cpp")
    target_link_libraries(${name} PRIVATE ${parts})
  endif()
endfunction()

mv_deliverable(MvLibPack280 mv_foundation mv_database mv_exchange mv_graphs mv_controls mv_gateway
               mv_platform mv_platform_ui)
mv_deliverable(Nova280 mv_device_comm mv_device_views mv_device_para mv_device_service)
