#pragma once
// What the engine tables take from the base library: error codes, semaphores and the
// message call.
#include "stand_in/ps_base_stand_in.h"
