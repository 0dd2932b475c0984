// display_config_interface.proto as the peers see it: the descriptor (names, numbers, types,
// enum ranges, method table and paths), known-answer bytes in both directions and agreeing
// with protoc --encode / --decode_raw of the schema file, open enums, packed and unpacked
// repeated fields, the UTF-8 rule and unknown fields.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display_config_interface.grpc.pb.h"
#include "display_config_interface.pb.h"
#include "panelcfg_interface/panelcfg_endpoints.h"
#include "vemtic_test/temp_root.h"

// Handed to posix_spawn so that protoc runs with the test's own environment. POSIX leaves the
// declaration to the program.
extern char** environ;

namespace {

namespace dci = DisplayConfigInterface;
using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;

// Writes bytes as two-digit pairs, so that a failed comparison shows readable text: the bytes 0x0a
// 0x1f give "0a 1f".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, since a plain char may be negative from 0x80 on, and the shift would then index
  // before the digit table.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Builds a string from byte values. The length is kept by std::string, so a zero byte in the list
// does not cut it short as it would in a C literal.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

// A message's descriptor leads to the file that declares it, so the smallest message serves as the
// way in to the whole schema.
const FileDescriptor* File() { return dci::EmptyMsg::descriptor()->file(); }

TEST(DisplayConfigSchema, FileHoldsThirteenMessagesSevenEnumsOneServiceInOrder) {
  const FileDescriptor* file = File();
  EXPECT_EQ(file->name(), "display_config_interface.proto");
  EXPECT_EQ(file->package(), "DisplayConfigInterface");
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
  // No imports, so protoc can read the schema with a single include folder, as the encode test
  // does.
  EXPECT_EQ(file->dependency_count(), 0);
  const std::vector<std::string> messages = {
      "NetworkConfig", "UserConfig",  "CanConfig",          "BluetoothConfig", "SystemHwInfo",
      "CameraRequest", "CameraStandaloneConfig", "CameraAppConfig", "ActiveCameraNumbers",
      "RunLevelMode",  "UserData",    "OperationResult",    "EmptyMsg"};
  // An ASSERT and not an EXPECT: the loop below indexes by this count, and a shorter file would
  // send it out of range.
  ASSERT_EQ(file->message_type_count(), 13);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(file->message_type(i)->name(), messages[i]);
  const std::vector<std::string> enums = {"DisplayRole",       "Distro",   "StandaloneMode", "GraphicsEngine",
                                          "ScreenOrientation", "RunLevel", "OperationStatus"};
  ASSERT_EQ(file->enum_type_count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(file->enum_type(i)->name(), enums[i]);
  ASSERT_EQ(file->service_count(), 1);
  EXPECT_EQ(file->service(0)->name(), "DisplayConfigService");
}

// One expected field. The defaults let a plain field be listed as name and type; the enum name is
// compared for enum fields only.
struct FieldSpec {
  const char* name;
  FieldDescriptor::Type type;
  const char* enum_name = "";
  bool repeated = false;
};

// Pins what peers depend on: the numbers and types decide the bytes, and the names decide the text
// format. A field inserted in the middle or renumbered fails here.
TEST(DisplayConfigSchema, FieldNumbersNamesAndTypes) {
  constexpr auto S = FieldDescriptor::TYPE_STRING;
  constexpr auto I = FieldDescriptor::TYPE_INT32;
  constexpr auto B = FieldDescriptor::TYPE_BOOL;
  constexpr auto E = FieldDescriptor::TYPE_ENUM;
  struct MessageSpec {
    const Descriptor* message;
    // The position in the list gives the number, so the order of the entries is part of the check:
    // "gateway", third in NetworkConfig, must be field 3.
    std::vector<FieldSpec> fields;  // numbered 1, 2, ...
  };
  const std::vector<MessageSpec> specs = {
      {dci::NetworkConfig::descriptor(),
       {{"ip_address", S}, {"subnetmask", S}, {"gateway", S}, {"master_ip", S}, {"master_port", I}}},
      {dci::UserConfig::descriptor(),
       {{"brightness", I},
        {"volume", I},
        {"inverse_mode", B},
        {"night_shift", B},
        {"width", I},
        {"height", I},
        {"standalone_mode", E, "StandaloneMode"},
        {"graphics_engine", E, "GraphicsEngine"},
        {"screen_orientation", E, "ScreenOrientation"},
        {"display_role", E, "DisplayRole"},
        {"distro", E, "Distro"}}},
      {dci::CanConfig::descriptor(), {{"can1_on", B}, {"can2_on", B}}},
      {dci::BluetoothConfig::descriptor(), {{"bluetooth_on", B}}},
      {dci::SystemHwInfo::descriptor(),
       {{"hw_id", S}, {"hw_serial_no", S}, {"mac_address", S}, {"spf_idx", S}, {"screen_res", S}, {"screen_type", S}}},
      {dci::CameraRequest::descriptor(), {{"camera_num", I}, {"force_file_refresh", B}}},
      {dci::CameraStandaloneConfig::descriptor(),
       {{"camera_num", I}, {"sa_mirror", B}, {"sa_flip", B}, {"sa_camera_on", B}, {"sa_brightness", I}}},
      {dci::CameraAppConfig::descriptor(),
       {{"camera_num", I},
        {"camera_type", S},
        {"ip_address", S},
        {"udp_port", I},
        {"tcp_port", I},
        {"keep_alive_port", I},
        {"loglevel", S},
        {"logfile", S},
        {"screen_width", I},
        {"screen_height", I}}},
      {dci::ActiveCameraNumbers::descriptor(), {{"camera_num", I, "", true}}},
      {dci::RunLevelMode::descriptor(), {{"run_level", E, "RunLevel"}}},
      {dci::UserData::descriptor(), {{"user_data", I, "", true}}},
      {dci::OperationResult::descriptor(), {{"result", E, "OperationStatus"}}},
      {dci::EmptyMsg::descriptor(), {}},
  };
  for (const MessageSpec& spec : specs) {
    SCOPED_TRACE(spec.message->name());
    // Options of zero bytes mean that none is set on the message.
    EXPECT_EQ(spec.message->options().ByteSizeLong(), 0u);
    ASSERT_EQ(spec.message->field_count(), static_cast<int>(spec.fields.size()));
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
      const FieldDescriptor* field = spec.message->field(static_cast<int>(i));
      const FieldSpec& want = spec.fields[i];
      EXPECT_EQ(field->number(), static_cast<int>(i) + 1);
      EXPECT_EQ(field->name(), want.name);
      EXPECT_EQ(field->type(), want.type) << want.name;
      EXPECT_EQ(field->is_repeated(), want.repeated) << want.name;
      if (want.repeated) {
        // Packed is the proto3 default for repeated numbers; it puts all the values behind one tag
        // and one length.
        EXPECT_TRUE(field->is_packed()) << want.name;
      }
      // Without presence a field set to 0, false or "" is not sent and looks the same as one never
      // set, so a receiver cannot tell the two apart.
      EXPECT_FALSE(field->has_presence()) << want.name;
      if (want.type == E) {
        EXPECT_EQ(field->enum_type()->name(), want.enum_name);
      }
    }
  }
}

// Dense numbering from 0 makes the position in each list the number on the wire, so inserting a
// name in the middle would shift the meaning of those after it.
TEST(DisplayConfigSchema, EnumsAreDenseFromZeroWithTheirValueNames) {
  struct EnumSpec {
    const EnumDescriptor* type;
    std::vector<const char*> names;
    // The generated _IsValid function of the enum, which is compared with the descriptor's values.
    std::function<bool(int)> valid;
  };
  const std::vector<EnumSpec> specs = {
      {dci::DisplayRole_descriptor(),
       {"DEFAULT", "OPERATOR", "WNX", "CAMERA", "OFFICE", "MAINTENANCE", "MORVAL", "OPERATOR2", "OPERATOR3",
        "OFFICE2", "AUX_OPERATOR", "AUX_OPERATOR2", "AUX_OPERATOR3", "AUX_OPERATOR4", "TABLEAU", "SUPERVISION",
        "WNX_VIEW", "OPERATOR_VIEW", "TELESERVICE"},
       dci::DisplayRole_IsValid},
      {dci::Distro_descriptor(), {"QTX", "ZOV", "ZAK", "HORSK", "TOVA_BRISK"}, dci::Distro_IsValid},
      {dci::StandaloneMode_descriptor(), {"OFF", "LOCAL", "CAMERA_STANDALONE", "CAMERA_ZUM"},
       dci::StandaloneMode_IsValid},
      {dci::GraphicsEngine_descriptor(), {"CAIRO", "CAIRO_CLIPPED", "KORVALDE"}, dci::GraphicsEngine_IsValid},
      {dci::ScreenOrientation_descriptor(), {"LANDSCAPE", "PORTRAIT90"}, dci::ScreenOrientation_IsValid},
      {dci::RunLevel_descriptor(), {"ACTIVE", "BACKUP", "RECOVERY"}, dci::RunLevel_IsValid},
      {dci::OperationStatus_descriptor(), {"OPERATION_OK", "OPERATION_ERROR"}, dci::OperationStatus_IsValid},
  };
  for (const EnumSpec& spec : specs) {
    SCOPED_TRACE(spec.type->name());
    const int count = static_cast<int>(spec.names.size());
    ASSERT_EQ(spec.type->value_count(), count);
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(spec.type->value(i)->number(), i);
      EXPECT_EQ(spec.type->value(i)->name(), spec.names[i]);
      EXPECT_TRUE(spec.valid(i));
    }
    // The numbers just outside the range, -1 and the count, must be refused. For RunLevel with its
    // three names that is -1 and 3.
    EXPECT_FALSE(spec.valid(-1));
    EXPECT_FALSE(spec.valid(count));
  }
  // Value to name and back, as the configuration files and the boot selection use them.
  EXPECT_EQ(dci::RunLevel_Name(dci::RECOVERY), "RECOVERY");
  // DisplayRole has 19 names, numbered 0 to 18, so 19 is the first number without one, and the
  // lookup gives an empty text rather than failing.
  EXPECT_EQ(dci::DisplayRole_Name(static_cast<dci::DisplayRole>(19)), "");
  dci::Distro distro = dci::ZAK;
  EXPECT_TRUE(dci::Distro_Parse("TOVA_BRISK", &distro));
  EXPECT_EQ(distro, dci::TOVA_BRISK);
  // Parsing is case-sensitive, and a failed parse leaves the output as it was, so a caller can set
  // a default beforehand.
  EXPECT_FALSE(dci::Distro_Parse("tova_brisk", &distro));
  EXPECT_EQ(distro, dci::TOVA_BRISK);
}

