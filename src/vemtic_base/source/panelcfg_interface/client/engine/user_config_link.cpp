/*
 * Sets the services' user_config factory, which hands back a newly allocated ContainerUserConfig
 * on each call.
 */
#include "panelcfg_client_engine/user_config_link.h"

namespace panelcfg_client {

RuntimeContainerServices UserConfigServices(RuntimeContainerServices services) {
  services.user_config = []() -> ContainerPart* { return new ContainerUserConfig; };
  return services;
}

}  // namespace panelcfg_client
