#include "uds_fixture.h"
