#include "user_config_link.h"

namespace panelcfg_client {

void RegisterUserConfigWithEngine() {
  RuntimeContainerServices services = ps_container_services();
  services.user_config = []() -> ContainerPart* { return new ContainerUserConfig; };
  ps_register_container_services(services);
}

}  // namespace panelcfg_client