// Checks the method table by position and rebuilds the path that gRPC puts in a request, a slash,
// the full service name, a slash and the method. A renamed package, service or method would
// therefore no longer reach its peer.
TEST(DisplayConfigSchema, EighteenUnaryMethodsInTableOrderWithTheirPaths) {
  struct MethodSpec {
    const char* name;
    const char* input;
    const char* output;
  };
  const std::vector<MethodSpec> specs = {
      {"RequestSystemHwInfo", "EmptyMsg", "SystemHwInfo"},
      {"RequestUserConfig", "EmptyMsg", "UserConfig"},
      {"RequestNetworkConfig", "EmptyMsg", "NetworkConfig"},
      {"RequestCanConfig", "EmptyMsg", "CanConfig"},
      {"RequestBluetoothConfig", "EmptyMsg", "BluetoothConfig"},
      {"RequestActiveCameraNumbers", "CameraRequest", "ActiveCameraNumbers"},
      {"RequestCameraStandaloneConfig", "CameraRequest", "CameraStandaloneConfig"},
      {"RequestCameraAppConfig", "CameraRequest", "CameraAppConfig"},
      {"RequestUserData", "EmptyMsg", "UserData"},
      {"SetNetworkConfig", "NetworkConfig", "OperationResult"},
      {"SetUserConfig", "UserConfig", "OperationResult"},
      {"SetCanConfig", "CanConfig", "OperationResult"},
      {"SetBluetoothConfig", "BluetoothConfig", "OperationResult"},
      {"SetCameraStandaloneConfig", "CameraStandaloneConfig", "OperationResult"},
      {"SetCameraAppConfig", "CameraAppConfig", "OperationResult"},
      {"SetRunLevelMode", "RunLevelMode", "OperationResult"},
      {"SetFactoryDefault", "EmptyMsg", "OperationResult"},
      {"SetUserData", "UserData", "OperationResult"},
  };
  const auto* service = File()->service(0);
  ASSERT_EQ(service->method_count(), 18);
  for (int i = 0; i < 18; ++i) {
    const auto* method = service->method(i);
    SCOPED_TRACE(specs[i].name);
    EXPECT_EQ(method->name(), specs[i].name);
    EXPECT_EQ("/" + service->full_name() + "/" + method->name(),
              std::string("/DisplayConfigInterface.DisplayConfigService/") + specs[i].name);
    EXPECT_EQ(method->input_type()->name(), specs[i].input);
    EXPECT_EQ(method->output_type()->name(), specs[i].output);
    // With neither side streaming, a call is one request and one reply.
    EXPECT_FALSE(method->client_streaming());
    EXPECT_FALSE(method->server_streaming());
  }
}

