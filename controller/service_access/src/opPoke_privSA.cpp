// Write commands of the service access: one sub-operator per DID. A field out of its range is
// refused (the setting keeps its value, the answer carries 0xFF there); a new value is written
// through the run-time with a 200 ms pulse of (new != current), so a refused field or a repeat of
// the stored value writes nothing.
#include <cstring>

#include "ctl/parameters.h"
#include "platform/qtx_values.h"
#include "service_access/privSA.h"

namespace {

constexpr kcg_int kPulseMs = 200;
// Field value 0 stands for 180 s. The read answer of 50018 subtracts the same number, so both must
// change together.
constexpr kcg_int kEngineOffOffsetS = 180;

// Cell numbers of the settings in the correction-value area.
enum : kcg_int {
// Expands the parameter list into one constant per setting, such as kCell_CDmachinSerialNr. The
// cell numbers thus come from the list itself and need no second copy here.
#define CTL_PARAMETER(kind, name, area, bank, cell) kCell_##name = cell,
#include "ctl/parameters.def"
#undef CTL_PARAMETER
};

// Working view of one write. opPoke_privSA clears the answer, looks up the DID, checks the sender
// and runs one sub-operator, which decodes its fields through d, checks them, writes through Int,
// Real or Bool and answers with Echo or Blank. A refused field passes the current value on as the
// new one, so the comparison finds no change and no write is started.
struct Poke {
  const inC_opPoke_privSA *in;
  outC_opPoke_privSA *out;
  // A byte the frame did not carry reads "not available", whatever the receiver holds there.
  kcg_int d(int i) const { return Carried(i) ? in->data[i] & 0xFF : 0xFF; }
  // The frame carried bytes 0 to last: a field ending beyond it is refused.
  bool Carried(int last) const { return last < in->frame_length; }
  kcg_int &a(int i) { return out->answer.bytes[i]; }
  // Repeats the bytes as d reads them, so a byte the frame did not carry is answered with 0xFF
  // even inside an accepted field.
  void Echo(int first, int last) {
    for (int i = first; i <= last; ++i) a(i) = d(i);
  }
  void Blank(int first, int last) {
    for (int i = first; i <= last; ++i) a(i) = 0xFF;
  }
  outC_Impuls *Pulse(int w) { return &out->pulse[w]; }
  // The pulse output is the write enable of the correction value. Each setting needs its own index
  // w, because the pulse keeps its memory between calls and a shared one would mix two settings.
  void Int(int w, kcg_int cell, kcg_int value, kcg_int current) {
    Impuls(value != current, kPulseMs, Pulse(w));
    CorrWrite_Int_QTX_Lib(cell, value, Pulse(w)->out);
  }
  void Real(int w, kcg_int cell, kcg_real value, kcg_real current) {
    Impuls(value != current, kPulseMs, Pulse(w));
    CorrWrite_Real_QTX_Lib(cell, value, Pulse(w)->out);
  }
  void Bool(int w, kcg_int cell, kcg_bool value, kcg_bool current) {
    Impuls(value != current, kPulseMs, Pulse(w));
    CorrWrite_Bool_QTX_Lib(cell, value, Pulse(w)->out);
  }
  // A real setting from one field: written when inside lo..hi, else refused with 0xFF.
  void RealField(int w, kcg_int cell, kcg_real current, kcg_int value, kcg_int lo, kcg_int hi, int first, int last) {
    // Both limits are included, and the frame must reach the field's last byte before the value
    // counts.
    const bool ok = Carried(last) && value >= lo && value <= hi;
    Real(w, cell, ok ? static_cast<kcg_real>(value) : current, current);
    if (ok) Echo(first, last); else Blank(first, last);
  }
};

bool InTable(const kcg_int *table, int n, kcg_int value) {
  for (int i = 0; i < n; ++i)
    if (table[i] == value) return true;
  return false;
}

void Serial(Poke &p) {
  const kcg_int v = op4ByteToInt_privSA(p.d(3), p.d(4), p.d(5), p.d(6));
  // Byte 6 does not enter the value, so a frame of six bytes is enough. 100000 (0x0186A0) arrives
  // as 0xA0, 0x86, 0x01.
  const bool ok = p.Carried(5) && v >= 1 && v <= 100000;
  p.Int(SA_W_SERIAL, kCell_CDmachinSerialNr, ok ? v : CDmachinSerialNr, CDmachinSerialNr);
  if (ok) p.Echo(3, 6); else p.Blank(3, 6);
  p.a(7) = 0xFF;
  // Stays set after this call until the next write command clears it.
  p.out->serial_error = !ok;
}

void Configuration(Poke &p) {
  const kcg_int type = op2ByteToInt_privSA(p.d(3), p.d(4));
  // Only the KG table is accepted for writing: 1105 passes, while 2101 is refused although
  // opMachClassCheck_privSA knows it as a valid stored type.
  const bool type_ok = p.Carried(4) && InTable(KTSMCMachClassKG, SA_MACH_CLASS_KG, type);
  p.Int(SA_W_SPEC_TYPE, kCell_CDmachinSpecType, type_ok ? type : CDmachinSpecType, CDmachinSpecType);
  if (type_ok) p.Echo(3, 4); else p.Blank(3, 4);
  // Any byte but 01 in bits 7-6 means AT: a byte the frame did not carry means nothing.
  const bool country_ok = p.Carried(5);
  // Decided once before either write, so that both country settings follow the same value: 0x40
  // gives US on and AT off. Without the byte, each setting keeps its own state.
  const bool us = country_ok ? (p.d(5) >> 6) == 1 : CXCountryUS != 0;
  p.Bool(SA_W_COUNTRY_US, kCell_CXCountryUS, us, CXCountryUS);
  p.Bool(SA_W_COUNTRY_AT, kCell_CXCountryAT, country_ok ? !us : CXCountryAT != 0, CXCountryAT);
  p.Echo(5, 5);
  const bool radius_ok = p.Carried(6) && p.d(6) <= 250;
  // Hundredths to the stored unit: 125 gives 1.25 and the limit of 250 gives 2.50. A missing byte
  // reads 255 and would fail the limit as well.
  const kcg_real radius = radius_ok ? static_cast<kcg_real>(p.d(6) / 100.0) : CRSDCMachWheelRadius;
  p.Real(SA_W_WHEEL_RADIUS, kCell_CRSDCMachWheelRadius, radius, CRSDCMachWheelRadius);
  if (radius_ok) p.Echo(6, 6); else p.Blank(6, 6);
  p.a(7) = 0xFF;
}

void Options(Poke &p) {
  // One 2-bit option: where it lies in the frame, and the setting it controls. The setting pointer
  // and the cell must name the same parameter, since the state is compared through one and written
  // through the other.
  struct Field {
    int byte, high_bit;
    ctl_param_BOOL *setting;
    kcg_int cell;
    int pulse;  // -1: written directly on the change
  };
  // Chooses pointer and cell together for byte 3 bits 7-6, so the comparison is made with the
  // setting that will be written.
  const bool force_fb = p.in->force_fb_selected;
  const Field fields[] = {
      {6, 7, &CXCam1Enable, kCell_CXCam1Enable, SA_W_CAM1},
      {5, 1, &CXEngAutoStopEnable, kCell_CXEngAutoStopEnable, SA_W_AUTO_STOP_ENABLE},
      {5, 7, &CXDrVLimit20KMH, kCell_CXDrVLimit20KMH, SA_W_VLIMIT20},
      {5, 5, &CXRimpullRedEnable, kCell_CXRimpullRedEnable, SA_W_RIMPULL},
      {5, 3, &CXContrlCirc4Enable, kCell_CXContrlCirc4Enable, SA_W_CIRC4},
      {4, 1, &CXContrlCirc3Enable, kCell_CXContrlCirc3Enable, SA_W_CIRC3},
      {4, 3, &CXJSHyMini, kCell_CXJSHyMini, SA_W_HYMINI},
      {4, 5, &CXHandInchEnable, kCell_CXHandInchEnable, SA_W_HAND_INCH},
      {4, 7, &CXFanReverse, kCell_CXFanReverse, SA_W_FAN_REVERSE},
      {3, 1, &CXWERideControlEnable, kCell_CXWERideControlEnable, -1},
      {3, 3, &CXJSEHJoyFixEnable, kCell_CXJSEHJoyFixEnable, -1},
      {3, 5, &CXThrottleLockEnable, kCell_CXThrottleLockEnable, -1},
      {3, 7, force_fb ? &CXJSForceFbProto : &CXDiffLockEnable,
       force_fb ? kCell_CXJSForceFbProto : kCell_CXDiffLockEnable, -1},
  };
  for (const Field &f : fields) {
    kcg_bool state = kcg_false, changed = kcg_false;
    // Brought to 0 or 1, because opPokeSetState_privSA compares it directly with the new state.
    const kcg_bool current = *f.setting != 0;
    // high_bit is the upper bit of the field, so 5 shifts by 4 and takes bits 5-4. No length check
    // is needed: a missing byte reads 0xFF, its fields are 11, and 11 keeps the current state.
    opPokeSetState_privSA(p.d(f.byte) >> (f.high_bit - 1) & 3, current, &state, &changed);
    if (f.pulse >= 0) {
      Impuls(changed, kPulseMs, p.Pulse(f.pulse));
      CorrWrite_Bool_QTX_Lib(f.cell, state, p.Pulse(f.pulse)->out);
    } else {
      // Without a pulse the write enable holds for this one call only.
      CorrWrite_Bool_QTX_Lib(f.cell, state, changed);
    }
  }
  // The answer repeats the request, not the resulting states: a field of 10 or 11 comes back as
  // sent although the setting was kept.
  p.Echo(3, 6);
  p.a(7) = 0xFF;
}

// The field carries the time in seconds less 180, the same way as the read answer, so a value
// read and written back is unchanged.
void EngineOffTime(Poke &p) {
  // A 12-bit field; the upper four bits of byte 4 are ignored. Bytes 0x78, 0x00 give 120, thus 300
  // s and a stored 300000 ms.
  const kcg_int field = p.d(3) + 256 * (p.d(4) & 0x0F);
  const kcg_int seconds = field + kEngineOffOffsetS;
  const kcg_int current = CDEngAutoStopTime / 1000;
  // The length check matters here: with only byte 3 = 10 carried, the missing byte 4 would read
  // 0xFF and give 10 + 256 * 15 = 3850, or 4030 s, which lies inside the range.
  const bool ok = p.Carried(4) && seconds >= 180 && seconds <= 4095;
  // Compared in seconds: a stored time with a millisecond rest is not rewritten.
  Impuls(ok && seconds != current, kPulseMs, p.Pulse(SA_W_AUTO_STOP_TIME));
  // The setting is kept in milliseconds, hence the factor; at most 4095000 is written.
  CorrWrite_Int_QTX_Lib(kCell_CDEngAutoStopTime, ok ? seconds * 1000 : CDEngAutoStopTime,
                        p.Pulse(SA_W_AUTO_STOP_TIME)->out);
  if (ok) p.Echo(3, 4); else p.Blank(3, 4);
  p.Blank(5, 7);
}

// The four fields are judged separately, so one frame can change some settings and have others
// refused, each shown by 0xFF in its own bytes.
void ReversingFan1(Poke &p) {
  const kcg_int s = p.d(3);
  const bool interval_ok = p.Carried(3) && s >= 5 && s <= 20;
  // Seconds in the frame, milliseconds in the setting: 10 is written as 10000.
  p.Int(SA_W_FAN_REV_INTERVAL, kCell_CDFCFanRevChngInterv, interval_ok ? s * 1000 : CDFCFanRevChngInterv,
        CDFCFanRevChngInterv);
  if (interval_ok) p.Echo(3, 3); else p.Blank(3, 3);
  p.RealField(SA_W_FAN_REV_CURRENT, kCell_CRFCFanRevCurr, CRFCFanRevCurr, op2ByteToInt_privSA(p.d(4), p.d(5)), 0,
              1200, 4, 5);
  p.RealField(SA_W_RIDE_FORW_ON, kCell_CRWERideCtrlSpdForwOn, CRWERideCtrlSpdForwOn, p.d(6), 5, 40, 6, 6);
  p.RealField(SA_W_RIDE_FORW_OFF, kCell_CRWERideCtrlSpdForwOff, CRWERideCtrlSpdForwOff, p.d(7), 4, 40, 7, 7);
}

void DriveAdjustment(Poke &p) {
  const kcg_int b3 = p.d(3), b4 = p.d(4);
  // Any bits but 01 clear CXDrPmpInchOff: a byte the frame did not carry clears nothing.
  p.Bool(SA_W_INCH_OFF, kCell_CXDrPmpInchOff, p.Carried(3) ? (b3 >> 2 & 3) == 1 : CXDrPmpInchOff != 0,
         CXDrPmpInchOff);
  const bool enable = p.in->adjust_enable;
  // Only 01 is a request; 00, 10 and 11 are none. Bits 3-2 between these fields belong to
  // CXDrPmpInchOff above.
  p.out->adjust_request[0] = enable && (b3 >> 6 & 3) == 1;
  p.out->adjust_request[1] = enable && (b3 >> 4 & 3) == 1;
  p.out->adjust_request[2] = enable && (b3 & 3) == 1;
  // A missing byte 4 reads 0xFF, so the field is 11 and requests nothing.
  p.out->adjust_request[3] = (b4 >> 6 & 3) == 1;
  p.Echo(3, 4);
  p.Blank(5, 7);
}

void PumpBlock1(Poke &p) {
  const bool curve_ok = p.Carried(3) && p.d(3) <= 6;
  // Handed to the root, not written as a setting. A refused curve gives 0 just like an accepted
  // curve 0; only the answer byte, 0xFF or 0, tells them apart.
  p.out->pump_block_curve = curve_ok ? p.d(3) : 0;
  if (curve_ok) p.Echo(3, 3); else p.Blank(3, 3);
  // Low byte first: 0xDC, 0x05 give 220 + 1280 = 1500.
  p.RealField(SA_W_BLOCK_930, kCell_CRDrPmpBlockCrv930Crr, CRDrPmpBlockCrv930Crr, op2ByteToInt_privSA(p.d(4), p.d(5)),
              0, 3000, 4, 5);
  p.RealField(SA_W_BLOCK_1300, kCell_CRDrPmpBlockCrv1300Crr, CRDrPmpBlockCrv1300Crr,
              op2ByteToInt_privSA(p.d(6), p.d(7)), 0, 3000, 6, 7);
}

// The 1600 value arrives whole in bytes 3-4 here, whereas the read answers split it between 50025
// and 50026, so the two layouts of 50026 differ.
void PumpBlock2(Poke &p) {
  p.RealField(SA_W_BLOCK_1600, kCell_CRDrPmpBlockCrv1600Crr, CRDrPmpBlockCrv1600Crr,
              op2ByteToInt_privSA(p.d(3), p.d(4)), 0, 3000, 3, 4);
  p.RealField(SA_W_BLOCK_1900, kCell_CRDrPmpBlockCrv1900Crr, CRDrPmpBlockCrv1900Crr,
              op2ByteToInt_privSA(p.d(5), p.d(6)), 0, 3000, 5, 6);
  p.a(7) = 0xFF;
}

void PumpBlock3(Poke &p) {
  p.RealField(SA_W_BLOCK_2200, kCell_CRDrPmpBlockCrv2200Crr, CRDrPmpBlockCrv2200Crr,
              op2ByteToInt_privSA(p.d(3), p.d(4)), 0, 3000, 3, 4);
  p.Blank(5, 7);
}

void OperatingHours(Poke &p) {
  const kcg_int hours = op4ByteToInt_privSA(p.d(3), p.d(4), p.d(5), p.d(6));
  // The upper limit also protects the conversion below: 500000 * 3600 = 1800000000 still fits a
  // 32-bit int.
  const bool ok = p.Carried(5) && hours >= 1 && hours <= 500000;
  // A refused value hands back the stored time, so the output carries no change instead of the 0
  // used for other commands.
  p.out->operating_time_s = ok ? hours * 3600 : p.in->stored_operating_time_s;
  if (ok) p.Echo(3, 6); else p.Blank(3, 6);
  p.a(7) = 0xFF;
}

void HydraulicMotor(Poke &p) {
  // Three 12-bit values in five bytes; byte 4 holds the top of the first and the bottom of the
  // second. 0xE8, 0x03, 0x7D give a = 232 + 768 = 1000 and b = 0 + 16 * 125 = 2000.
  const kcg_int a = p.d(3) + 256 * (p.d(4) & 0x0F);
  const kcg_int b = (p.d(4) >> 4) + 16 * p.d(5);
  const kcg_int c = p.d(6) + 256 * (p.d(7) & 0x0F);
  // The first two values share byte 4, so they are accepted or refused together; one alone could
  // not be marked in the answer.
  const bool ab_ok = p.Carried(5) && a <= 3000 && b <= 3000;
  p.Real(SA_W_MOT2_IMIN, kCell_CRDrEPMot2Imin, ab_ok ? static_cast<kcg_real>(a) : CRDrEPMot2Imin, CRDrEPMot2Imin);
  p.Real(SA_W_MOT2_IMAX, kCell_CRDrEPMot2Imax, ab_ok ? static_cast<kcg_real>(b) : CRDrEPMot2Imax, CRDrEPMot2Imax);
  if (ab_ok) p.Echo(3, 5); else p.Blank(3, 5);
  const bool c_ok = p.Carried(7) && c <= 3000;
  // This value is only passed to the root; no setting is written, and a refused one reads 0.
  p.out->hydraulic_motor_value = c_ok ? static_cast<kcg_real>(c) : 0.0f;
  if (c_ok) p.Echo(6, 7); else p.Blank(6, 7);
}

void ReversingFan2(Poke &p) {
  p.RealField(SA_W_RIDE_BACKW_ON, kCell_CRWERideCtrlSpdBackwOn, CRWERideCtrlSpdBackwOn, p.d(3), 5, 40, 3, 3);
  p.RealField(SA_W_RIDE_BACKW_OFF, kCell_CRWERideCtrlSpdBackwOff, CRWERideCtrlSpdBackwOff, p.d(4), 4, 40, 4, 4);
  p.Blank(5, 7);
}

void FanAdjustment(Poke &p) {
  const kcg_int command = p.d(3) & 3;
  // Bits 3-2 of byte 3 are not used. 0x41, 0x1F give command 1 and value 4 + 16 * 31 = 500.
  const kcg_int value = (p.d(3) >> 4) + 16 * p.d(4);
  // Range and machine state are checked as one, so a blocked or unpermitted adjustment changes
  // neither the current nor the fan command.
  const bool ok = p.Carried(4) && value <= 1100 && !p.in->fan_adjust_blocked && p.in->fan_adjust_permitted;
  p.Real(SA_W_FAN_CURR_MIN, kCell_CRFCFanCurrMin, ok ? static_cast<kcg_real>(value) : CRFCFanCurrMin, CRFCFanCurrMin);
  if (ok) {
    // Commands 0 and 3 set both entries to 0. On a refusal they keep the -1 set by opPoke_privSA,
    // so "no command" stays distinct from "off".
    p.out->fan_command[0] = command == 1 ? 1 : 0;
    p.out->fan_command[1] = command == 2 ? 1 : 0;
    p.Echo(3, 4);
    p.Blank(5, 7);
  } else {
    p.Blank(3, 7);
  }
}

struct Command {
  kcg_int did;
  kcg_int length;
  void (*run)(Poke &);
};

// The writable DIDs differ from the readable ones: the drive adjustment is written with 50021 but
// read with 50020, and 50027 and 50031 exist only here. Lengths include the three header bytes.
constexpr Command kCommands[] = {
    {50000, 7, Serial},         {50014, 7, Configuration},  {50016, 6, Options},      {50018, 8, EngineOffTime},
    {50019, 8, ReversingFan1},  {50021, 5, DriveAdjustment}, {50025, 8, PumpBlock1},  {50026, 7, PumpBlock2},
    {50027, 5, PumpBlock3},     {50028, 7, OperatingHours}, {50029, 8, HydraulicMotor}, {50030, 8, ReversingFan2},
    {50031, 8, FanAdjustment},
};

}  // namespace

