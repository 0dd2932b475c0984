/* The cab's simple CAN displays: the display module's process image (lamps, gauges, a
 * two-character and a five-character field), the NAP text display and the road symbol and
 * segment display over J1939, and the text functions, number-to-text conversion and timing
 * operators they share.
 *
 * Every operator follows the module's convention: the caller embeds the outC_ record, _init sets
 * every field, _reset makes the record start afresh at its next call, and the cycle function runs
 * one 15 ms cycle. An operator that is not called in a cycle keeps its state. */
#ifndef CTL_DISPLAY_PRIVDISPLAYCAN_H
#define CTL_DISPLAY_PRIVDISPLAYCAN_H

#include "j1939/transmit.h"
#include "operators/kcg_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* ---- shared records ---- */

/* A bool followed by its error flag: a set flag means the value is not available. The engine
 * state declares the same record; whichever header comes first defines it. */
#ifndef CTL_KCG_TAG_BOOL_STATE
#define CTL_KCG_TAG_BOOL_STATE
typedef struct {
  kcg_bool value;
  kcg_bool error;
} kcg_tag_tBoolState;
#endif

/* Display character: 0-9 digits, 10-35 letters A-Z, then " $*+-./:<>[]\_|" (36 to 50). */
typedef kcg_int kcg_tag_tEnumText;
enum {
  DISP_CHAR_A = 10,
  DISP_CHAR_X = 33,
  DISP_CHAR_SPACE = 36,
  DISP_CHAR_STAR = 38,
  DISP_CHAR_MINUS = 40,
  DISP_TEXT_LEN = 13,
  DISP_WINDOW_LEN = 5
};

/* What the main text shows (see opConvTotEnumTextRight_privDisplayCAN). */
typedef kcg_int kcg_tag_tDispTextMode;
enum {
  DISP_MODE_CODE = 0,
  DISP_MODE_ENGINE_SPEED = 1,
  DISP_MODE_HOURS = 2,
  DISP_MODE_BLANK_PAGE = 3,
  DISP_MODE_EDITED_VALUE = 4,
  DISP_MODE_RIDE_CONTROL = 5,
  DISP_MODE_BLANK = 6,
  DISP_MODE_DIGIT = 7,
  DISP_MODE_CHANGED_VALUE = 8
};

/* Field mode of the character records. */
enum { DISP_FIELD_NUMERIC = 0, DISP_FIELD_TEXT = 1, DISP_FIELD_BLANK = 2 };

typedef struct {
  kcg_int value;
  kcg_int base;
  kcg_tag_tEnumText text[5];
  kcg_int mode;
} kcg_tag_tMoncanASCIIR;

typedef struct {
  kcg_int value;
  kcg_int base;
  kcg_tag_tEnumText text[2];
  kcg_int mode;
} kcg_tag_tMoncanASCIIM;

#define MONCAN_DIGITAL 64
#define MONCAN_ANALOG 5
#define MONCAN_CHARS 8
/* Digital values the display operator hands to the module channels (x0 to x42). */
#define MONCAN_LAMPS 43

/* The display module's process image, copied unchanged into its output image: one byte per
 * digital channel, then the gauges (reals), then the ASCII codes of the character channels. */
typedef struct {
  kcg_bool digital[MONCAN_DIGITAL];
  kcg_real analog[MONCAN_ANALOG];
  kcg_int chars[MONCAN_CHARS];
} kcg_tag_tMoncanOutChann;

/* Bytes of the process image in the module's output image. */
#define MONCAN_IMAGE_BYTES (MONCAN_DIGITAL + 4 * MONCAN_ANALOG + 4 * MONCAN_CHARS)
/* The root's copy of the record into the output image at `image`: one byte per digital channel,
 * the gauges as reals, the ASCII codes as 32-bit words, in the image's byte order. */
void StoreMoncanImage_privDisplayCAN(const kcg_tag_tMoncanOutChann *c, uint8_t *image);

/* value 0, base 0, every character "A", mode blank */
void BlankASCIIR_privDisplayCAN(kcg_tag_tMoncanASCIIR *r);
void BlankASCIIM_privDisplayCAN(kcg_tag_tMoncanASCIIM *r);

/* ---- timing operators ---- */

