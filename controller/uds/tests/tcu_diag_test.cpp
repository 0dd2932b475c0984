// The TCU's diagnostic record: reset, the ring it lends, the "tcu" namespace through the
// run-time, the software identification copy, and the oil-dilution reader.
#include <cstring>
#include <string>

#include "j1939/transmission.h"
#include "uds/tcu_diag.h"
#include "uds_fixture.h"

namespace uds_test {
namespace {

class TcuDiag : public UdsTest {
 protected:
  // The record is a member of the fixture and dies with the test, so the global pointer to it has
  // to go first, or the next test would start with a dangling one.
  void TearDown() override {
    pGlobDiag = nullptr;
    UdsTest::TearDown();
  }
  std::string Text(const std::string& name) {
    iec_vars_t var{};
    if (iec_vars_check(("tcu." + name).c_str(), &var) != 0) return "<none>";
    char text[80];
    iec_vars_to_string(&var, text, sizeof text);
    return text;
  }
  outC_opReadDiagVars_UDS_Lib record;
};

TEST_F(TcuDiag, ResetMakesTheRecordTheLibrarysAndLendsItsRing) {
  iec_vars_t var{};
  EXPECT_NE(iec_vars_check("tcu.SoftwareVersion", &var), 0) << "no namespace before the reset";
  opReadDiagVars_reset_UDS_Lib(&record);
  EXPECT_EQ(pGlobDiag, &record);
  // SetUp had already lent the fixture's own ring_, so this shows that the reset replaces a ring
  // lent earlier.
  EXPECT_EQ(praroda_diag_ring_buf, &record.ring);
  EXPECT_EQ(raroda_diag_buf_len(&record.ring), 0);
  EXPECT_EQ(Text("SoftwareVersion"), "not set");
  EXPECT_EQ(Text("SparePartInfo"), "");
  EXPECT_EQ(record.p_bl_version, record.bl_version);
  EXPECT_EQ(record.engine_speed, 0);
}

TEST_F(TcuDiag, EveryNameFindsItsField) {
  opReadDiagVars_reset_UDS_Lib(&record);
  struct Case {
    std::string name;
    // For the p_ fields (type 13) the expected address is that of the pointer inside the record,
    // not of the text it points to.
    iec_size_t type;
    const void* field;
  };
  std::vector<Case> cases = {
      {"TCUOpHrs", 8, &record.tcu_op_hours},         {"TransmOpHrs", 8, &record.transm_op_hours},
      {"SysSupIdent", 13, &record.p_sys_sup_ident},  {"ECUSerNr", 13, &record.p_ecu_serial},
      {"SysSupECUSVN", 13, &record.p_sys_sup_ecu_sw_version},
      {"EngineSpeed", 4, &record.engine_speed},      {"N1Speed", 4, &record.n1_speed},
      {"N3Speed", 4, &record.n3_speed},              {"TCUZFOpmode", 2, &record.tcu_opmode},
      {"HardwarePartnr", 13, &record.p_hw_partnr},   {"HardwarePartnrZFD", 13, &record.p_zf_hw_partnr},
      {"SoftwarePartnr", 13, &record.p_sw_partnr},   {"SoftwareVersion", 13, &record.p_sw_version},
      {"DataVersion", 13, &record.p_data_version},   {"BLVersion", 13, &record.p_bl_version},
      {"SparePartInfo", 13, &record.p_spare_part_info},
  };
  // Names count from 1 and the array from 0, so CurrentAIM11 is current_aim[10].
  for (int i = 1; i <= 11; ++i) cases.push_back({"CurrentAIM" + std::to_string(i), 4, &record.current_aim[i - 1]});
  // The 16 rows above and these 11 make 27. A name added to the library without a row here fails
  // at this point.
  ASSERT_EQ(cases.size(), static_cast<size_t>(TCU_NS_NAMES));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    iec_size_t type = 0;
    void* address = nullptr;
    int32_t found = 0;
    EXPECT_EQ(raroda_check_identifier(c.name.c_str(), 0, &type, &address, nullptr, &found), 0);
    // The return value is 0 for unknown names as well; only found tells them apart, 2 for a known
    // name and 1 for an unknown one.
    EXPECT_EQ(found, 2);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(address, c.field);
  }
  // Stored in host order on purpose of the address check only: the value is not read back here,
  // just its kind and place.
  record.n3_speed = 1234;
  iec_vars_t var{};
  ASSERT_EQ(iec_vars_check("tcu.N3Speed", &var), 0);
  EXPECT_EQ(var.kind, IEC_WORD);
  EXPECT_EQ(var.data, &record.n3_speed);
}

// The run-time reads the record's numbers in the controller's byte order: what the record holds
// is what the run-time shows.
TEST_F(TcuDiag, TheRunTimeReadsTheRecordsNumbersAsTheyWereWritten) {
  opReadDiagVars_reset_UDS_Lib(&record);
  // The setter stores the high byte first: 1234 is 0x04D2, so the first byte in memory is 0x04, as
  // the last check expects.
  tcu_diag_set_word(&record.n3_speed, 1234);
  // 0xFE01 has its top bit set and must show as 254 * 256 + 1 = 65025, not as a negative number.
  tcu_diag_set_word(&record.current_aim[10], 0xFE01);
  tcu_diag_set_real(&record.tcu_op_hours, 12.5f);
  record.tcu_opmode = 3;
  EXPECT_EQ(Text("N3Speed"), "1234");
  EXPECT_EQ(Text("CurrentAIM11"), "65025");
  EXPECT_EQ(Text("TCUOpHrs"), "12.5");
  EXPECT_EQ(Text("TCUZFOpmode"), "3");
  EXPECT_EQ(Text("EngineSpeed"), "0");
  EXPECT_EQ(tcu_diag_word(&record.n3_speed), 1234);
  EXPECT_EQ(tcu_diag_real(&record.tcu_op_hours), 12.5f);
  // Most significant byte first, whatever the host's order.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&record.n3_speed)[0], 0x04);
}

TEST_F(TcuDiag, UnknownNames) {
  opReadDiagVars_reset_UDS_Lib(&record);
  // 0xB3 is '3' (0x33) and 0xE4 is 'd' (0x64) with the top bit set. A lookup that dropped this bit
  // would take both for N3Speed, and one that indexed with a signed char would reach before its
  // table.
  const std::string high = std::string("N") + static_cast<char>(0xB3) + "Speed";
  const std::string high_last = std::string("N3Spee") + static_cast<char>(0xE4);
  // Near misses: wrong case, one letter too many or too few, and 18 characters, one more than the
  // longest name, HardwarePartnrZFD.
  for (const std::string& name : {std::string("n3Speed"), std::string("N3Speedy"), std::string(18, 'N'),
                                  std::string("N3Spee"), std::string("HardwarePartnrZFDX"), high, high_last,
                                  std::string("CurrentAIM12"), std::string("")}) {
    SCOPED_TRACE(name);
    int32_t found = 0;
    // Preset to a known address, so that a lookup writing anything here, even null, is noticed.
    void* address = &record;
    EXPECT_EQ(raroda_check_identifier(name.c_str(), 0, nullptr, &address, nullptr, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(address, &record) << "no address for an unknown name";
    EXPECT_EQ(raroda_ns_in_word_set(name.c_str(), static_cast<uint32_t>(name.size())), nullptr);
  }
}

TEST_F(TcuDiag, SoftwareIdentificationIsCopiedIntoTheRecord) {
  outC_opRcvSOFT_PGNs soft;
  opRcvSOFT_reset_PGNs(&soft);
  std::snprintf(soft.first_field, sizeof soft.first_field, "6029012345AB");
  std::snprintf(soft.third_field, sizeof soft.third_field, "ZF4644099001");
  soft.received = kcg_true;
  opRcvSOFT_PGNs(kcg_true, &soft);  // no record yet: nothing to do
  opReadDiagVars_reset_UDS_Lib(&record);
  soft.received = kcg_false;
  opRcvSOFT_PGNs(kcg_true, &soft);
  EXPECT_EQ(Text("SoftwarePartnr"), "not set") << "only a received identification is copied";
  soft.received = kcg_true;
  opRcvSOFT_PGNs(kcg_true, &soft);
  EXPECT_EQ(Text("SoftwarePartnr"), "6029012345AB");
  EXPECT_EQ(Text("HardwarePartnrZFD"), "ZF4644099001");
}

TEST_F(TcuDiag, OilDilutionFrames) {
  outC_opReadECUOilDilution_UDS_jCANModules oil;
  opReadECUOilDilution_UDS_init_jCANModules(&oil);
  // Each row holds one frame and the reader's whole state after it. The state carries over from
  // row to row, so the order of the rows matters.
  struct Step {
    uint32_t id;
    Bytes data;
    float dilution;
    uint8_t dilution_valid;
    uint32_t second;
    uint8_t second_valid;
  };
  // 0x8B in the fourth byte brings the dilution in the fifth, 0x2D being 45. 0x8C brings the
  // second value in four bytes, lowest first: 01 02 03 04 gives 0x04030201. Ignored frames must
  // leave both values and their valid flags as they were.
  const std::vector<Step> steps = {
      {0x18FF6300, {0x02, 0x62, 0x1F, 0x8B, 0x2D}, 45.0f, 1, 0, 0},
      {0x18FF6300, {0x02, 0x62, 0x1F, 0x8C, 0x01, 0x02, 0x03, 0x04}, 45.0f, 1, 0x04030201u, 1},
      {0x18FF6301, {0x02, 0x62, 0x1F, 0x8B, 0x10}, 45.0f, 1, 0x04030201u, 1},  // another sender
      {0x18FF6300, {0x02, 0x62, 0x1E, 0x8B, 0x10}, 45.0f, 1, 0x04030201u, 1},  // another identifier
      {0x18FF6300, {0x02, 0x62, 0x1F, 0x8C, 0x09}, 45.0f, 1, 0x04030201u, 1},  // too short
      {0x18FF6300, {0x02, 0x62, 0x1F, 0x8B, 0xFF}, 255.0f, 1, 0x04030201u, 1},
  };
  for (const Step& s : steps) {
    ctl_host::CanFrame f;
    f.id = s.id;
    f.message.length = static_cast<uint8_t>(s.data.size());
    std::copy(s.data.begin(), s.data.end(), f.message.data);
    bus().Push(1, f);
    opReadECUOilDilution_UDS_jCANModules(1, 0, &oil);
    EXPECT_FLOAT_EQ(oil.oil_dilution, s.dilution);
    EXPECT_EQ(oil.oil_dilution_valid, s.dilution_valid);
    EXPECT_EQ(oil.second_value, s.second);
    EXPECT_EQ(oil.second_value_valid, s.second_valid);
    // Holds for the ignored frames too: the status says that a frame was taken from the bus, not
    // that its content was used.
    EXPECT_NE(oil.last_receive_status, 0);
  }
  opReadECUOilDilution_UDS_jCANModules(1, 0, &oil);
  EXPECT_EQ(oil.last_receive_status, 0) << "no frame waiting";
  EXPECT_FLOAT_EQ(oil.oil_dilution, 255.0f) << "values keep their last state";
}

}  // namespace
}  // namespace uds_test
