// The library's warnings go into the message queue of the base library.
#include "graphic/graph_host.h"

#include "message_component/msg_put.h"

void graph_put_message(errorcode_t code, uint32_t priority, uint32_t flags, uint32_t info1, uint32_t info2) {
  msg_put_info(code, priority, flags, info1, info2);
}
