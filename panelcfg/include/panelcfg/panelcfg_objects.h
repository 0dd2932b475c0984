#pragma once
// The configuration objects that panelcfg's main owns for the whole run, in the order of their
// creation (each reads its file or writes its defaults), with the locks their users share.
// Destroyed in the reverse order.
#include "camera_basics/camera_configuration.h"
#include "panelcfg/config_holders.h"
#include "panelcfg/config_locks.h"
#include "panelcfg/system_hw_information.h"

struct PanelcfgObjects {
  CameraConfiguration camera;
  SystemConfiguration system;
  LegacyAppConfiguration legacy;
  SystemHwInformation hw;
  TouchConfiguration touch;
  UserData user_data;
  ConfigLocks locks;
};
