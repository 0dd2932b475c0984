// panelcfg_gui: the technician's configuration dialog of the display.
#include "panelcfg_gui/panelcfg_gui_program.h"

int main(int argc, char** argv) { return panelcfg::RunPanelcfgGui(argc, argv); }