// Runs argv with standard input read from a file and returns its standard output.
std::string RunWithInput(const std::vector<std::string>& argv, const std::string& input, const std::string& output,
                         int* status) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 0 and 1 are opened in the child only, so the test's own input and output stay as
  // they are. Standard error is inherited, so protoc's messages show up in the test output.
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  // posix_spawn wants pointers to non-const char. They point into argv's strings, which outlive
  // the call, and the list has to end with a null.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument must be a path to the program.
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  *status = -1;
  // The status is still -1 here, which WIFEXITED does not take for a normal exit, so the callers'
  // check fails as it should.
  if (rc != 0) return "";
  // Waits for the child to end before the output is read, since until then the file may be
  // incomplete.
  waitpid(pid, status, 0);
  return vemtic::test::ReadFile(output);
}

// One message: built by the generated code, written as protoc's text format, and its bytes.
struct WireCase {
  // The name without its package; the encode test puts "DisplayConfigInterface." in front of it
  // for protoc.
  const char* message;
  const char* text;
  std::function<std::unique_ptr<Message>()> build;
  std::string bytes;
};

// Wraps a function that fills a concrete message into one that returns it as a plain Message, so
// that cases of different types fit in one table. The filling function is captured by copy, as the
// result is used after Build has returned.
template <typename T>
std::function<std::unique_ptr<Message>()> Build(std::function<void(T&)> fill) {
  return [fill] {
    auto m = std::make_unique<T>();
    fill(*m);
    return m;
  };
}