typedef struct {
  kcg_bool out;
  kcg_bool init;
  kcg_bool blink;
  outC_TON_ValidatedFunctions on_timer;
  outC_TON_ValidatedFunctions off_timer;
} outC_opBlinkConst_privDisplayCAN;
void opBlinkConst_init_privDisplayCAN(outC_opBlinkConst_privDisplayCAN *outC);
void opBlinkConst_reset_privDisplayCAN(outC_opBlinkConst_privDisplayCAN *outC);
void opBlinkConst_privDisplayCAN(kcg_bool enable, kcg_int half_period, outC_opBlinkConst_privDisplayCAN *outC);

typedef struct {
  kcg_real out;
  kcg_bool init;
  kcg_real stage1, stage2, stage3;
} outC_opEngSpdFilt_privDisplayCAN;
void opEngSpdFilt_init_privDisplayCAN(outC_opEngSpdFilt_privDisplayCAN *outC);
void opEngSpdFilt_reset_privDisplayCAN(outC_opEngSpdFilt_privDisplayCAN *outC);
void opEngSpdFilt_privDisplayCAN(kcg_real speed, outC_opEngSpdFilt_privDisplayCAN *outC);

typedef struct {
  kcg_bool send;
  kcg_bool init;
  kcg_int state; /* 0 waiting, 1 send */
  outC_TON_ValidatedFunctions timer;
} outC_opSendRate_privDisplayCAN;
void opSendRate_init_privDisplayCAN(outC_opSendRate_privDisplayCAN *outC);
void opSendRate_reset_privDisplayCAN(outC_opSendRate_privDisplayCAN *outC);
void opSendRate_privDisplayCAN(kcg_bool enable, kcg_int period, outC_opSendRate_privDisplayCAN *outC);

/* ---- number-to-text ---- */

kcg_tag_tEnumText HexToEnumText_privDisplayCAN(kcg_int value);
void HexToEnumTextZero_privDisplayCAN_5(kcg_int value, const kcg_int digits[5], kcg_tag_tEnumText out[5]);
void _148_HexToEnumTextZero_privDisplayCAN_4(kcg_int value, const kcg_int digits[4], kcg_tag_tEnumText out[4]);
void _149_HexToEnumTextZero_privDisplayCAN_8(kcg_int value, const kcg_int digits[8], kcg_tag_tEnumText out[8]);
void opSetDigitsElt_privDisplayCAN(kcg_bool seen, kcg_int digit, kcg_bool suppress, kcg_int fill, kcg_bool ascii,
                                   kcg_bool *seen_out, kcg_int *code);
void opSetDigits_privDisplayCAN_2(const kcg_int digits[2], kcg_bool suppress, kcg_int fill, kcg_bool ascii, kcg_int out[2]);
void opSetDigits_privDisplayCAN_3(const kcg_int digits[3], kcg_bool suppress, kcg_int fill, kcg_bool ascii, kcg_int out[3]);
void opSetDigits_privDisplayCAN_4(const kcg_int digits[4], kcg_bool suppress, kcg_int fill, kcg_bool ascii, kcg_int out[4]);
void opSetDigits_privDisplayCAN_5(const kcg_int digits[5], kcg_bool suppress, kcg_int fill, kcg_bool ascii, kcg_int out[5]);
void opSetDigits_privDisplayCAN_6(const kcg_int digits[6], kcg_bool suppress, kcg_int fill, kcg_bool ascii, kcg_int out[6]);
void opSetDigits_privDisplayCAN_8(const kcg_int digits[8], kcg_bool suppress, kcg_int fill, kcg_bool ascii, kcg_int out[8]);
/* Main text and second line (13 characters each) of a value in a text mode. */
void opConvTotEnumTextRight_privDisplayCAN(kcg_int value, kcg_bool code_large, kcg_tag_tDispTextMode mode,
                                           kcg_tag_tEnumText unit, kcg_real speed, kcg_bool *wide,
                                           kcg_tag_tEnumText main_text[DISP_TEXT_LEN],
                                           kcg_tag_tEnumText second_line[DISP_TEXT_LEN]);

/* ---- display module channels and self-test ---- */

