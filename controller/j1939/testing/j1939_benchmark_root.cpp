// The J1939 part of the benchmark build's main root: the reader on the engine line with every
// receiver of the layer, then each transmit layout the machine's root does not send itself (it
// sends the clutch and engine-status frames) once per cycle with inputs that change from cycle to
// cycle.
#include <optional>

#include "all_receivers.h"
#include "ctl/parameters.h"
#include "ctl/task_frame.h"
#include "j1939/transmit.h"
#include "j1939_benchmark_root.h"

namespace {

// Empty until J1939RootReset builds it in place, as AllReceivers can be neither copied nor
// assigned.
std::optional<j1939_testing::AllReceivers> g_rx;
// SendEveryLayout takes 18 of these contexts, one for each call that passes o++, in call order. A
// call keeps its context from cycle to cycle only while no call before it is skipped, and more
// than 24 such calls would run past the array.
outC_J1939Send g_out[24];
kcg_int g_cycle = 0;

void SendEveryLayout(kcg_int line, kcg_int n) {
  kcg_bool sent = 0, error = 0;
  // Bits 0 and 1 of the cycle number: n = 1 gives b = 1, c = 0 and n = 2 gives b = 0, c = 1, so
  // these inputs repeat every four cycles.
  const kcg_bool b = static_cast<kcg_bool>(n & 1), c = static_cast<kcg_bool>((n >> 1) & 1);
  outC_J1939Send* o = g_out;
  opSendMessage(1, line, 6, 0xFF, 0x51, 0x21, n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7, &sent, &error);
  opSendMessageFct(1, line, 7, 0xC375, 0x21, n, 1, 2, 3, 4, 5, 6, 7, &sent, &error);
  // True for n = 0, 67, 134 and so on; in the other cycles the operator still runs, with its first
  // input at 0.
  opSendPGNReq_PGNs(n % 67 == 0, line, 6, 0x21, 0, 0xFEE9, &sent, &error);
  opSendEEC1_PGNs(1, line, 6, 0x21, 1, 2, 3, 4, n * 8, 0x21, 3, 5, &sent, &error);
  opSendEEC2_PGNs(1, line, 6, 0x21, n, n, &sent, &error);
  opSendEEC3_PGNs(1, line, 6, 0x21, 1, n, 3, 4, n, 1, 2, 3, 0, &sent, &error);
  opSendYECR1_PGNs(1, line, 3, 0x21, n, 2, n, 1, o++);
  opSendEngStartCntrl_PGNs(1, line, 6, 0x21, n, o++);
  opSendJCCVC_PGNs(1, line, 6, 0x21, n, o++);
  opSendECM1_PGNs(1, line, 6, 0x21, n, n, o++);
  opSendY_DPFIF_PGNs(1, line, 6, 0x21, b, &sent, &error);
  opSendY_RSS_PGNs(1, line, 6, 0x21, c, &sent, &error);
  opSendEBC1_PGNs(1, line, 3, 0x21, 1, 2, 3, 0, n, 0, 1, 2, 3, 3, 2, 1, 0, n, 1, 1, 1, 1, 0x21, 2, 1, 0, o++);
  opSendB_PGNs(1, line, 6, 0x21, n, n, n, 1, 2, 3, &sent, &error);
  opSendDSOF1_PGNs(1, line, 6, 0x21, n, n, n, 4, 5, o++);
  opSendDSOF2_PGNs(1, line, 6, 0x21, n, n, n, n, o++);
  opSendDSOF3_PGNs(1, line, 6, 0x21, 1, 2, 3, 0, 0, 1, 2, 3, 3, 1, 2, n, n, n, 2, o++);
  opSendDSOF4_PGNs(1, line, 6, 0x21, n, n, n, n, o++);
  opSendDSOF5_PGNs(1, line, 6, 0x21, n, 2, 3, 4, 5, 6, 7, 8, o++);
  opSendDSOF6_PGNs(1, line, 6, 0x21, n, n, 1, 2, n, o++);
  opSendDSOF7_PGNs(1, line, 6, 0x21, n, 2, 3, o++);
  opSendRoadSymbol_PGNs(1, line, 6, 0x21, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c,
                        b, c, b, c, b, c, b, c, b, c, b, static_cast<kcg_bool>(n), o++);
  // The last two decimal digits of n: 47 gives 7, then 4.
  opSendRoadSegment_PGNs(1, line, 6, 0x21, b, n % 10, (n / 10) % 10, 8, 1, 2, 3, 4, 5, 16, o++);
  opSendNAPSymbol_PGNs(1, line, 6, 0x21, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c, b, c,
                       b, c, b, c, b, c, o++);
  opSendNAPNotification_PGNs(1, line, 6, 0x21, n, 2, n, 4, 5, 6, 7, o++);
  opSendNAPNotification2_PGNs(1, line, 6, 0x21, n, 2, 3, 4, 5, 6, 7, 8, o++);
  opSendSA_PGNs(1, line, 6, 0x21, n, 2, 3, 4, 5, 6, 7, 8, 1 + n % 8, o++);
}

}  // namespace

namespace ctl_bench {

// The old receivers are destroyed before the new ones are built, so their destructor cannot
// disturb the new links.
void J1939RootReset() {
  g_rx.emplace();
  g_cycle = 0;
}

// Does nothing before the first reset. The receivers run ahead of the sends, and the first cycle
// after a reset sends with n = 0.
void J1939RootCycle() {
  if (!g_rx) return;
  g_rx->Cycle(CDCanLineEcu, 200);
  SendEveryLayout(CDCanLineEcu, g_cycle++);
}

}  // namespace ctl_bench
