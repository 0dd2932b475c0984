// instruction.proto as the peers see it: the descriptor (names, field numbers, enum ranges,
// method paths), bytes on the wire against known answers written by hand and produced by
// protoc --encode from the schema file, open enums and the UTF-8 rule of the string fields.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruction.grpc.pb.h"
#include "instruction.pb.h"
#include "vemtic_test/temp_root.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the child gets this process's environment.
extern char** environ;

namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// Two lower-case digits per byte with single spaces between, so the bytes 08 b9 give "08 b9" and
// an empty string stays empty. The loop variable has to be unsigned: a negative char would make c
// >> 4 a negative index into the digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Any message leads to the descriptor of the file that declares it; the first message serves as
// the way in.
const FileDescriptor* File() { return Instruction_Control_Request::descriptor()->file(); }

// Descriptors are indexed in declaration order, so reordering the schema fails here even if no
// name changes.
TEST(InstructionSchema, FileHoldsTenMessagesFiveEnumsTwoServicesInOrderWithoutPackage) {
  const FileDescriptor* file = File();
  EXPECT_EQ(file->package(), "");
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO3);
  const std::vector<std::string> messages = {
      "Instruction_Control_Request", "Instruction_Control_Response", "Instruction_Boolean_Request",
      "Instruction_Boolean_Response", "Instruction_Numeric_Request", "Instruction_Numeric_Response",
      "Instruction_String_Request",   "Instruction_String_Response",  "Instruction_Flag_Request",
      "Instruction_Flag_Response"};
  // Fatal on purpose: the loop after it indexes the descriptor with fixed bounds, and a smaller
  // count would run past its end. The enum and service counts guard their lookups the same way.
  ASSERT_EQ(file->message_type_count(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(file->message_type(i)->name(), messages[i]);
  const std::vector<std::string> enums = {"InstrControlType", "InstrBoolType", "InstrNumType", "InstrStrType",
                                          "InstrFlagType"};
  ASSERT_EQ(file->enum_type_count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(file->enum_type(i)->name(), enums[i]);
  ASSERT_EQ(file->service_count(), 2);
  EXPECT_EQ(file->service(0)->name(), "QTXCamera2Service");
  EXPECT_EQ(file->service(1)->name(), "CamhubService");
}

// One expected field. enum_name is read only when type is kEnum; the other rows leave it empty.
struct FieldSpec {
  int number;
  const char* name;
  FieldDescriptor::Type type;
  const char* enum_name;  // for enum fields
};

constexpr auto kEnum = FieldDescriptor::TYPE_ENUM;
constexpr auto kInt = FieldDescriptor::TYPE_INT32;
constexpr auto kBool = FieldDescriptor::TYPE_BOOL;
constexpr auto kString = FieldDescriptor::TYPE_STRING;

// Requests and responses number the same field differently, which is why each message has its own
// list: value is field 4 in Instruction_Boolean_Request but field 2 in
// Instruction_Boolean_Response.
TEST(InstructionSchema, FieldNumbersNamesAndTypes) {
  struct MessageSpec {
    const Descriptor* message;
    std::vector<FieldSpec> fields;
  };
  const std::vector<MessageSpec> specs = {
      {Instruction_Control_Request::descriptor(),
       {{1, "instr_type", kEnum, "InstrControlType"}, {2, "value", kInt, ""}, {3, "magic", kInt, ""}}},
      {Instruction_Control_Response::descriptor(),
       {{1, "instr_type", kEnum, "InstrControlType"}, {2, "value", kInt, ""}, {3, "magic", kInt, ""}}},
      {Instruction_Boolean_Request::descriptor(),
       {{1, "instr_type", kEnum, "InstrBoolType"},
        {2, "force", kBool, ""},
        {3, "set", kBool, ""},
        {4, "value", kBool, ""},
        {5, "camera_index", kInt, ""},
        {6, "magic", kInt, ""}}},
      {Instruction_Boolean_Response::descriptor(),
       {{1, "instr_type", kEnum, "InstrBoolType"},
        {2, "value", kBool, ""},
        {3, "camera_index", kInt, ""},
        {4, "magic", kInt, ""}}},
      {Instruction_Numeric_Request::descriptor(),
       {{1, "instr_type", kEnum, "InstrNumType"},
        {2, "force", kBool, ""},
        {3, "set", kBool, ""},
        {4, "value", kInt, ""},
        {5, "camera_index", kInt, ""},
        {6, "magic", kInt, ""}}},
      {Instruction_Numeric_Response::descriptor(),
       {{1, "instr_type", kEnum, "InstrNumType"},
        {2, "value", kInt, ""},
        {3, "camera_index", kInt, ""},
        {4, "magic", kInt, ""}}},
      {Instruction_String_Request::descriptor(),
       {{1, "instr_type", kEnum, "InstrStrType"},
        {2, "force", kBool, ""},
        {3, "set", kBool, ""},
        {4, "value", kString, ""},
        {5, "camera_index", kInt, ""},
        {6, "magic", kInt, ""}}},
      {Instruction_String_Response::descriptor(),
       {{1, "instr_type", kEnum, "InstrStrType"},
        {2, "value", kString, ""},
        {3, "camera_index", kInt, ""},
        {4, "magic", kInt, ""}}},
      {Instruction_Flag_Request::descriptor(),
       {{1, "instr_type", kEnum, "InstrFlagType"},
        {2, "force", kBool, ""},
        {3, "camera_index", kInt, ""},
        {4, "magic", kInt, ""}}},
      {Instruction_Flag_Response::descriptor(),
       {{1, "instr_type", kEnum, "InstrFlagType"},
        {2, "value", kString, ""},
        {3, "camera_index", kInt, ""},
        {4, "magic", kInt, ""}}},
  };
  for (const MessageSpec& spec : specs) {
    SCOPED_TRACE(spec.message->name());
    // The equal count makes field(i) valid for each row and also catches a field added to the
    // schema without a row here. Rows must stand in the schema's declaration order, since i
    // indexes both sides.
    ASSERT_EQ(spec.message->field_count(), static_cast<int>(spec.fields.size()));
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
      const FieldDescriptor* field = spec.message->field(static_cast<int>(i));
      const FieldSpec& want = spec.fields[i];
      EXPECT_EQ(field->number(), want.number);
      EXPECT_EQ(field->name(), want.name);
      EXPECT_EQ(field->type(), want.type) << want.name;
      EXPECT_FALSE(field->is_repeated());
      // Without presence, a zero or empty value cannot be told from one that was never set.
      // Marking a field optional in the schema would turn this true.
      EXPECT_FALSE(field->has_presence()) << want.name;  // plain proto3 fields
      // enum_type() is null for fields of other types, so the name may only be read behind this
      // test.
      if (want.type == kEnum) {
        EXPECT_EQ(field->enum_type()->name(), want.enum_name);
      }
    }
  }
}

TEST(InstructionSchema, EnumsAreDenseFromZeroWithTheirSpellings) {
  // last is the highest number of the enum. names lists only a sample of the members; the numbers
  // between them are covered by the density check.
  struct EnumSpec {
    const EnumDescriptor* type;
    int last;
    std::vector<std::pair<int, const char*>> names;
  };
  const std::vector<EnumSpec> specs = {
      {InstrControlType_descriptor(), 3, {{0, "UNKNOWN_C"}, {1, "STOP_ALL"}, {2, "QUIT_ALL"}, {3, "UPDATE_ALL"}}},
      {InstrBoolType_descriptor(), 14, {{0, "UNKNOWN_B"}, {2, "PIPE"}, {14, "TEXT_OVERLAY_ENABLE"}}},
      {InstrNumType_descriptor(),
       34,
       {{0, "UNKNOWN_N"}, {18, "ROI_SOURCE_SIZE_X"}, {27, "LANE_OVERLAY_X3"}, {34, "TEXT_OVERLAY_SIZE"}}},
      {InstrStrType_descriptor(),
       17,
       {{0, "UNKNOWN_S"},
        {5, "LANE_OVERLAY_COL0R"},
        {6, "LANE_OVERLAY_COL0G"},
        {7, "LANE_OVERLAY_COL0B"},
        {8, "LANE_OVERLAY_COL1R"},
        {15, "TEXT_OVERLAY_COLR"},
        {17, "TEXT_OVERLAY_COLB"}}},
      {InstrFlagType_descriptor(),
       23,
       {{0, "UNKNOWN_F"}, {1, "SINGLE"}, {9, "RAV_IDENTIFIAKTION"}, {15, "IS_ONLINE"}, {17, "QUIT"},
        {23, "FRAME_MAXTIME"}}},
  };
  for (const EnumSpec& spec : specs) {
    SCOPED_TRACE(spec.type->name());
    // Numbers run from 0 to last, so there is one value more than last: 4 values for last = 3.
    ASSERT_EQ(spec.type->value_count(), spec.last + 1);
    // value(i) goes by declaration position. Requiring number i at position i rules out gaps,
    // aliases and a changed order at once.
    for (int i = 0; i <= spec.last; ++i) EXPECT_EQ(spec.type->value(i)->number(), i);
    // FindValueByNumber returns null for an unknown number; the sampled numbers all lie within 0
    // to last, the range the loop before has just checked.
    for (const auto& [number, name] : spec.names) EXPECT_EQ(spec.type->FindValueByNumber(number)->name(), name);
  }
  // The generated validity tests accept exactly the listed numbers.
  EXPECT_TRUE(InstrControlType_IsValid(3));
  // The first number past the end must be refused. Adding a member to an enum means changing this
  // pair of checks as well as the table above.
  EXPECT_FALSE(InstrControlType_IsValid(4));
  EXPECT_TRUE(InstrBoolType_IsValid(14));
  EXPECT_FALSE(InstrBoolType_IsValid(15));
  EXPECT_TRUE(InstrNumType_IsValid(34));
  EXPECT_FALSE(InstrNumType_IsValid(35));
  EXPECT_TRUE(InstrStrType_IsValid(17));
  EXPECT_FALSE(InstrStrType_IsValid(18));
  EXPECT_TRUE(InstrFlagType_IsValid(23));
  EXPECT_FALSE(InstrFlagType_IsValid(24));
  EXPECT_FALSE(InstrFlagType_IsValid(-1));
}

TEST(InstructionSchema, MethodsAndTheirPaths) {
  // service is the index of the service in the file, in the order checked by the first test: 0 for
  // QTXCamera2Service, 1 for CamhubService.
  struct MethodSpec {
    int service;
    const char* path;
    const char* input;
    const char* output;
  };
  const std::vector<MethodSpec> specs = {
      {0, "/QTXCamera2Service/BoolCommand", "Instruction_Boolean_Request", "Instruction_Boolean_Response"},
      {0, "/QTXCamera2Service/NumCommand", "Instruction_Numeric_Request", "Instruction_Numeric_Response"},
      {0, "/QTXCamera2Service/StrCommand", "Instruction_String_Request", "Instruction_String_Response"},
      {0, "/QTXCamera2Service/FlagCommand", "Instruction_Flag_Request", "Instruction_Flag_Response"},
      {1, "/CamhubService/ControlCommand", "Instruction_Control_Request", "Instruction_Control_Response"},
      {1, "/CamhubService/BoolCommand", "Instruction_Boolean_Request", "Instruction_Boolean_Response"},
      {1, "/CamhubService/NumCommand", "Instruction_Numeric_Request", "Instruction_Numeric_Response"},
      {1, "/CamhubService/StrCommand", "Instruction_String_Request", "Instruction_String_Response"},
      {1, "/CamhubService/FlagCommand", "Instruction_Flag_Request", "Instruction_Flag_Response"},
  };
  // One running method index per service, so the rows of a service must follow its declaration
  // order. The fifth row is the first for service 1 and therefore reads method 0, ControlCommand,
  // although four methods of service 0 came before it.
  int position[2] = {0, 0};
  for (const MethodSpec& spec : specs) {
    const auto* service = File()->service(spec.service);
    const auto* method = service->method(position[spec.service]++);
    // gRPC forms the path from the full service name and the method name. With no package in the
    // schema, the full service name is just the service's own name.
    EXPECT_EQ("/" + service->name() + "/" + method->name(), spec.path);
    EXPECT_EQ(method->input_type()->name(), spec.input);
    EXPECT_EQ(method->output_type()->name(), spec.output);
    EXPECT_FALSE(method->client_streaming());
    EXPECT_FALSE(method->server_streaming());
  }
  // The loop looks only at the listed methods; these counts catch one added to the schema without
  // a row.
  EXPECT_EQ(File()->service(0)->method_count(), 4);
  EXPECT_EQ(File()->service(1)->method_count(), 5);
}

// Runs argv with stdin read from a file and returns its standard output.
std::string RunWithInput(const std::vector<std::string>& argv, const std::string& input_file,
                         const std::string& output_file, int* status) {
  // These actions take place in the child before the program starts, so the test's own standard
  // input and output stay untouched. Standard error is not redirected and the child's messages
  // appear with the test's output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
  // O_TRUNC matters because the cases reuse one output file: after a 13-byte answer, a 4-byte one
  // would otherwise keep the 9 old bytes at its end.
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  // posix_spawn wants char* elements, hence the cast. The pointers refer to the strings in argv,
  // which stay alive for the whole call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument list ends at this null pointer; no count is passed.
  args.push_back(nullptr);
  pid_t pid = -1;
  // Unlike posix_spawnp, this does not search PATH, so argv[0] must be a path to the program.
  // Failure comes back as the return value, not through errno.
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  *status = -1;
  // status is still -1 here, which does not decode as a normal exit, so the caller's check fails
  // instead of taking the empty string for an answer.
  if (rc != 0) return "";
  // The output is complete only once the child has ended, so the wait must come before the read.
  waitpid(pid, status, 0);
  return vemtic::test::ReadFile(output_file);
}

// Bytes of one message, by the generated code, by hand and by protoc --encode of the
// schema file: all three must agree.
struct WireCase {
  // message names the type for protoc, and text and build must describe the same content. build is
  // a plain function pointer, so the lambdas in the table cannot capture anything.
  const char* message;
  const char* text;  // protoc's text format
  std::string (*build)();
  std::string bytes;
};

TEST(InstructionSchema, KnownAnswerBytesAgreeWithProtocEncode) {
  const std::vector<WireCase> cases = {
      {"Instruction_Numeric_Request", "instr_type: IMAGE_QUALITY force: true set: true value: 7 camera_index: 2 magic: 12345",
       [] {
         // Each field starts with a tag byte, number << 3 | wire type: field 1 as a varint gives
         // 08, field 6 gives 30. The magic number 12345 needs two varint bytes, low seven bits
         // first: b9 holds 57 and 60 holds 96, and 57 + 96 * 128 = 12345.
         Instruction_Numeric_Request r;
         r.set_instr_type(IMAGE_QUALITY);
         r.set_force(true);
         r.set_set(true);
         r.set_value(7);
         r.set_camera_index(2);
         r.set_magic(12345);
         return r.SerializeAsString();
       },
       std::string("\x08\x03\x10\x01\x18\x01\x20\x07\x28\x02\x30\xb9\x60", 13)},
      {"Instruction_Boolean_Response", "instr_type: PIPE value: true",
       [] {
         // camera_index and magic stay at zero and so take no bytes; only two fields of two bytes
         // each remain.
         Instruction_Boolean_Response r;
         r.set_instr_type(PIPE);
         r.set_value(true);
         return r.SerializeAsString();
       },
       std::string("\x08\x02\x10\x01", 4)},
      {"Instruction_Flag_Request", "instr_type: IS_ONLINE camera_index: -1 magic: 1",
       [] {
         Instruction_Flag_Request r;
         r.set_instr_type(IS_ONLINE);
         // A negative int32 is sign-extended to 64 bits before it is encoded, so -1 takes ten
         // bytes: nine times ff and a final 01.
         r.set_camera_index(-1);
         r.set_magic(1);
         return r.SerializeAsString();
       },
       std::string("\x08\x0f\x18\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01\x20\x01", 15)},
      {"Instruction_Flag_Response", "instr_type: RAV_IDENTIFIAKTION value: \"yes\"",
       [] {
         Instruction_Flag_Response r;
         r.set_instr_type(RAV_IDENTIFIAKTION);
         // Strings are length-delimited, wire type 2: the tag is 2 << 3 | 2 = 12 hex, then comes
         // the length 3 and the characters.
         r.set_value("yes");
         return r.SerializeAsString();
       },
       std::string("\x08\x09\x12\x03yes", 7)},
      {"Instruction_String_Request", "instr_type: LANE_OVERLAY_COL0R set: true value: \"255\" magic: 3",
       [] {
         Instruction_String_Request r;
         r.set_instr_type(LANE_OVERLAY_COL0R);
         r.set_set(true);
         // In the expected bytes the literal is split before 255, because a hex escape takes in
         // every hex digit that follows and \x03 would swallow the text.
         r.set_value("255");
         r.set_magic(3);
         return r.SerializeAsString();
       },
       std::string("\x08\x05\x18\x01\x22\x03" "255" "\x30\x03", 11)},
      {"Instruction_Control_Request", "instr_type: UPDATE_ALL value: -2 magic: 77",
       [] {
         Instruction_Control_Request r;
         r.set_instr_type(UPDATE_ALL);
         // The low seven bits of -2 are 7e, which with the continuation bit make fe; eight times
         // ff and 01 complete the ten bytes.
         r.set_value(-2);
         r.set_magic(77);
         return r.SerializeAsString();
       },
       std::string("\x08\x03\x10\xfe\xff\xff\xff\xff\xff\xff\xff\xff\x01\x18\x4d", 15)},
      // Defaults are not transmitted: a failed reply with nothing else set is empty.
      {"Instruction_Numeric_Response", "instr_type: UNKNOWN_N value: 0",
       [] { return Instruction_Numeric_Response().SerializeAsString(); }, std::string()},
  };
  vemtic::test::TempDir dir;
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.message);
    // Comparing hex text instead of raw strings keeps a failure readable, since the bytes include
    // unprintable ones.
    EXPECT_EQ(Hex(c.build()), Hex(c.bytes));
    ASSERT_TRUE(vemtic::test::WriteFile(dir / "in.txt", c.text));
    int status = -1;
    const std::string encoded =
        RunWithInput({PROTOC_PROGRAM, std::string("--encode=") + c.message, "-I", INSTRUCTION_PROTO_DIR,
                      "instruction.proto"},
                     dir / "in.txt", dir / "out.bin", &status);
    // The exit status has to be checked before the bytes: the last case expects empty output,
    // which a protoc that failed could also leave behind.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Hex(encoded), Hex(c.bytes));
  }
}

