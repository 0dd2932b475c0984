#pragma once
// What the engine tables take from the base library: error codes, semaphores and the
// message call.
#include "display_osal/base_types.h"
#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
