#pragma once
// Attaches the camera functions to the engine: the camera client of the system functions,
// and camera_init / camera_close at the first container's start and exit.
namespace camclient {

void RegisterCameraClientWithEngine();

}  // namespace camclient
