// The road display: symbol lamps and a seven-segment read-out of six upper and three lower digits
// in two J1939 frames at their own rates; pages with the page key, forcing by correction values,
// and a self-test that lights everything and shows the software version and machine type.
#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"
#include "operators/numeric.h"
#include "operators/vectors.h"

namespace {

constexpr kcg_int kPriority = 6;
constexpr kcg_int kSource = 0x21;
// Fill code for suppressed leading zeros; it lies outside the digit values 0 to 15.
constexpr kcg_int kDark = 65535;

// The segment read-out's digits of a value limited to [0, limit].
template <int N>
void SegmentDigits(kcg_int value, bool hex, kcg_int decimal_limit, kcg_int hex_limit, kcg_int *codes) {
  // The limit is the largest number the digits can hold in the chosen base, so a value that is too
  // large shows as all nines or all F instead of losing its upper digits: 1234567 in six decimal
  // digits shows 999999. Negative values become 0.
  const kcg_int limit = hex ? hex_limit : decimal_limit;
  const kcg_int v = value >= limit ? limit : (value < 0 ? 0 : value);
  kcg_int digits[N];
  // N must be 6 or 3, since the other branch writes exactly three digits.
  if (N == 6) {
    Int2BaseVect_pkVect_6(v, hex ? 16 : 10, digits);
    opSetDigits_privDisplayCAN_6(digits, kcg_true, kDark, kcg_false, codes);
  } else {
    Int2BaseVect_pkVect_3(v, hex ? 16 : 10, digits);
    opSetDigits_privDisplayCAN_3(digits, kcg_true, kDark, kcg_false, codes);
  }
}

}  // namespace

