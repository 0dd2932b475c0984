// The NAP display: symbol bits, time, working hours and both text lines in three J1939 frames
// every 120 ms; service overrides of single fields (0 or below: none) and the self-test.
#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"

namespace {

// opSendRate adds one cycle to this period, so the frames go out less often than every 100 ms.
constexpr kcg_int kPeriodMs = 100;
constexpr kcg_int kPriority = 6;
constexpr kcg_int kSource = 0x21;

// Since 0 means no override, a field cannot be forced to 0: an hour of 0, for example, can only
// come from the clock.
kcg_int Override(kcg_int memory, kcg_int value) { return memory > 0 ? memory : value; }

// A percentage as 0 to 255 (truncated toward zero).
kcg_int Percent255(kcg_real percent) {
  // 100 % gives 255, and 50 % gives 127.5, cut to 127. Nothing is limited here, so the input has
  // to be between 0 and 100 for the result to stay in 0 to 255.
  return ctl_trunc_to_int(static_cast<double>(DivSave_mathFunction(percent * 255.0f, 100.0f)));
}

}  // namespace

extern "C" {

void opNAP_init_privDisplayCAN(outC_opNAP_privDisplayCAN *outC) {
  outC->notification_sent = kcg_false;
  opSendNAPNotification_init_PGNs(&outC->notification);
  opSendRate_init_privDisplayCAN(&outC->notification_rate);
  opSendNAPSymbol_init_PGNs(&outC->symbol);
  opSendRate_init_privDisplayCAN(&outC->symbol_rate);
  Impuls_init(&outC->test_pulse);
  opSendNAPNotification2_init_PGNs(&outC->notification2);
  opSendRate_init_privDisplayCAN(&outC->notification2_rate);
}

// The timers, the pulse and the senders hold what lasts between cycles; resetting them makes each
// frame wait a full period again.
void opNAP_reset_privDisplayCAN(outC_opNAP_privDisplayCAN *outC) {
  opSendNAPNotification_reset_PGNs(&outC->notification);
  opSendRate_reset_privDisplayCAN(&outC->notification_rate);
  opSendNAPSymbol_reset_PGNs(&outC->symbol);
  opSendRate_reset_privDisplayCAN(&outC->symbol_rate);
  Impuls_reset(&outC->test_pulse);
  opSendNAPNotification2_reset_PGNs(&outC->notification2);
  opSendRate_reset_privDisplayCAN(&outC->notification2_rate);
}

void opNAP_privDisplayCAN(kcg_bool enable, const kcg_bool m[NAP_LAMPS], kcg_int working_hours,
                          const kcg_tag_tMoncanASCIIR *line1, const kcg_tag_tMoncanASCIIR *line2, kcg_real tank,
                          kcg_real backlight, outC_opNAP_privDisplayCAN *outC) {
  kcg_int a[5], b[5];
  opMoncanAsciiR_privDisplayCAN(line1, &a[0], &a[1], &a[2], &a[3], &a[4]);
  opMoncanAsciiR_privDisplayCAN(line2, &b[0], &b[1], &b[2], &b[3], &b[4]);

  opSendRate_privDisplayCAN(kcg_true, kPeriodMs, &outC->notification2_rate);
  const kcg_int overrides[5] = {MDNAPDisplayChar1Line2, MDNAPDisplayChar2Line2, MDNAPDisplayChar3Line2,
                                MDNAPDisplayChar4Line2, MDNAPDisplayChar5Line2};
  for (int k = 0; k < 5; ++k) b[k] = Override(overrides[k], b[k]);
  opSendNAPNotification2_PGNs(outC->notification2_rate.send, CDCanLineEcu, kPriority, kSource, a[4], b[0], b[1], b[2],
                              b[3], b[4], Override(MDNAPDisplayTankLevel, Percent255(tank)),
                              Override(MDNAPBacklight, Percent255(backlight)), &outC->notification2);

  kcg_int year, month, day, hour, minute, second;
  // All six parts are fetched, but only hour and minute go into a frame.
  DateTimeDetailed_QTX_Lib(GetDateTime_QTX_Lib(), &year, &month, &day, &hour, &minute, &second);

  Impuls(enable, CDSelfTestDelay, &outC->test_pulse);
  // The symbols in frame order: m2 to m18, m22, m23, m21, m24 to m33.
  kcg_bool sym[30];
  // m[0] is m2, so m<n> sits at index n - 2. m19 and m20, at indexes 17 and 18, are not sent.
  for (int i = 0; i < 17; ++i) sym[i] = m[i];
  sym[17] = m[20];
  sym[18] = m[21];
  sym[19] = m[19];
  for (int i = 20; i < 30; ++i) sym[i] = m[i + 2];
  // The self-test acts before the rules below, so these still apply during the test.
  for (kcg_bool &s : sym) s = opMoncanTestDig_privDisplayCAN(outC->test_pulse.out, s);

  opSendRate_privDisplayCAN(kcg_true, kPeriodMs, &outC->symbol_rate);
  const kcg_bool force_s[20] = {MXNAP_S1,  MXNAP_S2,  MXNAP_S3,  MXNAP_S4,  MXNAP_S5,  MXNAP_S6,  MXNAP_S7,
                                MXNAP_S8,  MXNAP_S9,  MXNAP_S10, MXNAP_S11, MXNAP_S12, MXNAP_S13, MXNAP_S14,
                                MXNAP_S15, MXNAP_S16, MXNAP_S17, MXNAP_S18, MXNAP_S19, MXNAP_S20};
  const kcg_bool force_kl[10] = {MXNAP_KL1, MXNAP_KL2, MXNAP_KL3, MXNAP_KL4, MXNAP_KL5,
                                 MXNAP_KL6, MXNAP_KL7, MXNAP_KL8, MXNAP_KL9, MXNAP_KL10};
  kcg_bool s[20], kl[10];
  // Index 15 is left to its own rule. That rule looks at sym[14] and not at s[14], so forcing the
  // US symbol does not hide the AT one, while the self-test, which sets both, does.
  for (int k = 0; k < 15; ++k) s[k] = sym[k] || force_s[k];
  // The country-AT symbol shows only without the US one.
  s[15] = (sym[15] && !sym[14]) || force_s[15];
  s[16] = sym[16] || force_s[16];
  s[17] = sym[17] || force_s[17];
  s[18] = sym[18] || force_s[18];
  // The last symbol, m33, belongs to the first group although it comes at the end of sym; indexes
  // 19 to 28 in between are the kl lamps.
  s[19] = sym[29] || force_s[19];
  for (int k = 0; k < 10; ++k) kl[k] = sym[19 + k] || force_kl[k];
  opSendNAPSymbol_PGNs(outC->symbol_rate.send, CDCanLineEcu, kPriority, kSource, s[0], s[1], s[2], s[3], s[4], s[5],
                       s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14], s[15], s[16], s[17], s[18], s[19],
                       kl[0], kl[1], kl[2], kl[3], kl[4], kl[5], kl[6], kl[7], kl[8], kl[9], &outC->symbol);

  opSendRate_privDisplayCAN(kcg_true, kPeriodMs, &outC->notification_rate);
  opSendNAPNotification_PGNs(outC->notification_rate.send, CDCanLineEcu, kPriority, kSource, Override(MDNAPHours, hour),
                             Override(MDNAPMinutes, minute), Override(MDNAPWorkingHours, working_hours), a[0], a[1],
                             a[2], a[3], &outC->notification);
  // Only the frame with the time reports that it was sent; the other two have no output for it.
  outC->notification_sent = outC->notification.sent;
}

}  // extern "C"
