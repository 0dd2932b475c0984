// Write commands through the root player and the service tool on the test bus: every DID's row,
// refused fields, the allow-list of senders, repeats, kinds that are neither read nor write and
// two requests in one cycle.
#include "sa_roots.h"

namespace sa_test {
namespace {

// One request and what must follow from it: the answer in the same cycle, the cells written, and
// the parameters one cycle later.
struct WriteCase {
  const char* name;
  uint16_t did;
  std::vector<uint8_t> data;
  const char* answer;
  std::function<void()> check;  // after one more cycle (the image holds what was written)
  // Null leaves the writes unchecked, whereas "-" demands that there were none.
  const char* writes = nullptr;  // cells written in the request's cycle, where the case says
};

// The rows share one fixture and run in order, so a refused row is checked against the value an
// earlier row left: the serial stays 12345 through both refusals.
TEST_F(ServiceAccess, EveryWriteCommandAnswersAndWritesWhatItAccepts) {
  p.SetParameter("CDEngAutoStopTime", 300000);
  p.script().Set("adjen", 0, 1);
  // Data bytes come low byte first: 39 30 00 is 12345, and A1 86 01 is 100001, which is refused. A
  // refused field is answered with FF in its bytes. The engine-off time is sent as seconds above
  // 180: 2C 01 is 300, so 480 s, and 4C 0F is 3916, so 4096 s, one more than is accepted.
  const WriteCase cases[] = {
      {"serial", 50000, {0x39, 0x30, 0x00, 0x77}, "C0 50 C3 39 30 00 77",
       [] { EXPECT_EQ(CDmachinSerialNr, 12345); }, "1488"},
      {"serial 0 refused", 50000, {0, 0, 0}, "C0 50 C3 FF FF FF FF", [] { EXPECT_EQ(CDmachinSerialNr, 12345); },
       "-"},
      {"serial 100001 refused", 50000, {0xA1, 0x86, 0x01}, "C0 50 C3 FF FF FF FF",
       [] { EXPECT_EQ(CDmachinSerialNr, 12345); }},
      {"configuration", 50014, {0x4E, 0x04, 0x40, 60}, "C0 5E C3 4E 04 40 3C",
       [] {
         // 4E 04 is type 1102, the top bit pair 01 of 0x40 selects US, and 60 is the radius in
         // hundredths.
         EXPECT_EQ(CDmachinSpecType, 1102);
         EXPECT_TRUE(CXCountryUS);
         EXPECT_FALSE(CXCountryAT);
         EXPECT_FLOAT_EQ(CRSDCMachWheelRadius, 0.6f);
       }},
      {"configuration: foreign type, radius 251", 50014, {0x01, 0x00, 0x00, 251}, "C0 5E C3 FF FF 00 FF",
       [] {
         // Each field is judged alone: the foreign type and the radius 251 are refused and keep
         // their old values, while the country bits 00 are taken and switch US to AT.
         EXPECT_EQ(CDmachinSpecType, 1102);
         EXPECT_FALSE(CXCountryUS);
         EXPECT_TRUE(CXCountryAT);
         EXPECT_FLOAT_EQ(CRSDCMachWheelRadius, 0.6f);
       }},
      {"options on", 50016, {0x55, 0x55, 0x55, 0x40}, "C0 60 C3 55 55 55",
       [] {
         // 0x55 is four pairs of 01, so three such bytes switch twelve options on, and the top
         // pair of 0x40 switches on CXCam1Enable. The answer echoes only the first three data
         // bytes.
         EXPECT_TRUE(CXDiffLockEnable && CXThrottleLockEnable && CXJSEHJoyFixEnable && CXWERideControlEnable);
         EXPECT_TRUE(CXFanReverse && CXHandInchEnable && CXJSHyMini && CXContrlCirc3Enable);
         EXPECT_TRUE(CXDrVLimit20KMH && CXRimpullRedEnable && CXContrlCirc4Enable && CXEngAutoStopEnable);
         EXPECT_TRUE(CXCam1Enable);
         EXPECT_FALSE(CXJSForceFbProto);
       }},
      {"options all 11: nothing written, echoed", 50016, {0xFF, 0xFF, 0xFF, 0xFF}, "C0 60 C3 FF FF FF",
       [] { EXPECT_TRUE(CXCam1Enable && CXDiffLockEnable); }, "-"},
      {"options mixed", 50016, {0x8E, 0xFC, 0xF3, 0x00}, "C0 60 C3 8E FC F3",
       [] {
         // From the top pair down, 8E is 10 00 11 10: keep, off, keep, keep. Only the pairs with
         // 00 change an option here; 10 and 11 both leave it alone.
         EXPECT_TRUE(CXDiffLockEnable);        // 10: kept
         EXPECT_FALSE(CXThrottleLockEnable);   // 00
         EXPECT_TRUE(CXJSEHJoyFixEnable);      // 11: kept
         EXPECT_TRUE(CXWERideControlEnable);   // 10: kept
         EXPECT_FALSE(CXContrlCirc3Enable);    // 00
         EXPECT_TRUE(CXEngAutoStopEnable);     // 11: kept
         EXPECT_FALSE(CXContrlCirc4Enable);    // 00
         EXPECT_FALSE(CXCam1Enable);           // 00
       }},
      {"engine-off time 480 s", 50018, {0x2C, 0x01}, "C0 62 C3 2C 01 FF FF FF",
       [] { EXPECT_EQ(CDEngAutoStopTime, 480000); }},
      {"engine-off time 4096 s refused", 50018, {0x4C, 0x0F}, "C0 62 C3 FF FF FF FF FF",
       [] { EXPECT_EQ(CDEngAutoStopTime, 480000); }, "-"},
      {"reversing fan 1", 50019, {10, 0xE8, 0x03, 30, 20}, "C0 63 C3 0A E8 03 1E 14",
       [] {
         // The interval arrives in seconds and is stored in milliseconds; E8 03 is 1000.
         EXPECT_EQ(CDFCFanRevChngInterv, 10000);
         EXPECT_FLOAT_EQ(CRFCFanRevCurr, 1000.0f);
         EXPECT_FLOAT_EQ(CRWERideCtrlSpdForwOn, 30.0f);
         EXPECT_FLOAT_EQ(CRWERideCtrlSpdForwOff, 20.0f);
       }},
      {"reversing fan 1, each field alone", 50019, {4, 0xB1, 0x04, 41, 4}, "C0 63 C3 FF FF FF FF 04",
       [] {
         // Interval 4, current 1201 (B1 04) and switch-on speed 41 are refused and keep the values
         // of the row before; only the last field is written.
         EXPECT_EQ(CDFCFanRevChngInterv, 10000);
         EXPECT_FLOAT_EQ(CRFCFanRevCurr, 1000.0f);
         EXPECT_FLOAT_EQ(CRWERideCtrlSpdForwOn, 30.0f);
         EXPECT_FLOAT_EQ(CRWERideCtrlSpdForwOff, 4.0f);
       }},
      {"pedal and drive adjustment", 50021, {0x54, 0x40}, "C0 65 C3 54 40", [] { EXPECT_TRUE(CXDrPmpInchOff); }},
      {"pump block 1", 50025, {3, 0xD0, 0x07, 0xB9, 0x0B}, "C0 69 C3 03 D0 07 FF FF",
       [] {
         // D0 07 is 2000 and is taken; B9 0B is 3001 and is refused, so the second value stays at
         // 0.
         EXPECT_FLOAT_EQ(CRDrPmpBlockCrv930Crr, 2000.0f);
         EXPECT_FLOAT_EQ(CRDrPmpBlockCrv1300Crr, 0.0f);
       }},
      {"pump block 2", 50026, {0x64, 0x00, 0xB8, 0x0B}, "C0 6A C3 64 00 B8 0B",
       [] {
         // B8 0B is 3000, the highest value of this field that the rows show accepted; 3001 was
         // refused one row earlier.
         EXPECT_FLOAT_EQ(CRDrPmpBlockCrv1600Crr, 100.0f);
         EXPECT_FLOAT_EQ(CRDrPmpBlockCrv1900Crr, 3000.0f);
       }},
      {"pump block 3", 50027, {0xC8, 0x00}, "C0 6B C3 C8 00", [] { EXPECT_FLOAT_EQ(CRDrPmpBlockCrv2200Crr, 200.0f); }},
      {"operating hours", 50028, {0x10, 0x27, 0x00}, "C0 6C C3 10 27 00 00", [] {}},
      {"hydraulic motor", 50029, {0x64, 0x80, 0x3E, 0xF4, 0x01}, "C0 6D C3 64 80 3E F4 01",
       [] {
         // A and B share three bytes, 12 bits each: 64 80 3E splits into 0x064 = 100 and 0x3E8 =
         // 1000.
         EXPECT_FLOAT_EQ(CRDrEPMot2Imin, 100.0f);
         EXPECT_FLOAT_EQ(CRDrEPMot2Imax, 1000.0f);
       }},
      {"hydraulic motor B = 3001: neither A nor B", 50029, {0xC8, 0x90, 0xBB, 0xF4, 0x01}, "C0 6D C3 FF FF FF F4 01",
       [] {
         // C8 90 BB splits into A = 200 and B = 3001. A would fit, but the pair is taken or
         // refused as a whole, while C (F4 01) is still echoed.
         EXPECT_FLOAT_EQ(CRDrEPMot2Imin, 100.0f);
         EXPECT_FLOAT_EQ(CRDrEPMot2Imax, 1000.0f);
       },
       "-"},
      {"reversing fan 2", 50030, {40, 4}, "C0 6E C3 28 04 FF FF FF",
       [] {
         EXPECT_FLOAT_EQ(CRWERideCtrlSpdBackwOn, 40.0f);
         EXPECT_FLOAT_EQ(CRWERideCtrlSpdBackwOff, 4.0f);
       }},
      {"fan adjustment", 50031, {0x42, 0x3E}, "C0 6F C3 42 3E FF FF FF",
       [] { EXPECT_FLOAT_EQ(CRFCFanCurrMin, 996.0f); }},
      {"fan adjustment 1101 refused", 50031, {0xD1, 0x44}, "C0 6F C3 FF FF FF FF FF",
       [] { EXPECT_FLOAT_EQ(CRFCFanCurrMin, 996.0f); }, "-"},
      {"not served: 50022", 50022, {1, 2, 3}, "-", [] {}, "-"},
      {"not served: 50009", 50009, {1}, "-", [] {}},
      {"unknown 61000", 61000, {1}, "-", [] {}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Write(c.did, c.data), c.answer);
    if (c.writes != nullptr) {
      EXPECT_EQ(Writes(), c.writes);
    }
    p.Run(1);
    c.check();
  }
  // Refused and unknown requests reach the write commands as well, once each, and the quiet cycle
  // after a request does not run them again.
  EXPECT_EQ(root.pokes, static_cast<int>(std::size(cases)));
  EXPECT_EQ(root.peeks, 0);
}

TEST_F(ServiceAccess, OutputsOfTheWriteCommands) {
  // The stored operating time in seconds, which comes back as the output when a written time is
  // refused.
  p.script().Set("optime", 0, 7200).Set("adjen", 0, 1);
  Write(50028, {0x10, 0x27, 0x00});
  // 10 27 00 is 10000 h, which makes 36,000,000 s.
  EXPECT_EQ(Last("op_s"), "36000000");
  p.Run(1);
  EXPECT_EQ(Last("op_s"), "36000000");  // an output; the root reads it in the write cycle
  Write(50028, {0x21, 0xA1, 0x07});       // 500,001 h
  EXPECT_EQ(Last("op_s"), "7200");      // the stored time back: nothing changes
  // 0x55 carries four pairs of 01, one for each adjustment request.
  Write(50021, {0x55, 0x40});
  EXPECT_TRUE(root.poke.adjust_request[0] && root.poke.adjust_request[1] && root.poke.adjust_request[2]);
  EXPECT_TRUE(root.poke.adjust_request[3]);
  Write(50000, {1});  // another command: requests 1 and 2 drop, 3 and 4 are kept
  EXPECT_FALSE(root.poke.adjust_request[0] || root.poke.adjust_request[1]);
  EXPECT_TRUE(root.poke.adjust_request[2] && root.poke.adjust_request[3]);
  // A command other than 50028 sets the operating-time output to 0, not to the stored time.
  EXPECT_EQ(Last("op_s"), "0");
  // Curve number 7 is not accepted and gives 0; 5 is accepted and survives an unrelated command.
  Write(50025, {7, 0, 0, 0, 0});
  EXPECT_EQ(root.poke.pump_block_curve, 0);
  Write(50025, {5, 0, 0, 0, 0});
  Write(50000, {1});
  EXPECT_EQ(root.poke.pump_block_curve, 5);  // kept
  Write(50029, {0, 0, 0, 0xB9, 0x0B});       // C = 3001
  EXPECT_EQ(Last("hm"), "0");
  // 42 3E is 0x3E42: the low nibble 2 gives the fan command 0/1, and the upper twelve bits, 0x3E4,
  // are the current 996.
  Write(50031, {0x42, 0x3E});
  EXPECT_EQ(Last("fan"), "0/1");
  // Any of the other commands ends the fan command, even one that is not served: -1 in both places
  // means that none is active.
  Write(50022, {});
  EXPECT_EQ(Last("fan"), "-1/-1");
  // The block is tested first with the permission still given, then the missing permission with
  // the block lifted, so each condition is shown to refuse the adjustment by itself.
  p.script().Set("fanblock", p.cycle(), 1);
  EXPECT_EQ(Write(50031, {0x41, 0x00}), "C0 6F C3 FF FF FF FF FF");
  EXPECT_EQ(Last("fan"), "-1/-1");
  p.script().Set("fanblock", p.cycle(), 0).Set("fanperm", p.cycle(), 0);
  EXPECT_EQ(Write(50031, {0x41, 0x00}), "C0 6F C3 FF FF FF FF FF");
}

TEST_F(ServiceAccess, ARepeatIsAnsweredAndWritesNothing) {
  EXPECT_EQ(Write(50000, {0x39, 0x30, 0x00}), "C0 50 C3 39 30 00 00");
  EXPECT_EQ(Writes(), std::to_string(1488));
  // Lets the image take over the new serial number, which the repeated request is then compared
  // with.
  p.Run(1);
  EXPECT_EQ(Write(50000, {0x39, 0x30, 0x00}), "C0 50 C3 39 30 00 00");
  // The answer is that of an accepted write, yet no cell is written, because the value is already
  // there.
  EXPECT_EQ(Writes(), "-");
  EXPECT_EQ(CDmachinSerialNr, 12345);
}

TEST_F(ServiceAccess, OnlySendersOfTheAllowListWriteAndReadsStayOpen) {
  p.SetParameter("CDmachinSerialNr", 77);
  p.Run(1);
  // Includes the addresses just below and just above the default pair, 0xF8 and 0xFB, and the
  // module's own, 0x21.
  for (uint8_t source : {0x00, 0x21, 0x33, 0xF8, 0xFB, 0xFE}) {
    SCOPED_TRACE(static_cast<int>(source));
    EXPECT_EQ(Write(50000, {0x39, 0x30, 0x00}, source), "C0 50 C3 FF FF FF FF");
    EXPECT_EQ(Writes(), "-");
    EXPECT_TRUE(root.poke.refused_sender);
    // 4D is 77: the refused write left the serial alone, and the same sender may still read it.
    EXPECT_EQ(Read(50000, source), "40 50 C3 4D 00 00 00");
  }
  EXPECT_EQ(Write(50000, {0x39, 0x30, 0x00}, 0xFA), "C0 50 C3 39 30 00 00");
  // A provisioned list replaces the defaults.
  sa_write_senders_t list{{0x33}, 1};
  opSA_SetWriteSenders(&list);
  // The new list holds 0x33 alone, so 0xF9, a default sender, is now refused.
  EXPECT_EQ(Write(50000, {0x3A, 0x30, 0x00}, 0xF9), "C0 50 C3 FF FF FF FF");
  EXPECT_EQ(Write(50000, {0x3A, 0x30, 0x00}, 0x33), "C0 50 C3 3A 30 00 00");
  p.Run(1);
  EXPECT_EQ(CDmachinSerialNr, 12346);
}

TEST_F(ServiceAccess, KindsThatAreNeitherShortFramesAndTwoRequestsInOneCycle) {
  // Neither the read nor the write flag is set for these kinds, so no command runs and no frame is
  // sent, not even an empty one.
  EXPECT_EQ(Send(sa_testing::Request(0xF9, Kind::kNeither1, 50000, {1})), "none");
  EXPECT_EQ(Send(sa_testing::Request(0xF9, Kind::kNeither3, 50000, {1})), "none");
  EXPECT_EQ(Writes(), "-");
  // A read needs no more than its DID.
  root.peek_in.supply_voltage = 24.0f;
  EXPECT_EQ(Send(sa_testing::Request(0xF9, Kind::kRead, 50002, {}, 6, 3)), "40 52 C3 F0");
  // Two frames in one cycle: one answer, to the last.
  p.rt().Can().Push(1, sa_testing::Request(0xF9, Kind::kRead, 50000));
  // Both frames arrive before the cycle runs, and the reception holds only the later one, so the
  // request for 50000 is dropped unanswered.
  EXPECT_EQ(Send(sa_testing::Request(0xF9, Kind::kRead, 50030)), "40 6E C3 00 00 FF FF FF");
  // One for the short read and one for the pair of frames.
  EXPECT_EQ(root.peeks, 2);
  // Each request answered once: quiet cycles answer nothing.
  const size_t answers = tool.answers.size();
  // The frame count stands still in these cycles, so no request counts as new.
  p.Run(5);
  EXPECT_EQ(tool.answers.size(), answers);
}

// A short write frame is taken with what it carries: the bytes beyond it read 0xFF, and a field
// that ends beyond the frame is refused even where 0xFF would be a value it takes (the country
// bits, the engine-off time's high nibble, the inch-off bits).
TEST_F(ServiceAccess, ShortWriteFramesRefuseTheFieldsTheyDoNotCarry) {
  // Starting values that would show a change if a field missing from the frame were taken after
  // all; they are compared at the end of the test.
  p.SetParameter("CXCountryUS", 1);
  p.SetParameter("CXCountryAT", 0);
  p.SetParameter("CXDrPmpInchOff", 1);
  p.SetParameter("CDEngAutoStopTime", 300000);
  p.SetParameter("CDmachinSerialNr", 77);
  p.Run(1);
  struct Case {
    const char* name;
    uint16_t did;
    std::vector<uint8_t> data;
    int length;
    const char* answer;
    const char* writes;  // cells written in the request's cycle
  };
  // The length counts the three bytes of kind and DID too, so 5 carries two data bytes. Data
  // listed beyond the length is never sent. A frame of two bytes has its kind but not its whole
  // DID and gets the empty answer; one of no bytes has no kind either and gets no frame.
  const Case cases[] = {
      {"configuration: type only, country and radius not carried", 50014, {0x4D, 0x04, 0x00, 0x00}, 5,
       "C0 5E C3 4D 04 FF FF", "-"},
      {"engine-off time: high nibble not carried", 50018, {0x10, 0x00}, 4, "C0 62 C3 FF FF FF FF FF", "-"},
      {"pedal and drive adjustment: no byte 3", 50021, {0x00, 0x00}, 3, "C0 65 C3 FF FF", "-"},
      {"reversing fan 1: interval only", 50019, {10, 0, 0, 30, 20}, 4, "C0 63 C3 0A FF FF FF FF", "1330"},
      {"hydraulic motor: C not carried", 50029, {0x64, 0x80, 0x3E, 0xF4, 0x01}, 7, "C0 6D C3 64 80 3E FF FF",
       "86 85"},
      {"serial: the ignored byte 6 not carried", 50000, {0x39, 0x30, 0x00, 0x00}, 6, "C0 50 C3 39 30 00 FF", "1488"},
      {"serial: byte 5 not carried", 50000, {0x3A, 0x30, 0x00}, 5, "C0 50 C3 FF FF FF FF", "-"},
      {"DID not carried", 50000, {1, 0, 0}, 2, "-", "-"},
      {"nothing carried", 50000, {1, 0, 0}, 0, "none", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Send(sa_testing::Request(0xF9, Kind::kWrite, c.did, c.data, 6, c.length)), c.answer);
    EXPECT_EQ(Writes(), c.writes);
    p.Run(1);
  }
  EXPECT_TRUE(CXCountryUS);
  EXPECT_FALSE(CXCountryAT);
  EXPECT_TRUE(CXDrPmpInchOff);
  EXPECT_EQ(CDEngAutoStopTime, 300000);
  // The one field carried by the "interval only" frame was accepted: 10 s.
  EXPECT_EQ(CDFCFanRevChngInterv, 10000);
  // Comes from the six-byte frame; the later five-byte one, with 3A 30, was refused.
  EXPECT_EQ(CDmachinSerialNr, 12345);
  EXPECT_EQ(Last("hm"), "0");
}

TEST_F(ServiceAccess, UnknownMachineTypeRaisesItsMessage) {
  EXPECT_EQ(Last("205A"), "0");
  p.SetParameter("CDmachinSpecType", 4711);
  // The root runs the class check in each cycle, so a changed parameter is enough and no request
  // is needed.
  p.Run(1);
  EXPECT_EQ(Last("205A"), "1");
  p.SetParameter("CDmachinSpecType", KTSMCMachClassGG[3]);
  p.Run(1);
  // The message follows the current type and does not latch: a known type clears it.
  EXPECT_EQ(Last("205A"), "0");
}

}  // namespace
}  // namespace sa_test
