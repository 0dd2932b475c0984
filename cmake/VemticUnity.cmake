# The fuzz build (VEMTIC_FUZZ) compiles the libraries a second time, only to run the fuzz
# targets: there each target's sources are compiled eight to a translation unit, so that the
# headers they share are parsed once for eight files.
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# Files that stay translation units of their own: they give a name of file scope that a
# neighbour gives too, or they use the version text, whose build values (ProgramBuildInfo) only
# programs define, and so must not come into a fuzz target together with a neighbour it needs.
set(VEMTIC_OWN_UNITS
  src/display_std_lib/version.cpp
  src/vemtic_app/app/configuration.cpp
  camhub_server/program/camhub_command.cpp
  panelcfg/src/panelcfg_program.cpp
  panelcfg_gui/src/panelcfg_gui_program.cpp
  clockd/clockd_command_line.cpp
  qtx_camera_update/src/updater.cpp
  touchfeed/touchfeed.cpp
  camera_basics/src/qtx_camera3_readback.cpp
  camera_basics/src/viewer_options.cpp
  camhub_server/camhub_server.cpp
  controller/display/src/opMimRoad_privDisplayCAN.cpp
  controller/drive/src/drive_range.cpp
  controller/drive/src/ep_motor_adjust.cpp
  controller/drive/src/ep_motor_roll.cpp
  controller/drive/src/max_speed.cpp
  controller/drive/src/pump_freeze.cpp
  controller/drive/src/pump_limits.cpp
  controller/drive/src/pump_sum.cpp
  controller/drive/src/roll_away.cpp
  controller/drive/testing/hydro_plant.cpp
  controller/j1939/src/own_diagnostics.cpp
  controller/j1939/src/transmission.cpp
  controller/machine/src/opDM1Handler_privECU.cpp
  controller/service_access/src/opPeek_privSA.cpp
  controller/working_equipment/src/pkSIWEFunctions/AddEquipMap_pkSIWEFunctions.cpp
  controller/working_equipment/src/pkSIWEFunctions/JSFixKGMem_pkSIWEFunctions.cpp
  src/vemtic_base/source/display_source/database/cell.cpp
  src/vemtic_base/source/display_source/graphic/graphic_ops.cpp
  src/vemtic_base/source/display_source/syscheck/taskinfo.cpp
  src/vemtic_base/source/display_source/vemtic_source/filestore/rom_image.cpp
  src/vemtic_base/source/display_source/vemtic_source/monitor/monitor_runtime_error.cpp
  src/vemtic_base/source/display_source/vemtic_source/monitor/project_preparation.cpp
  src/vemtic_base/source/postscript/PSTab.cpp
  src/vemtic_base/source/postscript/RuntimeContainer.cpp
  src/vemtic_base/source/postscript/ps_query_slots.cpp
  src/vemtic_base/source/postscript/psd_sys_files.cpp
  src/vemtic_base/source/postscript/psd_sys_params.cpp
  src/vemtic_base/source/postscript/psd_text_ops.cpp
  src/vemtic_base/source/postscript/psd_variable_ops.cpp
)

# Source file properties belong to the folder that uses the file: the list is marked in every
# folder of the tree, once they have all been added.
function(vemtic_mark_own_units)
  set(files)
  foreach(file IN LISTS VEMTIC_OWN_UNITS)
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${file}")
      message(FATAL_ERROR "VemticUnity.cmake names ${file}, which does not exist")
    endif()
    list(APPEND files "${CMAKE_SOURCE_DIR}/${file}")
  endforeach()
  set(dirs "${CMAKE_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(sub DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    set_source_files_properties(${files} DIRECTORY "${dir}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endwhile()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vemtic_mark_own_units)
