#pragma once
// Attaches the camera functions to the engine: the camera client of the system functions,
// and camera_init / camera_close at the first container's start and exit.
#include "vemtic_engine/engine.h"

namespace camclient {

// The camera client of the engine's system functions (one for the program).
void ConnectCameraClientToEngine();
// `services` with camera_init / camera_close of the camera client.
RuntimeContainerServices CameraClientServices(RuntimeContainerServices services);

}  // namespace camclient
