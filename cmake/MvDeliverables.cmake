# The shipped shared libraries hold every object of their module libraries; linking the
# modules too brings their own dependencies (archive members are pulled only for missing symbols).
function(mv_deliverable name)
  get_property(all GLOBAL PROPERTY MV_MODULES)
  set(objs)
  set(mods)
  foreach(m ${all})
    foreach(pattern ${ARGN})
      if(m MATCHES "^${pattern}$")
        list(APPEND objs "$<TARGET_OBJECTS:${m}>")
        list(APPEND mods ${m})
        break()
      endif()
    endforeach()
  endforeach()
  if(mods)
    add_library(${name} SHARED "${PROJECT_SOURCE_DIR}/cmake/Empty.cpp" ${objs})
    target_link_libraries(${name} PRIVATE ${mods})
  endif()
endfunction()

mv_deliverable(MvLibPack280 mv_foundation mv_database mv_exchange "mv_graphs.*" "mv_controls.*" mv_gateway
               "mv_platform.*")
mv_deliverable(Nova280 "mv_device_.*")