std::vector<WireCase> KnownAnswers() {
  // The wire form of -1 in an int32 field: the number is widened to 64 bits and sent seven bits at
  // a time, which makes nine bytes of 0xff and a last one of 0x01.
  const std::string ff9 = Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01});
  // The first byte of a field is its number times 8 plus the wire type: display_role, field 10
  // with a varint, gives 0x50, and gateway, field 3 with a length, gives 0x1a. The number 300 is 2
  // * 128 + 44, sent low part first with the continuation bit set: 0xac, 0x02. Defaults such as
  // OPERATION_OK give no bytes.
  return {
      {"OperationResult", "result: OPERATION_OK", Build<dci::OperationResult>([](auto&) {}), ""},
      {"EmptyMsg", "", Build<dci::EmptyMsg>([](auto&) {}), ""},
      {"OperationResult", "result: OPERATION_ERROR",
       Build<dci::OperationResult>([](auto& m) { m.set_result(dci::OPERATION_ERROR); }), Bytes({0x08, 0x01})},
      {"UserConfig", "brightness: 50", Build<dci::UserConfig>([](auto& m) { m.set_brightness(50); }),
       Bytes({0x08, 0x32})},
      {"UserConfig", "brightness: -1", Build<dci::UserConfig>([](auto& m) { m.set_brightness(-1); }),
       Bytes({0x08}) + ff9},
      {"UserConfig", "display_role: WNX_VIEW",
       Build<dci::UserConfig>([](auto& m) { m.set_display_role(dci::WNX_VIEW); }), Bytes({0x50, 0x10})},
      {"UserConfig", "distro: TOVA_BRISK", Build<dci::UserConfig>([](auto& m) { m.set_distro(dci::TOVA_BRISK); }),
       Bytes({0x58, 0x04})},
      {"CanConfig", "can2_on: true", Build<dci::CanConfig>([](auto& m) { m.set_can2_on(true); }),
       Bytes({0x10, 0x01})},
      {"NetworkConfig", "gateway: \"abc\"", Build<dci::NetworkConfig>([](auto& m) { m.set_gateway("abc"); }),
       Bytes({0x1a, 0x03, 'a', 'b', 'c'})},
      {"NetworkConfig", "master_port: 300", Build<dci::NetworkConfig>([](auto& m) { m.set_master_port(300); }),
       Bytes({0x28, 0xac, 0x02})},
      {"ActiveCameraNumbers", "camera_num: 1 camera_num: 2",
       Build<dci::ActiveCameraNumbers>([](auto& m) {
         // Packed: one tag 0x0a, the length 2, then both values.
         m.add_camera_num(1);
         m.add_camera_num(2);
       }),
       Bytes({0x0a, 0x02, 0x01, 0x02})},
      {"UserData", "user_data: -1", Build<dci::UserData>([](auto& m) { m.add_user_data(-1); }),
       Bytes({0x0a, 0x0a}) + ff9},
      {"UserData", "user_data: 1 user_data: 300",
       Build<dci::UserData>([](auto& m) {
         // The length counts bytes, not values: 1 takes one byte and 300 takes two, hence 0x03.
         m.add_user_data(1);
         m.add_user_data(300);
       }),
       Bytes({0x0a, 0x03, 0x01, 0xac, 0x02})},
      {"CameraRequest", "camera_num: 7 force_file_refresh: true",
       Build<dci::CameraRequest>([](auto& m) {
         m.set_camera_num(7);
         m.set_force_file_refresh(true);
       }),
       Bytes({0x08, 0x07, 0x10, 0x01})},
      {"SystemHwInfo", "hw_id: \"91000006\" screen_res: \"1280x800\"",
       Build<dci::SystemHwInfo>([](auto& m) {
         // Fields 1 and 5 carry text, so their tags are 0x0a and 0x2a, both followed by the length
         // 8.
         m.set_hw_id("91000006");
         m.set_screen_res("1280x800");
       }),
       Bytes({0x0a, 0x08}) + "91000006" + Bytes({0x2a, 0x08}) + "1280x800"},
  };
}

