// The cab display over CAN: the display type chooses the module's process image (types 0, 1, 4),
// the NAP frames (type 5) or the road display (type 2); sub-operators of the other kinds are not
// called and keep their state.
#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"

namespace {

// Runs one cycle of the cab display for the type in CDDisplayType, which is read anew on each
// call. The filtered engine speed and, for types 0, 1, 4 and 5, the text functions come first,
// because the later operators take their results. Blink signals and the shared lamp sources
// follow, then the NAP, road or module operator of the type. The channel mapping and the module
// state call close the cycle for every type, with neutral values where the module is not used.
constexpr kcg_real kMilesPerKm = 0.621371f;

}  // namespace

extern "C" {

// Sets up every sub-operator whatever the display type, so a later change of CDDisplayType finds
// initialised state.
void opDisplayCAN_init(outC_opDisplayCAN *outC) {
  for (kcg_bool &d : outC->channels.digital) d = kcg_false;
  for (kcg_real &a : outC->channels.analog) a = 0.0f;
  for (kcg_int &c : outC->channels.chars) c = 0;
  outC->page = 0;
  outC->backlight = 0.0f;
  outC->blank_phase = outC->shift = outC->enable = kcg_false;
  outC->blink_a = outC->blink_b = kcg_false;
  outC->s3_source = outC->s4_source = outC->s5_source = outC->s10_source = outC->s12_source = outC->kl7_source =
      kcg_false;
  outC->type5 = outC->text_functions = outC->type2 = kcg_false;
  opMoncan_init_privDisplayCAN(&outC->moncan);
  opMimRoad_init_privDisplayCAN(&outC->road);
  opNAP_init_privDisplayCAN(&outC->nap);
  opBlinkConst_init_privDisplayCAN(&outC->blink_a_ctx);
  opBlinkConst_init_privDisplayCAN(&outC->blink_b_ctx);
  opDisplayFunctions_init_privDisplayCAN(&outC->functions);
  opEngSpdFilt_init_privDisplayCAN(&outC->engine_speed);
}

// Passes the reset on to the sub-operators only. The outputs stored here keep their last values
// until the next call of opDisplayCAN.
void opDisplayCAN_reset(outC_opDisplayCAN *outC) {
  opMoncan_reset_privDisplayCAN(&outC->moncan);
  opMimRoad_reset_privDisplayCAN(&outC->road);
  opNAP_reset_privDisplayCAN(&outC->nap);
  opBlinkConst_reset_privDisplayCAN(&outC->blink_a_ctx);
  opBlinkConst_reset_privDisplayCAN(&outC->blink_b_ctx);
  opDisplayFunctions_reset_privDisplayCAN(&outC->functions);
  opEngSpdFilt_reset_privDisplayCAN(&outC->engine_speed);
}

void opDisplayCAN(const inC_opDisplayCAN *in, outC_opDisplayCAN *outC) {
  const kcg_int type = CDDisplayType;
  const bool type0 = type == 0;
  const bool layout_b = type == 1 || type == 4;
  const bool type4 = type == 4;
  outC->type5 = type == 5;
  outC->type2 = type == 2;
  // Type 2 and unknown types leave this false: their text fields are blank and the backlight is
  // in48 unchanged.
  outC->text_functions = type0 || layout_b || outC->type5;
  const bool module_channels = type0 || layout_b;

  opEngSpdFilt_privDisplayCAN(static_cast<kcg_real>(in->in4), &outC->engine_speed);
  // The filter output is cut towards zero, so 1499.9 becomes 1499.
  const kcg_int engine_speed = ctl_trunc_to_int(static_cast<double>(outC->engine_speed.out));

  kcg_tag_tMoncanASCIIM two;
  kcg_tag_tMoncanASCIIR main_text, second_line;
  kcg_real backlight = in->in48;
  kcg_int text_page = 0;
  bool country_at = false, country_us = false, mode1 = false, mode2 = false, mode3 = false;
  outC_opDisplayFunctions_privDisplayCAN &f = outC->functions;
  if (outC->text_functions) {
    // in71 goes in unconverted, because the text conversion applies the miles factor itself;
    // converting it here would apply the factor twice.
    opDisplayFunctions_privDisplayCAN(in->in3, in->in2, in->in84, engine_speed, in->in6, in->in83, in->in80, in->in79,
                                      in->in81, in->in82, in->in85, in->in48, in->in96, in->in97, in->in98, in->in99,
                                      in->in100, in->in101, in->in102, in->in103, in->in71, in->in104, in->in105, &f);
    two = f.two;
    main_text = f.main_text;
    second_line = f.second_line;
    backlight = f.backlight;
    text_page = f.page;
    outC->shift = f.shift;
    outC->blank_phase = f.blank_phase;
    country_at = f.country_at;
    country_us = f.country_us;
    mode1 = f.mode1;
    mode2 = f.mode2;
    mode3 = f.mode3;
  } else {
    // The locals have no initial value and f may hold results of an earlier type, so the fields
    // are blanked explicitly.
    BlankASCIIM_privDisplayCAN(&two);
    BlankASCIIR_privDisplayCAN(&main_text);
    BlankASCIIR_privDisplayCAN(&second_line);
    outC->shift = kcg_false;
    outC->blank_phase = kcg_false;
  }
  outC->backlight = backlight;
  // A signal with its error flag set counts as off, even if its value is true.
  outC->enable = in->in1->value && !in->in1->error;

  // Both generators run on every call and for every type, so the blink keeps its rhythm when a
  // lamp starts or stops using it. The second has half the half period and blinks twice as fast: a
  // parameter of 500 gives 500 and 250.
  opBlinkConst_privDisplayCAN(kcg_true, CDDispMimBlinkInt, &outC->blink_a_ctx);
  opBlinkConst_privDisplayCAN(kcg_true, CDDispMimBlinkInt / 2, &outC->blink_b_ctx);
  const kcg_bool blink_a = outC->blink_a_ctx.out;
  const kcg_bool blink_b = outC->blink_b_ctx.out;
  outC->blink_a = blink_a;
  outC->blink_b = blink_b;
  // The sources are worked out once and stored, so that the NAP and module lamp lists below use
  // the same state.
  outC->s3_source = in->in72 ? blink_a : in->in11;
  outC->s5_source = in->in73 ? blink_a : in->in12;
  outC->s4_source = !in->in73 && !in->in11 && !in->in12;
  outC->s10_source = in->in79 ? blink_a : in->in80;
  // A steady in92 overrides the blinking of in93.
  outC->s12_source = (blink_a && in->in93) || in->in92;
  // in75 comes before in74, and both before the plain in25: with in75 and in74 set, the fast blink
  // is used.
  outC->kl7_source = in->in75 ? blink_b : (in->in74 ? blink_a : in->in25);

  if (outC->type5) {
    // The position in the list selects the lamp, so entries must not be reordered. country_us
    // stands before country_at here, the reverse of the module list. A list that is too short
    // still compiles and leaves its last lamps off.
    const kcg_bool m[NAP_LAMPS] = {
        in->in27,          in->in22,   outC->s3_source, outC->s4_source,  outC->s5_source, in->in29, in->in30,
        in->in85,          in->in31,   outC->s10_source, in->in91,        outC->s12_source, in->in94, in->in95,
        country_us,        country_at, mode1,           mode2,            mode3,           in->in40, in->in35,
        in->in36,          in->in33,   in->in34,        in->in39,         in->in24,        in->in7,  outC->kl7_source,
        in->in21,          in->in8,    in->in16,        in->in17};
    opNAP_privDisplayCAN(outC->enable, m, in->in6, &second_line, &main_text, in->in70, backlight, &outC->nap);
  }

  if (outC->type2) {
    // The road display gets the raw in11, in12 and in25, and receives in72 to in74 and blink_a as
    // separate arguments instead of the prepared sources. The order is positional, with in9 after
    // in27.
    const kcg_bool s[ROAD_INPUTS] = {in->in7,  in->in8,  in->in11, in->in12, in->in16, in->in21, in->in24,
                                     in->in25, in->in26, in->in27, in->in9,  in->in29, in->in30, in->in33,
                                     in->in34, in->in49, in->in50, in->in51, in->in52, in->in53, in->in54,
                                     in->in55, in->in56, in->in57, in->in58, in->in59, in->in60, in->in61,
                                     in->in62, in->in63, in->in64, in->in65, in->in66, in->in67};
    opMimRoad_privDisplayCAN(outC->enable, in->in2, in->in3, engine_speed, in->in5, in->in6, s, in->in72, in->in73,
                             in->in74, blink_a, &outC->road);
    outC->page = outC->road.page;
  } else {
    outC->page = outC->text_functions ? text_page : 0;
  }

  // These zeros reach the mapping when the type has no module channels.
  kcg_bool lamps[MONCAN_LAMPS] = {};
  kcg_real reals[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  kcg_bool t0 = kcg_false, t1 = kcg_false;
  kcg_real analog5 = 0.0f;
  const kcg_tag_tMoncanASCIIM *two_out = &two;
  const kcg_tag_tMoncanASCIIR *five_out = &main_text;
  kcg_tag_tMoncanASCIIM blank_two;
  kcg_tag_tMoncanASCIIR blank_five;
  if (module_channels) {
    // 100 in in71 becomes 62.1371 when CXCountryUS is set.
    const kcg_real speed = CXCountryUS ? in->in71 * kMilesPerKm : in->in71;
    // As with the NAP list, the position selects the lamp. in9 is shown only in the on phase of
    // blink_a, while in90 replaces in38 by the blink.
    const kcg_bool x[MONCAN_LAMPS] = {
        in->in7,  in->in8,  static_cast<kcg_bool>(blink_a && in->in9), in->in10, outC->s3_source, outC->s5_source,
        in->in13, in->in14, in->in15, in->in16, in->in18, in->in19, in->in20, in->in21, in->in22, in->in23, in->in24,
        outC->kl7_source, in->in26, in->in27, in->in28, in->in29, in->in30, in->in31, in->in32, in->in33, in->in34,
        in->in37, in->in90 ? blink_a : in->in38, in->in39, in->in40, country_at, country_us, mode1, mode2, mode3,
        in->in41, in->in42, in->in43, in->in44, in->in45, in->in46, in->in47};
    opMoncan_privDisplayCAN(outC->enable, x, &two, &main_text, backlight, in->in68, in->in69, in->in70, speed,
                            in->in87 ? blink_a : in->in86, in->in88, in->in89, &outC->moncan);
    for (int i = 0; i < MONCAN_LAMPS; ++i) lamps[i] = outC->moncan.lamps[i];
    for (int i = 0; i < 5; ++i) reals[i] = outC->moncan.reals[i];
    t0 = outC->moncan.type4[0];
    t1 = outC->moncan.type4[1];
    analog5 = outC->moncan.analog5;
    two_out = &outC->moncan.two;
    five_out = &outC->moncan.five;
  } else {
    // Separate blank fields are needed because type 5 has filled two and main_text for its own
    // frames; that text must not go into the module mapping.
    BlankASCIIM_privDisplayCAN(&blank_two);
    BlankASCIIR_privDisplayCAN(&blank_five);
    two_out = &blank_two;
    five_out = &blank_five;
  }
  opMoncanMapping_privDisplayCAN(type0, layout_b, type4, lamps, two_out, five_out, reals, t0, t1, analog5,
                                 &outC->channels);

  // The call needs somewhere to write its two states; nothing here reads them.
  kcg_bool state_1 = kcg_false, state_2 = kcg_false;
  (void)CANModuleState_QTX_Lib(in->in77 ? 3 : 1, DISPLAY_MODULE_NODE, module_channels, kcg_false, kcg_true, &state_1,
                               &state_2);
}

}  // extern "C"
