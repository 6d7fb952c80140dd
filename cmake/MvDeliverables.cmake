# The shipped shared libraries hold every object of their module libraries; linking the
# modules too brings their own dependencies (archive members are pulled only for missing symbols).
# mv_deliverable(<name> <module patterns...> [LINKS <shared libs>])
function(mv_deliverable name)
  cmake_parse_arguments(D "" "" "LINKS" ${ARGN})
  get_property(all GLOBAL PROPERTY MV_MODULES)
  set(objs)
  set(mods)
  foreach(m ${all})
    foreach(pattern ${D_UNPARSED_ARGUMENTS})
      if(m MATCHES "^${pattern}$")
        list(APPEND objs "$<TARGET_OBJECTS:${m}>")
        list(APPEND mods ${m})
        break()
      endif()
    endforeach()
  endforeach()
  if(mods)
    add_library(${name} SHARED "${PROJECT_SOURCE_DIR}/cmake/Empty.cpp" ${objs})
    # Shared libraries first, so their symbols are not copied in again from the module archives.
    target_link_libraries(${name} PRIVATE ${D_LINKS} ${mods})
  endif()
endfunction()

mv_deliverable(MvLibPack280 mv_foundation mv_database mv_database_qt mv_exchange "mv_graphs.*" "mv_controls.*" mv_gateway
               "mv_platform.*")
# The device web page (mv_device_web) is no part of it: the browser engine it links would be loaded
# with the program.
mv_deliverable(Nova280 "mv_device_comm.*" mv_device_views mv_device_para mv_device_service LINKS MvLibPack280)
# The report library is opened at run time; it shows only its exports, so its own copies of the
# foundation, exchange and graph code never meet the program's.
mv_deliverable(MvFRNova_Report mv_report)
if(TARGET MvFRNova_Report)
  set(mv_report_map "${PROJECT_SOURCE_DIR}/report/MvFRNova_Report.map")
  target_link_options(MvFRNova_Report PRIVATE "-Wl,--version-script=${mv_report_map}" "-Wl,-Bsymbolic")
  set_target_properties(MvFRNova_Report PROPERTIES LINK_DEPENDS "${mv_report_map}")
endif()
# The device web page: opened at run time like the report library, only when a user opens a
# Veltris device's page; only its two exports are visible.
mv_deliverable(MvVeltPara mv_device_web)
if(TARGET MvVeltPara)
  set(mv_veltpara_map "${PROJECT_SOURCE_DIR}/device/web/MvVeltPara.map")
  target_link_options(MvVeltPara PRIVATE "-Wl,--version-script=${mv_veltpara_map}" "-Wl,-Bsymbolic")
  set_target_properties(MvVeltPara PROPERTIES LINK_DEPENDS "${mv_veltpara_map}")
endif()