kcg_int Text2ASCII_privDisplayCAN(kcg_tag_tEnumText c);
void opMoncanAsciiR_privDisplayCAN(const kcg_tag_tMoncanASCIIR *r, kcg_int *c1, kcg_int *c2, kcg_int *c3, kcg_int *c4,
                                   kcg_int *c5);
void opMoncanAsciiM_privDisplayCAN(const kcg_tag_tMoncanASCIIM *r, kcg_int *c1, kcg_int *c2);
kcg_bool opMoncanTestDig_privDisplayCAN(kcg_bool test, kcg_bool value);

/* The two characters the two-character field shows during the self-test for a machine type. */
typedef struct {
  kcg_int machine_type;
  kcg_tag_tEnumText first, second;
} kcg_tag_tMachineTypeChars;
/* The module's machine-variant table (empty unless a variant fills it). */
extern const kcg_tag_tMachineTypeChars KTMachineTypes_privDisplayCAN[];
extern const kcg_int KTMachineTypeCount_privDisplayCAN;
/* "XX" for a type not in the table. */
void MachineTypeChars_privDisplayCAN(kcg_int machine_type, const kcg_tag_tMachineTypeChars *table,
                                     kcg_int rows, kcg_tag_tEnumText *first, kcg_tag_tEnumText *second);

typedef struct {
  kcg_real out;
  kcg_bool init;
  kcg_bool falling;
  outC_Ramp1Time ramp;
} outC_opRampUpDown_privDisplayCAN;
void opRampUpDown_init_privDisplayCAN(outC_opRampUpDown_privDisplayCAN *outC);
void opRampUpDown_reset_privDisplayCAN(outC_opRampUpDown_privDisplayCAN *outC);
void opRampUpDown_privDisplayCAN(kcg_real upper, kcg_real lower, kcg_int ramp_time,
                                 outC_opRampUpDown_privDisplayCAN *outC);

typedef struct {
  kcg_real out[5];
  outC_opRampUpDown_privDisplayCAN ramp[3];
} outC_opMoncanTestAnalog_privDisplayCAN;
void opMoncanTestAnalog_init_privDisplayCAN(outC_opMoncanTestAnalog_privDisplayCAN *outC);
void opMoncanTestAnalog_reset_privDisplayCAN(outC_opMoncanTestAnalog_privDisplayCAN *outC);
void opMoncanTestAnalog_privDisplayCAN(kcg_bool test, kcg_real g0, kcg_real g1, kcg_real g2, kcg_real g3, kcg_real g4,
                                       outC_opMoncanTestAnalog_privDisplayCAN *outC);

typedef struct {
  /* the selected values: lamps x0 to x42, the character records, backlight and sweep outputs 0
   * to 3, the type-4 lamps and sweep output 4 */
  kcg_bool lamps[MONCAN_LAMPS];
  kcg_tag_tMoncanASCIIM two;
  kcg_tag_tMoncanASCIIR five;
  kcg_real reals[5];
  kcg_bool type4[2];
  kcg_real analog5;
  outC_opMoncanTestAnalog_privDisplayCAN sweep;
  outC_RisingEdge_digital test_edge;
  outC_Impuls test_pulse;
} outC_opMoncan_privDisplayCAN;
void opMoncan_init_privDisplayCAN(outC_opMoncan_privDisplayCAN *outC);
void opMoncan_reset_privDisplayCAN(outC_opMoncan_privDisplayCAN *outC);
void opMoncan_privDisplayCAN(kcg_bool test_request, const kcg_bool x[MONCAN_LAMPS], const kcg_tag_tMoncanASCIIM *two,
                             const kcg_tag_tMoncanASCIIR *five, kcg_real backlight, kcg_real g0, kcg_real g1,
                             kcg_real g2, kcg_real g3, kcg_bool t0, kcg_bool t1, kcg_real g4,
                             outC_opMoncan_privDisplayCAN *outC);

void opMoncanMapping_privDisplayCAN(kcg_bool type0, kcg_bool layout_b, kcg_bool type4, const kcg_bool x[MONCAN_LAMPS],
                                    const kcg_tag_tMoncanASCIIM *two, const kcg_tag_tMoncanASCIIR *five,
                                    const kcg_real a[5], kcg_bool t0, kcg_bool t1, kcg_real a5,
                                    kcg_tag_tMoncanOutChann *out);

