#pragma once
// The legacy screen: five 8-bit drawing pages with shadows, a draw page and a show page, four
// colour sets with display times (flashing), colour maps for inverse display, and an optional
// 32-bit overlay frame merged into a page when it is shown.
#include <cstdint>

#include "graphic/graph_host.h"
#include "graphic/graph_types.h"

constexpr uint32_t kGraphPageCount = 5;

struct graph_screen_t {
  uint8_t* page[kGraphPageCount];
  uint8_t* shadow[kGraphPageCount];
  uint8_t* draw_buffer;
  uint16_t page_count;
  uint16_t draw_page;
  uint16_t show_page;
  uint32_t width;
  uint32_t height;
  uint32_t set_time[4];  // display time in ms of colour sets 0..3
  uint32_t current_set;
  uint32_t attribute_mode;
  const uint32_t* maps[4][8];  // colour map of set s and attribute a (a built-in table)
  const uint32_t* loaded[8];   // maps last loaded into the driver colour table
  uint32_t reserved;
  uint32_t* overlay2;
  uint32_t overlay2_flag;
  uint32_t* overlay;  // 0x00RRGGBB pixels, width x height
  uint32_t overlay_flag;
  LegacyScreenHost* container;
  // 1: the byte-code engine draws the diagonal marking cross over each frame before it is
  // shown. 0 at creation; the legacy graphics decide when it is set.
  uint32_t marking;
};

errorcode_t graph_screen_create(uint32_t width, uint32_t height, graph_screen_t** handle, LegacyScreenHost* container);
errorcode_t graph_screen_free(graph_screen_t** handle);
errorcode_t graph_select_draw_page(uint32_t page, graph_screen_t* screen);
uint8_t* graph_get_page_buffer(uint32_t page, graph_screen_t* screen);
uint8_t* graph_get_shadow_buffer(uint32_t page, graph_screen_t* screen);
uint32_t graph_get_width(const graph_screen_t* screen);
uint32_t graph_get_height(const graph_screen_t* screen);
uint32_t graph_get_draw_page(const graph_screen_t* screen);
uint32_t graph_get_show_page(uint8_t** buffer, graph_screen_t* screen);
errorcode_t graph_show_page(uint32_t page, graph_screen_t* screen, uint32_t force);
void graph_copy_page_rows(uint32_t dst_page, uint32_t src_page, uint32_t dst_y, uint32_t src_y0, uint32_t src_y1,
                          uint32_t bytes, graph_screen_t* screen);
void graph_set_overlay(graph_screen_t* screen, uint32_t* frame, uint32_t flag, uint32_t secondary);
uint32_t graph_get_background_color(const graph_screen_t* screen);
void graph_compose_overlay(graph_screen_t* screen, uint8_t* buffer);

// Colour sets and modes.
errorcode_t graph_set_palette_mode(graph_screen_t* screen, uint32_t flag);
errorcode_t graph_init_color_maps(graph_screen_t* screen);
errorcode_t graph_apply_color_map(uint32_t flag, graph_screen_t* screen);
void graph_set_attribute_color(uint32_t set, uint32_t attribute, uint32_t visible, graph_screen_t* screen);
void graph_load_color_set(uint32_t set, graph_screen_t* screen);
void graph_reset_color_set(graph_screen_t* screen);
void graph_next_color_set(graph_screen_t* screen);
uint32_t graph_get_color_set(const graph_screen_t* screen);
void graph_set_flash_timing(uint32_t t0, uint32_t t1, uint32_t t2, uint32_t t3, graph_screen_t* screen);

// Steps a screen through its colour sets as their display times pass (the terminal task's
// flashing loop). Time comes from the program clock.
class ColorSetCycler {
 public:
  // Moves to the next colour set for every display time that has passed since the last change
  // and answers the milliseconds until the next change is due.
  uint32_t Poll(graph_screen_t* screen);
  // Starts timing the current set afresh (after the set or its time was changed from outside).
  void Restart() { started_ = false; }

 private:
  bool started_ = false;
  uint64_t entered_ms_ = 0;
};
