# Where the build puts its programs, and where an installation puts the deliverables.
# Included once at the end of the root CMakeLists.txt, after every folder has made its targets,
# so that the folders' own lists need not know either place.
#
# In the build: every program lands in <build>/bin/ and the controller module ctlmodule.so in
# <build>/lib/. Test programs stay in their folders' build folders, the benchmarks in
# <build>/benchmarks/, and ctl_root_tables (a generator the build runs) beside its folder.
#
# Installed (cmake --install <build> [--prefix P], DESTDIR as usual): the display's programs and
# their files go to the folders the display has them in, below /opt/korvalde/. Those paths are
# absolute: the programs start and name each other there (camhub its viewers and the updater,
# panelcfg_gui every program for its version, the main program panelcfg_gui), so the prefix
# does not move them; DESTDIR does. What the display fixes no place for, the controller module,
# goes below the prefix. docs/deployment.md has the table.

set(VEMTIC_BUILD_PROGRAMS
  legacy_vemtic_app camhub qtx_camera3 qtx_camera2 qtx_camera_update panelcfg panelcfg_gui clockd touchfeed
  fake_camera vemtic_host_demo ctlmodule_scenario)
foreach(program IN LISTS VEMTIC_BUILD_PROGRAMS)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
  endif()
endforeach()
if(TARGET ctlmodule)
  set_target_properties(ctlmodule PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
endif()

# Deliverable programs and their folders on the display.
set(VEMTIC_DEVICE_PROGRAMS
  legacy_vemtic_app /opt/korvalde/legacy_vemtic_app
  camhub            /opt/korvalde/camhub
  qtx_camera3       /opt/korvalde/camhub
  qtx_camera2       /opt/korvalde/camhub
  qtx_camera_update /opt/korvalde/camhub
  touchfeed         /opt/korvalde/camhub
  panelcfg          /opt/korvalde/panelcfg
  panelcfg_gui      /opt/korvalde/panelcfg_gui
  clockd            /opt/korvalde/clockd)
set(VEMTIC_INSTALLED_TARGETS)
set(_vemtic_pairs ${VEMTIC_DEVICE_PROGRAMS})
while(_vemtic_pairs)
  list(POP_FRONT _vemtic_pairs _program _folder)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION "${_folder}")
    list(APPEND VEMTIC_INSTALLED_TARGETS ${_program})
  endif()
endwhile()

# panelcfg_gui's UI descriptions and style sheets beside the program, where it looks for them.
if(TARGET panelcfg_gui)
  install(FILES
    "${CMAKE_SOURCE_DIR}/panelcfg_gui/ui/panelcfg_800x480.glade"
    "${CMAKE_SOURCE_DIR}/panelcfg_gui/ui/glade_config_800x480.css"
    "${CMAKE_SOURCE_DIR}/panelcfg_gui/ui/panelcfg_1280x800.glade"
    "${CMAKE_SOURCE_DIR}/panelcfg_gui/ui/glade_config_1280x800.css"
    DESTINATION /opt/korvalde/panelcfg_gui)
endif()

# The controller module, which the controller's run-time loads; no place on the display.
if(TARGET ctlmodule)
  install(TARGETS ctlmodule LIBRARY DESTINATION lib/korvalde)
  list(APPEND VEMTIC_INSTALLED_TARGETS ctlmodule)
endif()

# The installation into a temporary DESTDIR, checked file by file.
vemtic_add_test(install_tree_test SUBSYSTEM 1 TIMEOUT 300
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/install_test/install_tree_test.cpp"
  LIBS vemtic_test_support display_std_lib)
if(TARGET install_tree_test)
  foreach(program IN LISTS VEMTIC_BUILD_PROGRAMS)
    if(TARGET ${program})
      add_dependencies(install_tree_test ${program})
    endif()
  endforeach()
  add_dependencies(install_tree_test ${VEMTIC_INSTALLED_TARGETS})
  target_compile_definitions(install_tree_test PRIVATE
    VEMTIC_BUILD_DIR="${CMAKE_BINARY_DIR}" VEMTIC_CMAKE_COMMAND="${CMAKE_COMMAND}")
endif()
