#pragma once
// Attaches the camera functions to the engine: the camera client of the system functions,
// and camera_init / camera_close at the first container's start and exit.
#include "vemtic_engine/engine.h"

namespace camclient {

// `services` with the camera client of the engine's system functions (one for the program)
// and its camera_init / camera_close.
RuntimeContainerServices CameraClientServices(RuntimeContainerServices services);

}  // namespace camclient
