// Display module values with the self-test: for the self-test time after the request every lamp
// is lit, the gauges sweep, the fields show " TEST" and the machine type, the backlight is full.
#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"

extern "C" {

// A machine variant lists its types here; the self-test shows "XX" for any other type.
const kcg_tag_tMachineTypeChars KTMachineTypes_privDisplayCAN[1] = {{0, DISP_CHAR_X, DISP_CHAR_X}};
// With 0 rows the search never reads the table, whose single row is there because an array cannot
// be empty. It has to match the number of types listed above.
const kcg_int KTMachineTypeCount_privDisplayCAN = 0;

void MachineTypeChars_privDisplayCAN(kcg_int machine_type, const kcg_tag_tMachineTypeChars *table,
                                     kcg_int rows, kcg_tag_tEnumText *first, kcg_tag_tEnumText *second) {
  *first = *second = DISP_CHAR_X;
  // The first matching row wins; without a match both characters stay X.
  for (kcg_int i = 0; i < rows; ++i) {
    if (table[i].machine_type == machine_type) {
      *first = table[i].first;
      *second = table[i].second;
      return;
    }
  }
}

void BlankASCIIR_privDisplayCAN(kcg_tag_tMoncanASCIIR *r) {
  r->value = 0;
  // A base of 0 does no harm here, as only the numeric mode divides by it.
  r->base = 0;
  for (kcg_tag_tEnumText &c : r->text) c = DISP_CHAR_A;
  r->mode = DISP_FIELD_BLANK;
}

void BlankASCIIM_privDisplayCAN(kcg_tag_tMoncanASCIIM *r) {
  r->value = 0;
  r->base = 0;
  for (kcg_tag_tEnumText &c : r->text) c = DISP_CHAR_A;
  r->mode = DISP_FIELD_BLANK;
}

kcg_bool opMoncanTestDig_privDisplayCAN(kcg_bool test, kcg_bool value) { return test || value; }

void opMoncan_init_privDisplayCAN(outC_opMoncan_privDisplayCAN *outC) {
  for (kcg_bool &l : outC->lamps) l = kcg_false;
  BlankASCIIM_privDisplayCAN(&outC->two);
  BlankASCIIR_privDisplayCAN(&outC->five);
  for (kcg_real &r : outC->reals) r = 0.0f;
  outC->type4[0] = outC->type4[1] = kcg_false;
  outC->analog5 = 0.0f;
  opMoncanTestAnalog_init_privDisplayCAN(&outC->sweep);
  RisingEdge_init_digital(&outC->test_edge);
  Impuls_init(&outC->test_pulse);
}

// Lamps, fields and gauge values are left alone, because the next call writes them all again.
void opMoncan_reset_privDisplayCAN(outC_opMoncan_privDisplayCAN *outC) {
  opMoncanTestAnalog_reset_privDisplayCAN(&outC->sweep);
  RisingEdge_reset_digital(&outC->test_edge);
  Impuls_reset(&outC->test_pulse);
}

void opMoncan_privDisplayCAN(kcg_bool test_request, const kcg_bool x[MONCAN_LAMPS], const kcg_tag_tMoncanASCIIM *two,
                             const kcg_tag_tMoncanASCIIR *five, kcg_real backlight, kcg_real g0, kcg_real g1,
                             kcg_real g2, kcg_real g3, kcg_bool t0, kcg_bool t1, kcg_real g4,
                             outC_opMoncan_privDisplayCAN *outC) {
  // Everything below hangs on this one pulse, so lamps, gauges and texts enter and leave the
  // self-test in the same cycle.
  Impuls(test_request, CDSelfTestDelay, &outC->test_pulse);
  const kcg_bool test = outC->test_pulse.out;
  for (int i = 0; i < MONCAN_LAMPS; ++i) outC->lamps[i] = opMoncanTestDig_privDisplayCAN(test, x[i]);
  outC->type4[0] = opMoncanTestDig_privDisplayCAN(test, t0);
  outC->type4[1] = opMoncanTestDig_privDisplayCAN(test, t1);

  // A new self-test sweeps from the start.
  RisingEdge_digital(test, &outC->test_edge);
  // Must come before the sweep call, so that the first cycle of the test already starts at the
  // lower limits. Without it a second test would go on from where the last one stopped.
  if (outC->test_edge.out) opMoncanTestAnalog_reset_privDisplayCAN(&outC->sweep);
  opMoncanTestAnalog_privDisplayCAN(test, g0, g1, g2, g3, g4, &outC->sweep);

  if (test) {
    // Character codes, not ASCII: 29 is T, 14 is E, 28 is S.
    static const kcg_tag_tEnumText kTest[5] = {DISP_CHAR_SPACE, 29, 14, 28, 29};  // " TEST"
    outC->five.value = 0;
    outC->five.base = 0;
    for (int i = 0; i < 5; ++i) outC->five.text[i] = kTest[i];
    outC->five.mode = DISP_FIELD_TEXT;
    outC->two.value = 0;
    outC->two.base = 0;
    // Both characters are written in either case, so no text from before the test is left over.
    MachineTypeChars_privDisplayCAN(CDmachinSpecType, KTMachineTypes_privDisplayCAN, KTMachineTypeCount_privDisplayCAN,
                                    &outC->two.text[0], &outC->two.text[1]);
    outC->two.mode = DISP_FIELD_TEXT;
    outC->reals[0] = 100.0f;
    // The one lamp kept dark in the self-test. The loop above has just lit it, so this must stay
    // behind the loop.
    outC->lamps[35] = kcg_false;
  } else {
    // Copied afresh in each cycle outside the test, which is how the normal texts return when it
    // ends.
    outC->five = *five;
    outC->two = *two;
    outC->reals[0] = backlight;
  }
  // The backlight at index 0 and four sweep outputs behind it make up the order that
  // opMoncanMapping expects in its array a. The fifth output travels separately as analog5, its
  // a5.
  for (int i = 0; i < 4; ++i) outC->reals[1 + i] = outC->sweep.out[i];
  outC->analog5 = outC->sweep.out[4];
}

}  // extern "C"
