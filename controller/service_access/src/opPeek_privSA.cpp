// Read commands of the service access: settings of the parameter image, the boot identification,
// supply voltage and the input and output states the root passes in. No error path: values out
// of a byte's range are clamped.
#include <cstring>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "service_access/privSA.h"

namespace {

// Working view of one read: the request inputs and the answer being filled. opPeekAnswer_privSA
// finds the row of the requested DID, writes the three header bytes and the length, then runs the
// row's function, which fills the bytes from 3 on. opPeek_privSA hands the result to
// opSASend_privSA. Nothing here writes a setting, so a read has no effect beyond its answer.
struct Peek {
  const inC_opPeek_privSA *in;
  sa_answer_t *out;
  kcg_int &a(int i) { return out->bytes[i]; }
  void Blank(int first, int last) {
    for (int i = first; i <= last; ++i) a(i) = 0xFF;
  }
  // Low byte first, and only 16 bits are kept, so callers limit the value beforehand through Word.
  void U16(int at, kcg_int v) {
    a(at) = v & 0xFF;
    a(at + 1) = v >> 8 & 0xFF;
  }
  void Four(int at, kcg_int v) { opIntTo4Byte_privSA(v, &a(at), &a(at + 1), &a(at + 2), &a(at + 3)); }
};

// A 2-bit state field: 01 on, 00 off.
kcg_int State(bool on) { return on ? 1 : 0; }
// Packs four 2-bit fields, the first in bits 7-6. The arguments are not masked, so each must be 0
// to 3 or it would spill into its neighbour. On, off, on, absent gives 01 00 01 11 = 0x47.
kcg_int Fields(kcg_int f1, kcg_int f2, kcg_int f3, kcg_int f4) { return f1 << 6 | f2 << 4 | f3 << 2 | f4; }
constexpr kcg_int kAbsent = 3;

kcg_int Word(kcg_real v) { return opClampTrunc_privSA(v, 0, 65535); }
// An error bypasses the scaling and sends 0xFEFF, which U16 puts out as 0xFF, then 0xFE. Otherwise
// the value goes out in steps of 0.1, limited to 65535.
kcg_int Tenth(kcg_real v, bool error) { return error ? 0xFEFF : Word(DivSave_mathFunction(v, 0.1f)); }

void Serial(Peek &p) {
  p.Four(3, CDmachinSerialNr);
  p.a(7) = 0xFF;
}
void Version(Peek &p) {
  p.Four(3, p.in->boot_identification);
  p.a(7) = opClampTrunc_privSA(static_cast<kcg_real>(p.in->boot_index), 0, 255);
}
// A supply voltage of 24.0 goes out as 240; from 25.0 upwards the byte stays at 250.
void Voltage(Peek &p) {
  p.a(3) = opClampTrunc_privSA(p.in->supply_voltage * 10.0f, 0, 250);
  p.Blank(4, 7);
}
void Inputs1(Peek &p) {
  // Takes the DE number, which is one higher than the array index. DE4, DE14 and DE16 have no
  // place in this answer and go out as 11.
  auto de = [&](int n) { return State(p.in->digital_input[n - 1]); };
  p.a(3) = Fields(de(1), de(2), de(3), kAbsent);
  p.a(4) = Fields(de(5), de(6), de(7), de(8));
  p.a(5) = Fields(de(9), de(10), de(11), de(12));
  p.a(6) = Fields(de(13), kAbsent, de(15), kAbsent);
  p.a(7) = Fields(de(17), de(18), de(19), de(20));
}
void Inputs2(Peek &p) {
  p.a(3) = Fields(State(p.in->digital_input[20]), State(p.in->digital_input[21]), kAbsent, kAbsent);
  p.Blank(4, 7);
}
// Two scales in one answer: the first four values are divided by 80 (8000 gives 100), the fifth by
// 20 (2000 gives 100).
void Analog1(Peek &p) {
  for (int i = 0; i < 4; ++i) p.a(3 + i) = opClampTrunc_privSA(DivSave_mathFunction(p.in->analog[i], 80.0f), 0, 250);
  p.a(7) = opClampTrunc_privSA(p.in->analog[4] * 0.05f, 0, 250);
}
void Analog2(Peek &p) {
  for (int i = 0; i < 3; ++i) p.a(3 + i) = opClampTrunc_privSA(p.in->analog[5 + i] * 0.05f, 0, 250);
  // Not clamped to a byte: the low byte of the truncated value goes out (held inside the int
  // range first, so a wild input cannot overflow the conversion).
  p.a(6) = opClampTrunc_privSA(p.in->analog[10] / 200.0f, INT32_MIN, INT32_MAX) & 0xFF;
  p.a(7) = 0xFF;
}
void Outputs(Peek &p) {
  // Takes the state's number counted from 1. The mask keeps a state within its two bits, so an
  // unexpected number cannot disturb the neighbouring fields.
  auto s = [&](int n) { return p.in->output_state[n - 1] & 3; };
  p.a(3) = Fields(s(2), s(3), s(4), s(5));
  p.a(4) = Fields(s(6), s(7), s(8), s(10));
  p.a(5) = s(11) << 6 | 0x3F;
  p.Blank(6, 7);
}
void Proportional(Peek &p, int first, bool two) {
  // Index 0 has no error flag, so its entry in proportional_error is left out of account.
  p.U16(3, Tenth(p.in->proportional[first], first != 0 && p.in->proportional_error[first]));
  if (two) {
    p.U16(5, Tenth(p.in->proportional[first + 1], p.in->proportional_error[first + 1]));
    p.a(7) = 0xFF;
  } else {
    p.Blank(5, 7);
  }
}
void Proportional1(Peek &p) { Proportional(p, 0, true); }
void Proportional2(Peek &p) { Proportional(p, 2, true); }
void Proportional3(Peek &p) { Proportional(p, 4, true); }
// Index 6 is the last value of the array; asking for a second one here would read past its end.
void Proportional4(Peek &p) { Proportional(p, 6, false); }
void Configuration(Peek &p) {
  p.U16(3, Word(static_cast<kcg_real>(CDmachinSpecType)));
  p.a(5) = (CXCountryUS ? 1 << 6 : 0) | 0x3F;
  // The radius goes out in hundredths, the scale the write command takes: 1.25 gives 125.
  p.a(6) = opClampTrunc_privSA(CRSDCMachWheelRadius * 100.0f, 0, 250);
  p.a(7) = 0xFF;
}
// Each field has the position it has in the write command 50016. Byte 3 bits 7-6 always show
// CXDiffLockEnable here, also while force_fb_selected sends the written field to CXJSForceFbProto.
void Options(Peek &p) {
  p.a(3) = Fields(State(CXDiffLockEnable), State(CXThrottleLockEnable), State(CXJSEHJoyFixEnable),
                  State(CXWERideControlEnable));
  p.a(4) = Fields(State(CXFanReverse), State(CXHandInchEnable), State(CXJSHyMini), State(CXContrlCirc3Enable));
  p.a(5) = Fields(State(CXDrVLimit20KMH), State(CXRimpullRedEnable), State(CXContrlCirc4Enable),
                  State(CXEngAutoStopEnable));
  p.a(6) = State(CXCam1Enable) << 6 | 0x3F;
  p.a(7) = 0xFF;
}
// The stored time in seconds less 180, the field the write command takes back.
void EngineOffTime(Peek &p) {
  const kcg_int seconds = CDEngAutoStopTime / 1000;
  // A stored 300000 ms is 300 s and goes out as 120. Less than 180 s gives 0 rather than a
  // negative number that would wrap in the two bytes.
  p.U16(3, seconds < 180 ? 0 : seconds - 180 > 65535 ? 65535 : seconds - 180);
  p.Blank(5, 7);
}
void ReversingFan1(Peek &p) {
  p.a(3) = opClampTrunc_privSA(static_cast<kcg_real>(CDFCFanRevChngInterv / 1000), 0, 255);
  p.U16(4, Word(CRFCFanRevCurr));
  p.a(6) = opClampTrunc_privSA(CRWERideCtrlSpdForwOn, 0, 255);
  p.a(7) = opClampTrunc_privSA(CRWERideCtrlSpdForwOff, 0, 255);
}
void DriveAdjustment(Peek &p) {
  const kcg_bool *s = p.in->adjust_status;
  p.a(3) = Fields(State(s[0]), State(s[1]), State(s[2]), State(s[3]));
  // Limiting to half the int range first keeps the doubling from overflowing; only the low byte of
  // the doubled value goes out.
  p.a(4) = (2 * opClampTrunc_privSA(p.in->pedal_position, INT32_MIN / 2, INT32_MAX / 2)) & 0xFF;
  p.Blank(5, 7);
}
void PumpBlock1(Peek &p) {
  p.U16(3, Word(CRDrPmpBlockCrv930Crr));
  p.U16(5, Word(CRDrPmpBlockCrv1300Crr));
  // This value is split over two answers: its low byte ends 50025 and its high byte opens 50026.
  // 1500 (0x05DC) gives 0xDC here and 0x05 there, so a tool needs both reads.
  p.a(7) = Word(CRDrPmpBlockCrv1600Crr) & 0xFF;
}
void PumpBlock2(Peek &p) {
  p.a(3) = Word(CRDrPmpBlockCrv1600Crr) >> 8 & 0xFF;
  p.U16(4, Word(CRDrPmpBlockCrv1900Crr));
  p.U16(6, Word(CRDrPmpBlockCrv2200Crr));
}
void OperatingHours(Peek &p) {
  p.Four(3, p.in->operating_hours);
  p.a(7) = 0xFF;
}
// Two plain 16-bit fields, unlike the write command 50029, which packs the same settings into 12
// bits each; the answer bytes cannot be sent back unchanged.
void HydraulicMotor(Peek &p) {
  p.U16(3, Word(CRDrEPMot2Imin));
  p.U16(5, Word(CRDrEPMot2Imax));
  p.a(7) = 0xFF;
}
void ReversingFan2(Peek &p) {
  p.a(3) = opClampTrunc_privSA(CRWERideCtrlSpdBackwOn, 0, 255);
  p.a(4) = opClampTrunc_privSA(CRWERideCtrlSpdBackwOff, 0, 255);
  p.Blank(5, 7);
}

// One readable DID: the answer's length counts the three header bytes, and run fills the rest.
struct Command {
  kcg_int did;
  kcg_int length;
  void (*run)(Peek &);
};

constexpr Command kCommands[] = {
    {50000, 7, Serial},         {50001, 8, Version},         {50002, 4, Voltage},        {50003, 8, Inputs1},
    {50004, 4, Inputs2},        {50005, 8, Analog1},         {50006, 7, Analog2},        {50009, 8, Outputs},
    {50010, 7, Proportional1},  {50011, 7, Proportional2},   {50012, 7, Proportional3},  {50013, 5, Proportional4},
    {50014, 7, Configuration},  {50016, 8, Options},         {50018, 8, EngineOffTime},  {50019, 8, ReversingFan1},
    {50020, 6, DriveAdjustment}, {50025, 8, PumpBlock1},     {50026, 8, PumpBlock2},     {50028, 7, OperatingHours},
    {50029, 8, HydraulicMotor}, {50030, 8, ReversingFan2},
};

}  // namespace

