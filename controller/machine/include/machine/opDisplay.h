/* Display settings and page selection: the display's buttons for on/off switches, two- and
 * three-way selections, a four-way cycle, an adjustable value in steps of 5 and four wrapping page
 * selectors. The selections are stored by the caller and come back as inputs; the operator only
 * reacts to the presses. */
#ifndef CTL_MACHINE_OPDISPLAY_H
#define CTL_MACHINE_OPDISPLAY_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* The buttons, in the order of their records. */
enum {
  DISPLAY_BTN_CAM_BACKWARD, /* 3400 */
  DISPLAY_BTN_SWITCH_A,     /* 3401 */
  DISPLAY_BTN_A_ON, DISPLAY_BTN_A_OFF, /* 3201, 3200 */
  DISPLAY_BTN_B_ON, DISPLAY_BTN_B_OFF, /* 3221, 3220 */
  DISPLAY_BTN_C_ON, DISPLAY_BTN_C_OFF, /* 3211, 3210 */
  DISPLAY_BTN_3A_2, DISPLAY_BTN_3A_1, DISPLAY_BTN_3A_0, /* 3242, 3241, 3240 */
  DISPLAY_BTN_3B_2, DISPLAY_BTN_3B_1, DISPLAY_BTN_3B_0, /* 3232, 3231, 3230 */
  DISPLAY_BTN_SWITCH_B, /* 3270 */
  DISPLAY_BTN_CYCLE,    /* 3271 */
  DISPLAY_BTN_PAGE1_FWD, DISPLAY_BTN_PAGE1_BACK, /* 200, 201 */
  DISPLAY_BTN_PAGE2_FWD, DISPLAY_BTN_PAGE2_BACK, /* 202, 203 */
  DISPLAY_BTN_PAGE3_FWD, DISPLAY_BTN_PAGE3_BACK, /* 204, 205 */
  DISPLAY_BTN_PAGE4_FWD, DISPLAY_BTN_PAGE4_BACK, /* 9400, 9401 */
  DISPLAY_BUTTONS
};
extern const kcg_int KTDisplayButtons_opDisplay[DISPLAY_BUTTONS];
enum { DISPLAY_KEY_VALUE_UP = 23402, DISPLAY_KEY_VALUE_DOWN = 23403, DISPLAY_REPEAT_MS = 300 };

typedef struct {
  kcg_int value;             /* 1: adjustable value */
  kcg_bool cam_backward;     /* 2 */
  kcg_bool switch_a;         /* 3 */
  kcg_int selection_a;       /* 4 */
  kcg_int selection_b;       /* 5 */
  kcg_int selection_c;       /* 6 */
  kcg_int three_way_a;       /* 7 */
  kcg_int three_way_b;       /* 8 */
  kcg_bool switch_b;         /* 9 */
  kcg_int cycle;             /* 10 */
  kcg_int page[4];           /* 11-14 */
  kcg_real time_1_h;         /* 15 */
  kcg_real time_2_h;         /* 16 */
  kcg_bool indication;       /* 17 */
  kcg_real value_plus_10;    /* 18 */
  kcg_int page_count;        /* 19 */
  kcg_int page_count_copy;   /* 20 */
  kcg_int page_count_3;      /* 21 */
  kcg_int page_count_4;      /* 22 */
  kcg_int key;               /* 23 */
  outC_DispButton_Display button[DISPLAY_BUTTONS];
  outC_DispButtonwithHold_Display value_up;
  outC_DispButtonwithHold_Display value_down;
} outC_opDisplay;

void opDisplay_init(outC_opDisplay *outC);
void opDisplay_reset(outC_opDisplay *outC);
void opDisplay(kcg_int stored_value, kcg_bool stored_cam_backward, kcg_bool stored_switch_a, kcg_int stored_a,
               kcg_int stored_b, kcg_int stored_c, kcg_int stored_three_a, kcg_int stored_three_b,
               kcg_bool stored_switch_b, kcg_int stored_cycle, kcg_int stored_page_1, kcg_int stored_page_2,
               kcg_int stored_page_3, kcg_int stored_page_4, kcg_int time_1_s, kcg_int time_2_s,
               kcg_bool indication_1, kcg_real value, kcg_bool indication_2, kcg_int pressed_key,
               kcg_bool suppress_high_keys, kcg_bool further_page, outC_opDisplay *outC);

/* A page 1 .. pages from the stored page and the forward and back presses, wrapping both ways. */
kcg_int PageSelect_opDisplay(kcg_int stored, kcg_bool forward, kcg_bool back, kcg_int pages);

CTL_EXTERN_C_END

#endif