/* ---- text functions and text windows ---- */

typedef struct {
  kcg_bool running;
  kcg_int position;
} kcg_tag_tTextWindowShift;

void TextWindowLenght_privDisplayCAN_13(kcg_int index, const kcg_tag_tEnumText text[DISP_TEXT_LEN], kcg_int *next,
                                        kcg_tag_tEnumText *c);

typedef struct {
  kcg_bool fired;
  kcg_int position;
  kcg_tag_tEnumText window[DISP_WINDOW_LEN];
  outC_TON_ValidatedFunctions timer;
} outC_TextWindowShift_privDisplayCAN_13_5;
void TextWindowShift_init_privDisplayCAN_13_5(outC_TextWindowShift_privDisplayCAN_13_5 *outC);
void TextWindowShift_reset_privDisplayCAN_13_5(outC_TextWindowShift_privDisplayCAN_13_5 *outC);
void TextWindowShift_privDisplayCAN_13_5(const kcg_tag_tTextWindowShift *stage, const kcg_tag_tEnumText text[DISP_TEXT_LEN],
                                         kcg_bool restart, kcg_int start, kcg_int delay,
                                         outC_TextWindowShift_privDisplayCAN_13_5 *outC);

#define TEXT_WINDOW_STAGES 9
typedef struct {
  kcg_tag_tEnumText window_a[DISP_WINDOW_LEN]; /* second line */
  kcg_tag_tEnumText window_b[DISP_WINDOW_LEN]; /* main text */
  kcg_bool blank_phase;
  kcg_bool init;
  kcg_bool restart;
  kcg_bool phase2;
  kcg_tag_tEnumText previous_text[DISP_TEXT_LEN];
  outC_RisingEdge_digital blank_edge;
  outC_RisingEdge_digital restart_edge;
  outC_TON_ValidatedFunctions end_timer;
  outC_TON_ValidatedFunctions blank_timer;
  outC_TON_ValidatedFunctions restart_timer;
  outC_TextWindowShift_privDisplayCAN_13_5 stage[TEXT_WINDOW_STAGES];
  outC_OffDelay hold;
} outC_TextWindow_privDisplayCAN_13_5;
void TextWindow_init_privDisplayCAN_13_5(outC_TextWindow_privDisplayCAN_13_5 *outC);
void TextWindow_reset_privDisplayCAN_13_5(outC_TextWindow_privDisplayCAN_13_5 *outC);
void TextWindow_privDisplayCAN_13_5(kcg_bool shift, kcg_tag_tDispTextMode mode, const kcg_tag_tEnumText text_a[DISP_TEXT_LEN],
                                    const kcg_tag_tEnumText text_b[DISP_TEXT_LEN], kcg_int width, kcg_int shift_delay,
                                    kcg_int show_time, outC_TextWindow_privDisplayCAN_13_5 *outC);

typedef struct {
  kcg_int page;
  kcg_int value;
  kcg_bool code_large;
  kcg_tag_tDispTextMode text_mode;
  kcg_tag_tEnumText unit;
  kcg_bool full_width;
  kcg_int selection;
  kcg_bool change_b;
  kcg_int watched_b;
  kcg_bool init;
  kcg_int previous_b;
  kcg_bool previous_ride_mode;
  kcg_int previous_a;
  kcg_bool previous_watched;
  outC_OffDelay ride_text;
  outC_OffDelay change_a_delay;
  outC_OffDelay change_b_delay;
  outC_RisingEdge_digital blank_edge;
  outC_FallingEdge_digital key_edge;
} outC_opGetDisplayTextRight_privDisplayCAN;
void opGetDisplayTextRight_init_privDisplayCAN(outC_opGetDisplayTextRight_privDisplayCAN *outC);
void opGetDisplayTextRight_reset_privDisplayCAN(outC_opGetDisplayTextRight_privDisplayCAN *outC);
void opGetDisplayTextRight_privDisplayCAN(kcg_int initial_page, kcg_bool page_key, kcg_bool backlight_key,
                                          kcg_int engine_speed, kcg_int hours, kcg_bool watched, kcg_bool value_request,
                                          kcg_bool blank_request, kcg_int value, kcg_int date_element,
                                          kcg_bool code_request, kcg_int code, kcg_int watched_a, kcg_int watched_b,
                                          kcg_bool ride_mode, kcg_bool ride_gate,
                                          outC_opGetDisplayTextRight_privDisplayCAN *outC);

