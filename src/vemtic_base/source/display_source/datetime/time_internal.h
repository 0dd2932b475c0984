#pragma once
// Checks shared by the parser and the clock setters.
#include "display_osal/base_types.h"

namespace time_internal {

// Days of a month (1-based); February has 29 days in every year divisible by 4.
int DaysInMonth(int year, int month);
// Year from 1990 to last_year, month 1..12, day within the month.
errorcode_t CheckDate(int year, int month, int day, int last_year);
errorcode_t CheckTime(int hour, int minute, int second);

}  // namespace time_internal
