#pragma once
// The log of the camera programs (the viewers and the firmware updater).
#include <string>

// Sets up the viewer's log: a rolling file of 10 MiB without backups (its folder created), or
// the console when the name is empty or its folder cannot be made; the level from the first
// letter of `level` (F, E, W, I, D, V; anything else logs nothing).
void setupViewerLogging(const std::string& level, const std::string& file);