typedef struct {
  kcg_tag_tMoncanASCIIM two;
  kcg_tag_tMoncanASCIIR main_text;
  kcg_tag_tMoncanASCIIR second_line;
  kcg_int page;
  kcg_bool country_at, country_us, mode2, mode1, mode3;
  kcg_real backlight;
  kcg_bool blank_phase;
  kcg_bool shift;
  outC_FallingEdge_digital backlight_edge;
  outC_TextWindow_privDisplayCAN_13_5 window;
  outC_opGetDisplayTextRight_privDisplayCAN selection;
} outC_opDisplayFunctions_privDisplayCAN;
void opDisplayFunctions_init_privDisplayCAN(outC_opDisplayFunctions_privDisplayCAN *outC);
void opDisplayFunctions_reset_privDisplayCAN(outC_opDisplayFunctions_privDisplayCAN *outC);
void opDisplayFunctions_privDisplayCAN(kcg_int initial_page, kcg_bool page_key, kcg_bool backlight_key,
                                       kcg_int engine_speed, kcg_int hours, kcg_int first_char, kcg_bool marker_x,
                                       kcg_bool marker_star, kcg_bool numeric_two, kcg_int two_value, kcg_bool watched,
                                       kcg_real backlight, kcg_bool value_request, kcg_bool blank_request,
                                       kcg_int value, kcg_int date_element, kcg_bool code_request, kcg_int code,
                                       kcg_int watched_a, kcg_int watched_b, kcg_real speed, kcg_bool ride_mode,
                                       kcg_bool ride_gate, outC_opDisplayFunctions_privDisplayCAN *outC);

/* ---- NAP display frames ---- */

#define NAP_LAMPS 32 /* m2 to m33 */
typedef struct {
  kcg_bool notification_sent;
  outC_J1939Send notification;
  outC_opSendRate_privDisplayCAN notification_rate;
  outC_J1939Send symbol;
  outC_opSendRate_privDisplayCAN symbol_rate;
  outC_Impuls test_pulse;
  outC_J1939Send notification2;
  outC_opSendRate_privDisplayCAN notification2_rate;
} outC_opNAP_privDisplayCAN;
void opNAP_init_privDisplayCAN(outC_opNAP_privDisplayCAN *outC);
void opNAP_reset_privDisplayCAN(outC_opNAP_privDisplayCAN *outC);
/* m[0] is m2, m[31] is m33. */
void opNAP_privDisplayCAN(kcg_bool enable, const kcg_bool m[NAP_LAMPS], kcg_int working_hours,
                          const kcg_tag_tMoncanASCIIR *line1, const kcg_tag_tMoncanASCIIR *line2, kcg_real tank,
                          kcg_real backlight, outC_opNAP_privDisplayCAN *outC);

/* ---- road symbol and segment display ---- */

#define ROAD_SYMBOLS 35 /* P1, T1-T18, P2, Kl3-Kl17 in frame order */
#define ROAD_INPUTS 34  /* s7 to s40 */

typedef struct {
  kcg_int page;
  kcg_int upper;
  kcg_int lower;
  kcg_bool page1, page1_copy;
  kcg_bool init;
  outC_FallingEdge_digital key_edge;
} outC_opMIMSegment_privDisplayCAN;
void opMIMSegment_init_privDisplayCAN(outC_opMIMSegment_privDisplayCAN *outC);
void opMIMSegment_reset_privDisplayCAN(outC_opMIMSegment_privDisplayCAN *outC);
void opMIMSegment_privDisplayCAN(kcg_int initial_page, kcg_bool page_key, kcg_int page2_value, kcg_int page3_value,
                                 kcg_int page4_value, outC_opMIMSegment_privDisplayCAN *outC);

/* in[0] is not used; out[i] = in[i + 1] or its forcing value. */
void opMimSymbolHandler_privDisplayCAN(const kcg_bool in[ROAD_SYMBOLS + 1], kcg_bool out[ROAD_SYMBOLS]);
/* digits[0..5]: upper positions 1 to 6; digits[6..8]: the lower value's last, middle, first digit. */
void opMimSegmentHandler_privDisplayCAN(kcg_int upper, kcg_int lower, kcg_bool upper_hex, kcg_bool lower_hex,
                                        kcg_int digits[9]);

