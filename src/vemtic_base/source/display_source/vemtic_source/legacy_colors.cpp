/*
 * Hands out the LCD colour table's entries through a checked out-parameter.
 */
#include "vemtic_source/legacy_colors.h"

#include "graphic/lcd.h"
#include "vemtic_source/variable_access.h"

errorcode_t ReadLegacyColorTable(uint32_t** table) {
  if (!table) return kApiBadArgument;
  *table = nullptr;
  lcd_color_record_t* record = lcd_get_color_table();
  uint32_t* entries = record ? lcd_color_table_entries(record) : nullptr;
  // A missing record also ends here, with *table already null.
  if (!entries) return static_cast<errorcode_t>(-1);
  *table = entries;
  return 0;
}