extern "C" {

void opMIMSegment_init_privDisplayCAN(outC_opMIMSegment_privDisplayCAN *outC) {
  outC->page = 0;
  outC->upper = outC->lower = 0;
  outC->page1 = outC->page1_copy = kcg_false;
  outC->init = kcg_true;
  FallingEdge_init_digital(&outC->key_edge);
}

// The page and the outputs stay as they are until the next call takes initial_page.
void opMIMSegment_reset_privDisplayCAN(outC_opMIMSegment_privDisplayCAN *outC) {
  outC->init = kcg_true;
  FallingEdge_reset_digital(&outC->key_edge);
}

void opMIMSegment_privDisplayCAN(kcg_int initial_page, kcg_bool page_key, kcg_int page2_value, kcg_int page3_value,
                                 kcg_int page4_value, outC_opMIMSegment_privDisplayCAN *outC) {
  // The start page is not limited here. Page 1 can be reached as a start page but not by paging on
  // from 4, because the key runs 2, 3, 4 and back to 2. A number without a case of its own shows
  // page3_value.
  kcg_int page = outC->init ? initial_page : outC->page;
  outC->init = kcg_false;
  FallingEdge_digital(page_key, &outC->key_edge);
  if (outC->key_edge.out) {
    page = ctl_wrap_add(page, 1);
    if (page > 4) page = 2;
  }
  outC->page = page;
  // Both flags make opMimRoad show the two values of page 1 in hex.
  outC->page1 = outC->page1_copy = page == 1;
  // Pages other than 1 have no lower value; the 0 leaves the three lower digits dark.
  outC->lower = 0;
  switch (page) {
    case 1:
      outC->upper = 0xE00000;
      // The segment handler limits this to 0xFFF, so the three lower digits show FFF.
      outC->lower = 0xFFFF;
      break;
    case 2: outC->upper = page2_value; break;
    case 4: outC->upper = page4_value; break;
    default: outC->upper = page3_value; break;
  }
}

void opMimSymbolHandler_privDisplayCAN(const kcg_bool in[ROAD_SYMBOLS + 1], kcg_bool out[ROAD_SYMBOLS]) {
  // The order must match that of the in array built by opMimRoad, shifted by one: force[0] belongs
  // to in[1] and force[34] to in[35].
  const kcg_bool force[ROAD_SYMBOLS] = {
      CXForceRoadSymbolP1,   CXForceRoadSymbolT1,   CXForceRoadSymbolT2,   CXForceRoadSymbolT3,
      CXForceRoadSymbolT4,   CXForceRoadSymbolT5,   CXForceRoadSymbolT6,   CXForceRoadSymbolT7,
      CXForceRoadSymbolT8,   CXForceRoadSymbolT9,   CXForceRoadSymbolT10,  CXForceRoadSymbolT11,
      CXForceRoadSymbolT12,  CXForceRoadSymbolT13,  CXForceRoadSymbolT14,  CXForceRoadSymbolT15,
      CXForceRoadSymbolT16,  CXForceRoadSymbolT17,  CXForceRoadSymbolT18,  CXForceRoadSymbolP2,
      CXForceRoadSymbolKl3,  CXForceRoadSymbolKl4,  CXForceRoadSymbolKl5,  CXForceRoadSymbolKl6,
      CXForceRoadSymbolKl7,  CXForceRoadSymbolKl8,  CXForceRoadSymbolKl9,  CXForceRoadSymbolKl10,
      CXForceRoadSymbolKl11, CXForceRoadSymbolKl12, CXForceRoadSymbolKl13, CXForceRoadSymbolKl14,
      CXForceRoadSymbolKl15, CXForceRoadSymbolKl16, CXForceRoadSymbolKl17};
  // in[0] is skipped. A force value can only light a symbol; it cannot switch off one that its
  // input lights.
  for (int i = 0; i < ROAD_SYMBOLS; ++i) out[i] = in[i + 1] || force[i];
}

// Fills the nine digits of the segment frame: 0 to 5 hold the upper value from its highest digit,
// 6 to 8 the lower value from its last digit.
void opMimSegmentHandler_privDisplayCAN(kcg_int upper, kcg_int lower, kcg_bool upper_hex, kcg_bool lower_hex,
                                        kcg_int digits[9]) {
  SegmentDigits<6>(upper, upper_hex, 999999, 0xFFFFFF, digits);
  // An upper value of 0 shows its last digit; a lower 0 stays dark.
  if (upper <= 0) digits[5] = 0;
  kcg_int low[3];
  SegmentDigits<3>(lower, lower_hex, 999, 0xFFF, low);
  // The lower digits go out in reverse. A lower value of 42 gives low = dark, 4, 2, so digits 6 to
  // 8 become 2, 4, dark.
  digits[6] = low[2];
  digits[7] = low[1];
  digits[8] = low[0];
}

void opMimRoad_init_privDisplayCAN(outC_opMimRoad_privDisplayCAN *outC) {
  outC->page = outC->upper = outC->lower = 0;
  outC->symbol_sent = outC->symbol_failed = outC->segment_sent = outC->segment_failed = kcg_false;
  outC->symbol_pulse = kcg_false;
  opSendRoadSymbol_init_PGNs(&outC->symbol);
  opSendRate_init_privDisplayCAN(&outC->symbol_rate);
  opSendRoadSegment_init_PGNs(&outC->segment);
  opSendRate_init_privDisplayCAN(&outC->segment_rate);
  opMIMSegment_init_privDisplayCAN(&outC->pages);
  Impuls_init(&outC->test_pulse);
}

// This operator has no init flag of its own: what it carries from cycle to cycle sits in the
// operators reset here, and its outputs are written anew in the next call.
void opMimRoad_reset_privDisplayCAN(outC_opMimRoad_privDisplayCAN *outC) {
  opSendRoadSymbol_reset_PGNs(&outC->symbol);
  opSendRate_reset_privDisplayCAN(&outC->symbol_rate);
  opSendRoadSegment_reset_PGNs(&outC->segment);
  opSendRate_reset_privDisplayCAN(&outC->segment_rate);
  opMIMSegment_reset_privDisplayCAN(&outC->pages);
  Impuls_reset(&outC->test_pulse);
}

void opMimRoad_privDisplayCAN(kcg_bool enable, kcg_bool page_key, kcg_int initial_page, kcg_int engine_speed,
                              kcg_int page3_value, kcg_int hours, const kcg_bool s[ROAD_INPUTS], kcg_bool blink_select1,
                              kcg_bool blink_select2, kcg_bool blink_select3, kcg_bool blink,
                              outC_opMimRoad_privDisplayCAN *outC) {
  // The pulse starts with enable and gives the self-test its length, CDSelfTestDelay.
  Impuls(enable, CDSelfTestDelay, &outC->test_pulse);
  const kcg_bool test = outC->test_pulse.out;
  // Runs during the self-test too, so a key press then still changes the page that shows
  // afterwards.
  opMIMSegment_privDisplayCAN(initial_page, page_key, engine_speed, page3_value, hours, &outC->pages);
  outC->page = outC->pages.page;
  outC->upper = test ? CDSoftwareVersion : outC->pages.upper;
  outC->lower = test ? CDMType : outC->pages.lower;

  // sv(n) is input s<n> or the self-test.
  auto sv = [&](int n) -> kcg_bool { return s[n - 7] || test; };
  // A set select hands the lamp over to blink entirely: neither its input nor the self-test then
  // has an effect on it.
  const kcg_bool kl14 = blink_select1 ? blink : sv(9);
  const kcg_bool kl15 = blink_select2 ? blink : sv(10);
  const kcg_bool kl17 = blink_select3 ? blink : sv(14);
  // The position decides which symbol an input lights. The first entry only fills index 0, which
  // the handler skips, and s34 feeds two neighbouring symbols.
  const kcg_bool in[ROAD_SYMBOLS + 1] = {
      kcg_true, sv(25), sv(22), sv(23), sv(24), sv(26), sv(27), sv(28), sv(29), sv(30), sv(31), sv(33), sv(34),
      sv(34),   sv(35), sv(36), sv(37), sv(38), sv(39), sv(40), sv(32), sv(19), sv(11), sv(8),  sv(12), sv(13),
      sv(7),    sv(20), sv(21), sv(15), sv(16), sv(17), kl14,   kl15,   sv(18), kl17};
  kcg_bool sym[ROAD_SYMBOLS];
  opMimSymbolHandler_privDisplayCAN(in, sym);

  // A forced value above 0 also replaces the self-test value, but only in the frame: outC->upper
  // and outC->lower still report what would show without forcing.
  const kcg_int upper = CDForceRoadOSeg > 0 ? CDForceRoadOSeg : outC->upper;
  const kcg_int lower = CDForceRoadUSeg > 0 ? CDForceRoadUSeg : outC->lower;
  kcg_int d[9];
  opMimSegmentHandler_privDisplayCAN(upper, lower, CXForceRoadOSegHexFormat || outC->pages.page1,
                                     CXForceRoadUSegHexFormat || outC->pages.page1_copy, d);

  // The digits are worked out in every cycle, so a send pulse takes those of its own cycle. The
  // send operator is called without a pulse as well, with send false.
  opSendRate_privDisplayCAN(CXEnableRoadSegment, CDSendRateRoadSegment, &outC->segment_rate);
  opSendRoadSegment_PGNs(outC->segment_rate.send, CDCanLineEcu, kPriority, kSource, kcg_true, d[0], d[1], d[2], d[3],
                         d[4], d[5], d[6], d[7], d[8], &outC->segment);
  outC->segment_sent = outC->segment.sent;
  outC->segment_failed = outC->segment.error;

  // Segment and symbol frames have separate timers and enables, so either can be switched off or
  // given another rate without touching the other.
  opSendRate_privDisplayCAN(CXEnableRoadSymbol, CDSendRateRoadSymbol, &outC->symbol_rate);
  outC->symbol_pulse = outC->symbol_rate.send;
  opSendRoadSymbol_PGNs(outC->symbol_pulse, CDCanLineEcu, kPriority, kSource, kcg_true, sym[0], sym[1], sym[2], sym[3],
                        sym[4], sym[5], sym[6], sym[7], sym[8], sym[9], sym[10], sym[11], sym[12], sym[13], sym[14],
                        sym[15], sym[16], sym[17], sym[18], sym[19], sym[20], sym[21], sym[22], sym[23], sym[24],
                        sym[25], sym[26], sym[27], sym[28], sym[29], sym[30], sym[31], sym[32], sym[33], sym[34],
                        &outC->symbol);
  outC->symbol_sent = outC->symbol.sent;
  outC->symbol_failed = outC->symbol.error;
}

}  // extern "C"
