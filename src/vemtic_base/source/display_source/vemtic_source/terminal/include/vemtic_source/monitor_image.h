#pragma once
// The monitor image record the terminals get (300 bytes): the download file store's record of
// the image's parts in a fixed layout, and the image behind it for the character terminals
// (national tables, pictograms, the image's bitmap fonts).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "vemtic_source/monitor_terminal.h"
#include "vemtic_source/rom_image.h"

class RuntimeContainer;

// One part's header fields and the offset of its data in the image (-1 when absent).
struct MonitorImagePart {
  uint8_t type;  // type letter, 0xFF when the part is absent
  uint8_t byte1;
  char name[9];  // terminated
  uint8_t byte10;
  uint8_t nibble_high, nibble_low;
  uint32_t value24;
  uint8_t byte15;
  int32_t data;
};
// A verified part's trailer fields.
struct MonitorImageTrailer {
  uint32_t region_word;
  uint32_t date;
  uint16_t crc;
  uint8_t valid;
  uint32_t end_address;
};
struct MonitorImageLayout {
  MonitorImagePart pictures;
  MonitorImageTrailer pictures_trailer;
  MonitorImagePart init;
  MonitorImageTrailer init_trailer;
  MonitorImagePart fonts[4];
  MonitorImageTrailer fonts_trailer;
  MonitorImagePart national;
  MonitorImagePart keys;
  MonitorImagePart init2;
};
static_assert(sizeof(MonitorImagePart) == 28, "a part entry is 28 bytes");
static_assert(sizeof(MonitorImageTrailer) == 16, "a trailer entry is 16 bytes");
static_assert(sizeof(MonitorImageLayout) == sizeof(MonitorImageRecord), "the image record is 300 bytes");

void monitor_image_pack(const RomImageRecord& record, MonitorImageRecord* out);
MonitorImageLayout monitor_image_layout(const MonitorImageRecord& record);
// The record's fields back in the download file store's form (without the image).
RomImageRecord monitor_image_unpack(const MonitorImageRecord& record);

// Builds the image of the project directory into the record (RomImage::init, with the host of
// `container`) and keeps the image for the terminals until monitor_image_release of the same
// record. The record is all parts absent when the build fails; the build's result is returned.
errorcode_t monitor_image_init(RuntimeContainer* container, const std::string& project_dir,
                               MonitorImageRecord* record);
void monitor_image_release(const MonitorImageRecord* record);
// How many records' images are kept now (each one until its record's release).
size_t monitor_image_kept_count();
// What the download file store needs of the running program on `container` (download screen,
// configuration, installation, font loads, key tables, messages); null: no container.
RomImageHost monitor_rom_image_host(RuntimeContainer* container);
struct TerminalImageParts;
// The parts of a kept image for the character terminals (TermCtrlTerminalFactory::image_parts);
// null for a record that keeps no image.
const TerminalImageParts* monitor_image_parts(const MonitorImageRecord* record);

// The keyboard layout tables (the image's key-table part fills 0 to 3).
#include "vemtic_source/keyboard_tables.h"