typedef struct {
  kcg_int page;
  kcg_int upper;
  kcg_int lower;
  kcg_bool symbol_sent, symbol_failed;
  kcg_bool segment_sent, segment_failed;
  kcg_bool symbol_pulse;
  outC_J1939Send symbol;
  outC_opSendRate_privDisplayCAN symbol_rate;
  outC_J1939Send segment;
  outC_opSendRate_privDisplayCAN segment_rate;
  outC_opMIMSegment_privDisplayCAN pages;
  outC_Impuls test_pulse;
} outC_opMimRoad_privDisplayCAN;
void opMimRoad_init_privDisplayCAN(outC_opMimRoad_privDisplayCAN *outC);
void opMimRoad_reset_privDisplayCAN(outC_opMimRoad_privDisplayCAN *outC);
/* s[0] is s7, s[33] is s40. */
void opMimRoad_privDisplayCAN(kcg_bool enable, kcg_bool page_key, kcg_int initial_page, kcg_int engine_speed,
                              kcg_int page3_value, kcg_int hours, const kcg_bool s[ROAD_INPUTS], kcg_bool blink_select1,
                              kcg_bool blink_select2, kcg_bool blink_select3, kcg_bool blink,
                              outC_opMimRoad_privDisplayCAN *outC);

/* ---- the display operator ---- */

/* Inputs 1 to 105 of opDisplayCAN, field in<n> being input n. */
typedef struct {
  const kcg_tag_tBoolState *in1;
  kcg_bool in2;
  kcg_int in3, in4, in5, in6;
  kcg_bool in7, in8, in9, in10, in11, in12, in13, in14, in15, in16, in17, in18, in19, in20, in21, in22, in23, in24,
      in25, in26, in27, in28, in29, in30, in31, in32, in33, in34, in35, in36, in37, in38, in39, in40, in41, in42, in43,
      in44, in45, in46, in47;
  kcg_real in48;
  kcg_bool in49, in50, in51, in52, in53, in54, in55, in56, in57, in58, in59, in60, in61, in62, in63, in64, in65, in66,
      in67;
  kcg_real in68, in69, in70, in71;
  kcg_bool in72, in73, in74, in75, in76, in77, in78, in79, in80, in81;
  kcg_int in82, in83;
  kcg_bool in84, in85, in86, in87, in88;
  kcg_real in89;
  kcg_bool in90, in91, in92, in93, in94, in95, in96, in97;
  kcg_int in98, in99;
  kcg_bool in100;
  kcg_int in101, in102, in103;
  kcg_bool in104, in105;
} inC_opDisplayCAN;

typedef struct {
  kcg_tag_tMoncanOutChann channels;
  kcg_int page;
  kcg_real backlight;
  kcg_bool blank_phase;
  kcg_bool shift;
  kcg_bool enable;
  /* this cycle's lamp sources and blink multiplexers */
  kcg_bool blink_a, blink_b;
  kcg_bool s3_source, s4_source, s5_source, s10_source, s12_source, kl7_source;
  /* this cycle's display kind */
  kcg_bool type5, text_functions, type2;
  outC_opMoncan_privDisplayCAN moncan;
  outC_opMimRoad_privDisplayCAN road;
  outC_opNAP_privDisplayCAN nap;
  outC_opBlinkConst_privDisplayCAN blink_a_ctx;
  outC_opBlinkConst_privDisplayCAN blink_b_ctx;
  outC_opDisplayFunctions_privDisplayCAN functions;
  outC_opEngSpdFilt_privDisplayCAN engine_speed;
} outC_opDisplayCAN;
void opDisplayCAN_init(outC_opDisplayCAN *outC);
void opDisplayCAN_reset(outC_opDisplayCAN *outC);
void opDisplayCAN(const inC_opDisplayCAN *inC, outC_opDisplayCAN *outC);

/* Node of the display module on its CAN line. */
#define DISPLAY_MODULE_NODE 112

CTL_EXTERN_C_END

#endif
