#pragma once
// The configuration objects take no lock of their own, yet the service's threads, the start-up
// actions and the factory reset all use them. One lock per object (and one for the splash link
// with "/etc/rotation") keeps their calls from overlapping; whoever calls several objects at
// once takes their locks together (std::scoped_lock), so no order can deadlock.
#include <mutex>

struct ConfigLocks {
  std::mutex camera;
  std::mutex system;
  std::mutex legacy;
  std::mutex touch;
  std::mutex user_data;
  std::mutex splash;  // the splash link and "/etc/rotation"
};