// Compares three sources for each case: the bytes written by hand, the generated code in both
// directions, and protoc working from the schema file. A generated header that no longer matches
// the schema would show up as a difference between the last two.
TEST(DisplayConfigSchema, KnownAnswerBytesBothWaysAndWithProtocEncode) {
  vemtic::test::TempDir dir;
  for (const WireCase& c : KnownAnswers()) {
    SCOPED_TRACE(std::string(c.message) + " {" + c.text + "}");
    const std::unique_ptr<Message> built = c.build();
    EXPECT_EQ(Hex(built->SerializeAsString()), Hex(c.bytes));
    // Decoding the bytes gives the same message back.
    std::unique_ptr<Message> decoded(built->New());
    ASSERT_TRUE(decoded->ParseFromString(c.bytes));
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*decoded, *built));
    // protoc, reading the schema file on its own, writes the same bytes.
    ASSERT_TRUE(vemtic::test::WriteFile(dir / "in.txt", c.text));
    int status = -1;
    const std::string encoded = RunWithInput({PROTOC_PROGRAM, std::string("--encode=DisplayConfigInterface.") + c.message,
                                              "-I", DISPLAY_CONFIG_PROTO_DIR, "display_config_interface.proto"},
                                             dir / "in.txt", dir / "out.bin", &status);
    // Checked before the bytes, because an empty output is the right answer for some cases and
    // must not hide a protoc that failed to run.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Hex(encoded), Hex(c.bytes));
  }
}

// The raw decoder knows no schema, so it prints field numbers instead of names. This shows that
// the bytes stand on their own, and that the fields left unset are not sent.
TEST(DisplayConfigSchema, ProtocDecodeRawReadsOurBytes) {
  vemtic::test::TempDir dir;
  dci::CameraAppConfig config;
  config.set_camera_num(2);
  config.set_ip_address("127.0.0.72");
  config.set_screen_height(800);
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "in.bin", config.SerializeAsString()));
  int status = -1;
  const std::string text = RunWithInput({PROTOC_PROGRAM, "--decode_raw"}, dir / "in.bin", dir / "out.txt", &status);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text, "1: 2\n3: \"127.0.0.72\"\n10: 800\n");
}

// A proto3 reader has to accept both forms of a repeated number, whichever one the sender used.
TEST(DisplayConfigSchema, RepeatedFieldsDecodePackedAndUnpackedMixed) {
  dci::ActiveCameraNumbers numbers;
  ASSERT_TRUE(numbers.ParseFromString(Bytes({0x08, 0x01, 0x08, 0x02})));
  EXPECT_EQ(std::vector<int>(numbers.camera_num().begin(), numbers.camera_num().end()), (std::vector<int>{1, 2}));
  // The value 1 comes packed (0x0a, length 1) and the value 2 unpacked (0x08), and both land in
  // one list in order. ParseFromString clears the message first, so the values of the parse before
  // do not pile up.
  ASSERT_TRUE(numbers.ParseFromString(Bytes({0x0a, 0x01, 0x01, 0x08, 0x02})));
  EXPECT_EQ(std::vector<int>(numbers.camera_num().begin(), numbers.camera_num().end()), (std::vector<int>{1, 2}));
  // Zero bytes: every field at its default.
  dci::UserConfig config;
  // Set beforehand to show that parsing nothing succeeds and still resets the field to 0.
  config.set_brightness(9);
  ASSERT_TRUE(config.ParseFromString(""));
  EXPECT_EQ(config.brightness(), 0);
  EXPECT_EQ(config.ByteSizeLong(), 0u);
}