extern "C" {

void opPeekAnswer_privSA(const inC_opPeek_privSA *inC, sa_answer_t *answer) {
  // An unknown DID leaves the loop without a match, so the answer stays all zero with length 0,
  // the empty answer.
  std::memset(answer, 0, sizeof *answer);
  for (const Command &c : kCommands) {
    if (c.did != inC->did) continue;
    Peek p{inC, answer};
    answer->bytes[0] = SA_ANSWER_READ;
    // The DID is repeated low byte first: 50002 (0xC352) goes out as 0x52, 0xC3.
    answer->bytes[1] = inC->did & 0xFF;
    answer->bytes[2] = inC->did >> 8 & 0xFF;
    answer->length = c.length;
    c.run(p);
    return;
  }
}

void opPeek_init_privSA(outC_opPeek_privSA *outC) {
  // Clearing comes first because the record contains the send operator, whose init must not be
  // wiped afterwards.
  std::memset(outC, 0, sizeof *outC);
  opSendSA_init_PGNs(&outC->send);
}

void opPeek_reset_privSA(outC_opPeek_privSA *outC) { opSendSA_reset_PGNs(&outC->send); }

// Sends on each call, also the empty answer of an unknown DID. The caller must therefore call it
// only for a new read request, or the same request would be answered again.
void opPeek_privSA(const inC_opPeek_privSA *inC, outC_opPeek_privSA *outC) {
  opPeekAnswer_privSA(inC, &outC->answer);
  opSASend_privSA(&outC->answer, &outC->send, &outC->sent, &outC->send_error);
}

}  // extern "C"