// Bytes 08 0f set instr_type to 15, one past the last InstrBoolType member, and 28 01 set field 5,
// camera_index. The parse keeps the number as it is, so code that reads instr_type must expect
// values without a member.
TEST(InstructionSchema, EnumFieldsAreOpenNumbersOutsideTheEnumSurviveParsing) {
  Instruction_Boolean_Request request;
  ASSERT_TRUE(request.ParseFromString(std::string("\x08\x0f\x28\x01", 4)));
  EXPECT_EQ(static_cast<int>(request.instr_type()), 15);
  EXPECT_EQ(request.camera_index(), 1);
  Instruction_Flag_Request big;
  // A number beyond one varint byte survives too: e8 holds 104 and 07 holds 7, and 104 + 7 * 128 =
  // 1000.
  ASSERT_TRUE(big.ParseFromString(std::string("\x08\xe8\x07", 3)));
  EXPECT_EQ(static_cast<int>(big.instr_type()), 1000);
}

// The rule works on parsing as a whole: one bad string makes ParseFromString return false even
// though the other fields are well formed.
TEST(InstructionSchema, StringFieldsThatAreNotUtf8FailToParse) {
  // value = 0xff 0xfe in each of the three string fields.
  const std::string request_bytes("\x08\x0e\x18\x01\x22\x02\xff\xfe", 8);
  // Replies carry value in field 2 (tag 12) and the request in field 4 (tag 22), so the same two
  // bad bytes need a separate message for each layout.
  const std::string reply_bytes("\x08\x0e\x12\x02\xff\xfe", 6);
  Instruction_String_Request request;
  EXPECT_FALSE(request.ParseFromString(request_bytes));
  Instruction_String_Response string_reply;
  EXPECT_FALSE(string_reply.ParseFromString(reply_bytes));
  Instruction_Flag_Response flag_reply;
  EXPECT_FALSE(flag_reply.ParseFromString(std::string("\x08\x0f\x12\x02\xff\xfe", 6)));
  // Valid multi-byte UTF-8 passes.
  EXPECT_TRUE(flag_reply.ParseFromString(std::string("\x08\x0f\x12\x02\xc3\xa4", 6)));
  // ParseFromString clears the message first, so flag_reply can be reused after the failed parse
  // and holds only the new value.
  EXPECT_EQ(flag_reply.value(), "\xc3\xa4");
}

}  // namespace