TEST(DisplayConfigSchema, EnumFieldsAreOpenOnlyTheRunLevelTestRejects) {
  dci::RunLevelMode mode;
  // The field appears twice, as 1 and then 2; for a single field the last one wins, which is
  // RECOVERY.
  ASSERT_TRUE(mode.ParseFromString(Bytes({0x08, 0x01, 0x08, 0x02})));
  EXPECT_EQ(mode.run_level(), dci::RECOVERY);
  // 7 has no name in RunLevel, yet the parse succeeds and keeps the number. Code that acts on a
  // received run level therefore has to test it with RunLevel_IsValid itself.
  ASSERT_TRUE(mode.ParseFromString(Bytes({0x08, 0x07})));
  EXPECT_EQ(static_cast<int>(mode.run_level()), 7);
  EXPECT_FALSE(dci::RunLevel_IsValid(mode.run_level()));
}

// In proto3 a string field must hold valid UTF-8, and one bad byte fails the parse of the whole
// message. A sender with text in another encoding has to convert it first.
TEST(DisplayConfigSchema, StringsThatAreNotUtf8FailToParse) {
  dci::NetworkConfig network;
  EXPECT_FALSE(network.ParseFromString(Bytes({0x0a, 0x01, 0xff})));
  dci::SystemHwInfo info;
  // 0x32 is field 6 with a length, screen_type. The bytes 0xff and 0xfe never occur in UTF-8,
  // while 0xc3 0xa4 in the next parse is a valid two-byte character.
  EXPECT_FALSE(info.ParseFromString(Bytes({0x32, 0x02, 0xff, 0xfe})));
  EXPECT_TRUE(info.ParseFromString(Bytes({0x32, 0x02, 0xc3, 0xa4})));
  EXPECT_EQ(info.screen_type(), "\xc3\xa4");
}

TEST(DisplayConfigSchema, UnknownFieldsSurviveAReencode) {
  dci::CanConfig can;
  // 0x78 is field 15 as a varint, which CanConfig does not have. It is kept with its value 5 and
  // written out again after the known field, so a program with an older schema can pass a message
  // on without losing data.
  ASSERT_TRUE(can.ParseFromString(Bytes({0x10, 0x01, 0x78, 0x05})));
  EXPECT_TRUE(can.can2_on());
  EXPECT_FALSE(can.can1_on());
  EXPECT_EQ(Hex(can.SerializeAsString()), "10 01 78 05");
}

// Merging adds source to target: repeated values are appended, and single fields are overwritten
// only where the source holds something other than the default. An empty text or a 0 in the source
// can therefore not reset a field in the target.
TEST(DisplayConfigSchema, MergeOverwritesSetFieldsAndAppendsRepeated) {
  dci::UserData target;
  target.add_user_data(1);
  dci::UserData source;
  source.add_user_data(2);
  target.MergeFrom(source);
  EXPECT_EQ(target.user_data_size(), 2);
  dci::NetworkConfig a;
  a.set_ip_address("10.0.0.1");
  a.set_master_port(5);
  dci::NetworkConfig b;
  b.set_master_port(7);
  a.MergeFrom(b);
  // The address in b was never set, so the one in a stays, while the port goes from 5 to 7.
  EXPECT_EQ(a.ip_address(), "10.0.0.1");
  EXPECT_EQ(a.master_port(), 7);
}

TEST(PanelcfgEndpoints, PortAndFlagAreSettings) {
  // The temporary root moves system paths below its own folder, which is why the flag's path is
  // expected to start with it.
  vemtic::test::TempRoot root;
  EXPECT_EQ(panelcfg::PanelcfgServicePort(), 62110);
  EXPECT_EQ(panelcfg::PanelcfgClientAddress(), "0.0.0.0:62110");
  EXPECT_EQ(panelcfg::PanelcfgReadyFlagPath(), root.path() + "/tmp/panelcfg_is_ready");
  // The port is looked up again on each call, so a setting changed later shows in the address at
  // once. 62110 stays the key under which the replacement is found.
  vemtic::settings::SetPort(62110, 41234);
  EXPECT_EQ(panelcfg::PanelcfgClientAddress(), "0.0.0.0:41234");
}

}  // namespace
