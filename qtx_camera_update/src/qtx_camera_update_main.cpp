// qtx_camera_update: one firmware image to one generation-2 camera; see RunUpdater.
#include <iostream>

#include "qtx_camera_update/updater.h"

int main(int argc, char** argv) { return RunUpdater(argc, argv, std::cout, std::cerr); }