extern "C" {

// Order does not matter, as InTable searches from start to end. The size macros must match the
// entries: a larger size would fill up with zeros and make type 0 valid.
const kcg_int KTSMCMachClassKG[SA_MACH_CLASS_KG] = {1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109,
                                                    1110, 1111, 1112, 1113, 1114, 1115, 1116, 1117};
const kcg_int KTSMCMachClassGG[SA_MACH_CLASS_GG] = {2101, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2109,
                                                    2110, 2111, 2112, 2113, 2114, 2115, 2116, 2117, 2118,
                                                    2119, 2120, 2121, 2122, 2123, 2124, 2125};
const kcg_int KTSMCMachClassMG[SA_MACH_CLASS_MG] = {3101, 3102, 3103, 3104, 3105, 3106, 3107, 3108, 3109,
                                                    3110, 3111, 3112, 3113, 3114, 3115, 3116, 3117};

// The change flag is set only for 00 or 01 that differs from the current state: 01 while off gives
// on and changed, 01 while on gives no change. The current state must be 0 or 1.
void opPokeSetState_privSA(kcg_int field, kcg_bool current, kcg_bool *state, kcg_bool *changed) {
  const kcg_int f = field & 3;
  *state = f == 1 ? kcg_true : f == 0 ? kcg_false : current;
  *changed = f <= 1 && *state != current;
}

void opMachClassCheck_init_privSA(outC_opMachClassCheck_privSA *outC) {
  outC->unknown = kcg_false;
  msg_put_IntInt_init_QTX_Lib(&outC->message);
}
void opMachClassCheck_reset_privSA(outC_opMachClassCheck_privSA *outC) {
  msg_put_IntInt_reset_QTX_Lib(&outC->message);
}
void opMachClassCheck_privSA(kcg_int stored_type, outC_opMachClassCheck_privSA *outC) {
  // A type found in one table is enough. The message operator below is called in either case, so
  // it also sees when the condition has gone.
  outC->unknown = !InTable(KTSMCMachClassKG, SA_MACH_CLASS_KG, stored_type) &&
                  !InTable(KTSMCMachClassGG, SA_MACH_CLASS_GG, stored_type) &&
                  !InTable(KTSMCMachClassMG, SA_MACH_CLASS_MG, stored_type);
  msg_put_IntInt_QTX_Lib(outC->unknown, SA_MSG_UNKNOWN_MACHINE_TYPE, group_applicat_QTX_Lib,
                         subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, stored_type, 0, &outC->message);
}

void opPoke_init_privSA(outC_opPoke_privSA *outC) {
  std::memset(outC, 0, sizeof *outC);
  // After clearing, 0 would read as a fan command, so -1 is set before the first write arrives.
  outC->fan_command[0] = outC->fan_command[1] = -1;
  for (outC_Impuls &p : outC->pulse) Impuls_init(&p);
  opSendSA_init_PGNs(&outC->send);
}

// Resets only the pulses and the send operator; the answer and the outputs to the root keep their
// last values.
void opPoke_reset_privSA(outC_opPoke_privSA *outC) {
  for (outC_Impuls &p : outC->pulse) Impuls_reset(&p);
  opSendSA_reset_PGNs(&outC->send);
}

// Runs one write from decoding to answer. The answer is sent in the same call, so it tells what
// was accepted, not that the value has been stored. The caller must call it once per new request.
void opPoke_privSA(const inC_opPoke_privSA *inC, outC_opPoke_privSA *outC) {
  Poke p{inC, outC};
  sa_answer_t &answer = outC->answer;
  std::memset(&answer, 0, sizeof answer);
  outC->operating_time_s = 0;
  outC->adjust_request[0] = outC->adjust_request[1] = kcg_false;
  // Only an accepted fan adjustment replaces these, so a command from an earlier write is not
  // repeated by a later one.
  outC->fan_command[0] = outC->fan_command[1] = -1;
  outC->serial_error = kcg_false;
  outC->refused_sender = kcg_false;

  const Command *command = nullptr;
  for (const Command &c : kCommands)
    if (c.did == inC->did) command = &c;
  // An unknown DID skips all of this, leaving the empty answer of length 0, which is still sent
  // below.
  if (command != nullptr) {
    answer.bytes[0] = SA_ANSWER_WRITE;
    answer.bytes[1] = inC->did & 0xFF;
    answer.bytes[2] = inC->did >> 8 & 0xFF;
    answer.length = command->length;
    // Checked after the header is filled, so a refused sender gets an answer with the usual DID
    // and length, but 0xFF in its data bytes.
    if (opSA_WriteAllowed_privSA(inC->source_address)) {
      command->run(p);
    } else {
      // Not a service tool of the allow-list: nothing is written or requested.
      outC->refused_sender = kcg_true;
      // The same result as a refused hours value: the root gets the stored time back and not 0.
      if (command->did == 50028) outC->operating_time_s = inC->stored_operating_time_s;
      p.Blank(3, 7);
    }
  }
  opSASend_privSA(&answer, &outC->send, &outC->sent, &outC->send_error);
}

}  // extern "C"
