// Read commands: the answers of every DID from the parameter image and the values the root
// passes, clamping at both ends, and a value read and written back unchanged.
#include "sa_roots.h"

namespace sa_test {
namespace {

struct ReadCase {
  const char* name;
  uint16_t did;
  // Sets the parameters or root inputs the answer is built from; the DID is filled in by the loop.
  std::function<void(inC_opPeek_privSA&)> given;
  const char* answer;
};

// The inputs start from zero in each case, but the parameters are globals and keep what earlier
// cases set, so the order of the rows matters. "pump block 2" sets no 1600 value: its first data
// byte, 06, is the high byte of the 1600 (0x0640) set one row before, whose low byte, 40, ends the
// answer of "pump block 1".
TEST(ServiceAccessRead, EveryReadCommand) {
  // Values are scaled, cut and clamped. 24.37 V goes out in tenths as 243 (F3), and 30 V stops at
  // 250 (FA). The proportional value 12.34 gives 123 (7B 00), and one with an error gives FF FE.
  // The engine-off time counts seconds above 180: 480.9 s gives 300 (2C 01), and 120 s ends at 0.
  const ReadCase cases[] = {
      {"serial 0x01234567", 50000, [](auto&) { CDmachinSerialNr = 0x01234567; }, "40 50 C3 67 45 23 01"},
      {"serial 0x12345678 clamped", 50000, [](auto&) { CDmachinSerialNr = 0x12345678; }, "40 50 C3 FF FF FF 0F"},
      {"serial negative", 50000, [](auto&) { CDmachinSerialNr = -5; }, "40 50 C3 00 00 00 00"},
      {"version", 50001, [](auto& in) { in.boot_identification = 0x00ABCDEF; in.boot_index = 300; },
       "40 51 C3 EF CD AB 00 FF"},
      {"supply 24.37 V", 50002, [](auto& in) { in.supply_voltage = 24.37f; }, "40 52 C3 F3"},
      {"supply 30 V", 50002, [](auto& in) { in.supply_voltage = 30.0f; }, "40 52 C3 FA"},
      {"supply negative", 50002, [](auto& in) { in.supply_voltage = -3.0f; }, "40 52 C3 00"},
      {"inputs DE01-DE20", 50003,
       [](auto& in) {
         // Read from the top bit pair down, the answer shows 01 for the odd inputs, which are on.
         // The even ones are off and show 00, except DE04, DE14 and DE16, which show 11.
         for (int i = 0; i < SA_DIGITAL_INPUTS; ++i) in.digital_input[i] = i % 2 == 0;  // DE01, DE03, ...
       },
       "40 53 C3 47 44 44 77 44"},
      {"inputs DE21, DE22", 50004, [](auto& in) { in.digital_input[20] = 1; in.digital_input[21] = 0; },
       "40 54 C3 4F"},
      {"analog 1", 50005,
       [](auto& in) {
         // The first four go out in steps of 80 and the fifth in steps of 20: 800 gives 10 (0A),
         // 80000 stops at 250 (FA), -80 and 79.9 give 0, and 100 gives 5.
         in.analog[0] = 800; in.analog[1] = 80000; in.analog[2] = -80; in.analog[3] = 79.9f; in.analog[4] = 100;
       },
       "40 55 C3 0A FA 00 00 05"},
      {"analog 2", 50006,
       [](auto& in) {
         in.analog[5] = 100; in.analog[6] = 10000; in.analog[7] = 1; in.analog[10] = 60000;
       },
       "40 56 C3 05 FA 00 2C"},
      {"outputs", 50009,
       [](auto& in) {
         for (int i = 0; i < SA_OUTPUT_STATES; ++i) in.output_state[i] = i % 3;
       },
       "40 59 C3 61 84 7F FF FF"},
      {"proportional 1, error on the second", 50010,
       [](auto& in) { in.proportional[0] = 12.34f; in.proportional[1] = 5; in.proportional_error[1] = 1; },
       "40 5A C3 7B 00 FF FE"},
      {"proportional 1, no error input on the first", 50010,
       [](auto& in) { in.proportional[0] = 7000; in.proportional_error[0] = 1; in.proportional[1] = 0.5f; },
       "40 5A C3 FF FF 05 00"},
      {"proportional 2", 50011, [](auto& in) { in.proportional[2] = -1; in.proportional_error[3] = 1; },
       "40 5B C3 00 00 FF FE"},
      {"proportional 4", 50013, [](auto& in) { in.proportional[6] = 1; }, "40 5D C3 0A 00"},
      {"configuration", 50014,
       [](auto&) { CDmachinSpecType = 70000; CXCountryUS = 1; CRSDCMachWheelRadius = 0.6f; },
       "40 5E C3 FF FF 7F 3C"},
      {"wheel radius 3 m", 50014, [](auto&) { CDmachinSpecType = -1; CXCountryUS = 0; CRSDCMachWheelRadius = 3; },
       "40 5E C3 00 00 3F FA"},
      {"options", 50016, [](auto&) { CXDiffLockEnable = 1; CXContrlCirc3Enable = 1; CXCam1Enable = 1; },
       "40 60 C3 40 01 00 7F FF"},
      {"engine-off 120 s", 50018, [](auto&) { CDEngAutoStopTime = 120000; }, "40 62 C3 00 00 FF FF FF"},
      {"engine-off 480.9 s", 50018, [](auto&) { CDEngAutoStopTime = 480900; }, "40 62 C3 2C 01 FF FF FF"},
      {"reversing fan 1", 50019,
       [](auto&) {
         // 300 s does not fit and reads FF; 4464 is 0x1170, low byte first; 12.7 is cut to 12 and
         // -1 ends at 0.
         CDFCFanRevChngInterv = 300000; CRFCFanRevCurr = 4464; CRWERideCtrlSpdForwOn = 12.7f;
         CRWERideCtrlSpdForwOff = -1;
       },
       "40 63 C3 FF 70 11 0C 00"},
      {"drive adjustment and pedal", 50020,
       [](auto& in) { in.adjust_status[1] = 1; in.adjust_status[3] = 1; in.pedal_position = 200.7f; },
       "40 64 C3 11 90 FF"},
      {"pump block 1", 50025,
       [](auto&) { CRDrPmpBlockCrv930Crr = 930; CRDrPmpBlockCrv1300Crr = 1300; CRDrPmpBlockCrv1600Crr = 1600; },
       "40 69 C3 A2 03 14 05 40"},
      {"pump block 2", 50026, [](auto&) { CRDrPmpBlockCrv1900Crr = 1900; CRDrPmpBlockCrv2200Crr = 2200; },
       "40 6A C3 06 6C 07 98 08"},
      {"operating hours", 50028, [](auto& in) { in.operating_hours = 10000; }, "40 6C C3 10 27 00 00"},
      {"hydraulic motor", 50029, [](auto&) { CRDrEPMot2Imin = 100; CRDrEPMot2Imax = 1e9f; }, "40 6D C3 64 00 FF FF FF"},
      {"not served: 50007", 50007, [](auto&) {}, "-"},
      {"not served: 50017", 50017, [](auto&) {}, "-"},
      {"unknown", 65535, [](auto&) {}, "-"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    inC_opPeek_privSA in{};
    c.given(in);
    in.did = c.did;
    sa_answer_t answer;
    opPeekAnswer_privSA(&in, &answer);
    EXPECT_EQ(AnswerHex(answer), c.answer);
  }
}

TEST_F(ServiceAccess, EngineOffTimeReadAndWrittenBackIsUnchanged) {
  // 180 s is the zero of the transmitted time and 4095 s the longest that a write accepts.
  for (int seconds : {180, 181, 300, 1000, 4095}) {
    SCOPED_TRACE(seconds);
    p.SetParameter("CDEngAutoStopTime", seconds * 1000);
    p.Run(1);
    const std::string read = Read(50018);
    // Refers into tool.answers, which may reallocate when the next answer arrives. Its bytes are
    // copied into the argument before Write runs, and it must not be used after that.
    const auto& f = tool.answers.back();
    ASSERT_EQ(f.message.length, 8) << read;
    // Characters 9 to 13 are data bytes 3 and 4; byte 0 is left out because it differs between a
    // read answer (40) and a write answer (C0).
    EXPECT_EQ(Write(50018, {f.message.data[3], f.message.data[4]}).substr(9, 5), read.substr(9, 5));
    EXPECT_EQ(Writes(), "-");  // the same time: nothing to write
    p.Run(1);
    EXPECT_EQ(CDEngAutoStopTime, seconds * 1000);
  }
}

TEST_F(ServiceAccess, ReadsThroughTheBusAnswerWithWhatTheRootPasses) {
  root.peek_in.supply_voltage = 24.37f;
  EXPECT_EQ(Read(50002), "40 52 C3 F3");
  p.SetParameter("CRSDCMachWheelRadius", 0.6f);
  p.Run(1);
  // Characters 18 and 19 are byte 6, the radius in hundredths: 0.6 gives 60 (3C).
  EXPECT_EQ(Read(50014).substr(18, 2), "3C");
  // A DID that is not served still gets a frame, with no bytes in it; no frame at all would read
  // "none".
  EXPECT_EQ(Read(50007), "-");
  EXPECT_EQ(tool.answers.back().message.length, 0);
}

}  // namespace
}  // namespace sa_test
