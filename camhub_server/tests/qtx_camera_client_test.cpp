// QTXCameraClient against a fake viewer over loopback: the ready flag, the 250 ms deadline,
// the three outcomes, the echo check and the log lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "camhub_server/qtx_camera_client.h"
#include "camhub_test/fake_viewer.h"
#include "display_std_lib/logging.h"
#include "vemtic_test/temp_root.h"

namespace {

using camhub::Camhub;
using camhub::QTXCameraClient;
using camhub::test::Act;
using camhub::test::FakeViewer;
using vemtic::log::Capture;
using vemtic::log::Severity;

// Members are built in the order of their declaration and destroyed in reverse, so root_ is in
// place before the viewer and the hub, and the hub with its client goes away while the viewer
// still exists.
class ClientTest : public ::testing::Test {
 protected:
  // A port of 0 leaves SetUp at the first line, and gtest then skips the test body. The client has
  // to be added before client() is used, since getClient(0) refers to it. Each test thus begins
  // with one client at position 0 and the ready flag of camera 0.
  void SetUp() override {
    ASSERT_NE(viewer_.port(), 0);
    hub_.addClient(viewer_.port());
    camhub::test::CreateReadyFlag(0);
    camhub::test::WarmUp(client(), viewer_, 0);
  }
  QTXCameraClient& client() { return hub_.getClient(0); }

  // The index goes into the request only and need not match the client's position in the hub. The
  // default magic 9 is the {9} at the end of the expected log lines.
  static Instruction_Numeric_Request Num(bool set, int value, int index = 0, int magic = 9) {
    Instruction_Numeric_Request r;
    r.set_instr_type(IMAGE_QUALITY);
    r.set_set(set);
    r.set_value(value);
    r.set_camera_index(index);
    r.set_magic(magic);
    return r;
  }

  vemtic::test::TempRoot root_;
  FakeViewer viewer_;
  Camhub hub_;
};

// The out-values start at -5 and true so that both effects show: a call that fails this way leaves
// the value alone but resets not_implemented. The send line is logged before the flag is looked
// up, so it appears although the viewer receives nothing.
TEST_F(ClientTest, WithoutReadyFlagNothingIsSentAndTheCallFailsAtOnce) {
  camhub::test::RemoveReadyFlag(0);
  Capture log;
  int value = -5;
  bool not_implemented = true;
  EXPECT_FALSE(client().NumCommand(Num(true, 5), value, not_implemented));
  EXPECT_FALSE(not_implemented);
  EXPECT_EQ(value, -5);
  EXPECT_TRUE(viewer_.Calls().empty());
  const auto records = log.Records();
  // The size check must be fatal, because the lines below index both records.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "[cam0] Send numeric command [set instr image_quality to 5] {9}");
  EXPECT_EQ(records[0].severity, Severity::verbose);
  EXPECT_EQ(records[1].message, "Camera is not ready yet");
  EXPECT_EQ(records[1].severity, Severity::warning);
}

TEST_F(ClientTest, ReadyFlagIsLookedUpByTheRequestsCameraIndex) {
  int value = 0;
  bool not_implemented = false;
  // The client sits at position 0, but the request names camera 2, whose flag is missing.
  EXPECT_FALSE(client().NumCommand(Num(false, 0, 2), value, not_implemented));
  EXPECT_TRUE(viewer_.Calls().empty());
  // Any kind of entry counts as the flag.
  camhub::test::RemoveReadyFlag(0);
  // The flag here is a directory. With camera 0's flag removed and camera 2's present, the call
  // can pass only if the lookup uses the request's index 2 and not the client's position 0.
  ASSERT_EQ(mkdir(camhub::ReadyFlagPath(2).c_str(), 0700), 0);
  viewer_.SetNumValue(44);
  EXPECT_TRUE(client().NumCommand(Num(false, 0, 2), value, not_implemented));
  EXPECT_EQ(value, 44);
}

TEST_F(ClientTest, RequestTravelsUnchangedWithEveryField) {
  Instruction_Boolean_Request request;
  request.set_instr_type(HEAT);
  request.set_force(true);
  request.set_set(true);
  request.set_value(true);
  request.set_camera_index(0);
  // A negative magic shows that the sign survives the trip.
  request.set_magic(-123456);
  bool value = false;
  bool not_implemented = false;
  ASSERT_TRUE(client().BoolCommand(request, value, not_implemented));
  EXPECT_TRUE(value);
  const auto calls = viewer_.Calls();
  // Fatal, since calls[0] would not exist if the request had not arrived.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "Bool");
  EXPECT_EQ(calls[0].instr_type, HEAT);
  EXPECT_TRUE(calls[0].force);
  EXPECT_TRUE(calls[0].set);
  EXPECT_EQ(calls[0].value, "true");
  EXPECT_EQ(calls[0].magic, -123456);
}

// One row of the outcome table: what the viewer is scripted to do, whether the request is a write,
// and what the caller must see afterwards.
struct OutcomeCase {
  const char* name;
  Act act;
  bool set;
  bool expect_ok;
  bool expect_not_implemented;
  int expect_value;  // the out-value afterwards (starts at -1)
  const char* log;   // a WARN line that must appear ("" for none)
};

// A write succeeds only if type and value both come back; a read needs just the type and takes
// over the value. With kWrongValue the viewer answers 6 to a request holding 5: the read returns
// 6, while the write fails with "Value: 5/6" and leaves -1. In the log line the requested part
// stands before each slash and the answered one behind it.
TEST_F(ClientTest, OutcomesOfANumericCall) {
  const OutcomeCase cases[] = {
      {"write echoed", Act::kEcho, true, true, false, 5, ""},
      {"read answers the viewer's value", Act::kEcho, false, true, false, 31, ""},
      {"read with another value is still a read", Act::kWrongValue, false, true, false, 6, ""},
      {"write answered with another value", Act::kWrongValue, true, false, false, -1,
       "[cam0] NumCommand echo is invalid (IType: image_quality/image_quality, Value: 5/6)! {9}"},
      {"wrong type", Act::kWrongType, false, false, false, -1,
       "[cam0] NumCommand echo is invalid (IType: image_quality/image_contrast, Value: 5/31)! {9}"},
      {"type 0 on a read", Act::kTypeZero, false, false, false, -1,
       "[cam0] NumCommand echo is invalid (IType: image_quality/Unknown num command, Value: 5/0)! {9}"},
      {"type 0 on a write", Act::kTypeZero, true, false, false, -1, "NumCommand echo is invalid"},
      {"not implemented", Act::kCancelled, true, false, true, -1,
       "[cam0] NumCommand - image_quality: Not implemented by camera. {9}"},
  };
  viewer_.SetNumValue(31);
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Capture log;
    // The act is scripted anew for each row, the plain echo included, so no row relies on the one
    // before.
    viewer_.Script("Num", c.act);
    int value = -1;
    // Starts as the opposite of the expected result, so a call that forgets to set it fails the
    // row.
    bool not_implemented = !c.expect_not_implemented;
    // The read's request value is 5 too: a read ignores it.
    EXPECT_EQ(client().NumCommand(Num(c.set, 5), value, not_implemented), c.expect_ok);
    EXPECT_EQ(not_implemented, c.expect_not_implemented);
    EXPECT_EQ(value, c.expect_value);
    if (*c.log) {
      EXPECT_TRUE(log.Contains(Severity::warning, c.log));
    }
    else EXPECT_EQ(log.Count(Severity::warning, ""), 0u);
  }
}

// The ready flag exists and the viewer is up, so the request goes out and only the client's own
// deadline can end the wait.
TEST_F(ClientTest, StalledViewerFailsAfterTheDeadline) {
  viewer_.Script("Flag", Act::kStall);
  Capture log;
  std::string value = "kept";
  bool not_implemented = true;
  Instruction_Flag_Request request;
  request.set_instr_type(TEMPERATURE);
  request.set_magic(4);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client().FlagCommand(request, value, not_implemented));
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound lies 10 ms under the deadline: a timer that fires slightly early passes, a
  // call that fails at once does not.
  EXPECT_GE(took, std::chrono::milliseconds(240));
  // It gives up at its deadline (250 ms), not when the viewer answers (never); the bound tells
  // the two apart however loaded the machine.
  EXPECT_LT(took, std::chrono::milliseconds(10000));
  EXPECT_FALSE(not_implemented);
  EXPECT_EQ(value, "kept");
  // The two 4s are unrelated: the first is gRPC's status code DEADLINE_EXCEEDED, the one in braces
  // is the request's magic.
  EXPECT_TRUE(log.Contains(Severity::warning, "[cam0] FlagCommand Error - 4: Deadline Exceeded {4}"));
}

TEST_F(ClientTest, ViewerGoneWithItsFlagLeftBehindFailsWithTheErrorLine) {
  // Only the server stops. The ready flag from SetUp stays, so the call gets past the flag check
  // and has to fail in gRPC.
  viewer_.Stop();
  Capture log;
  bool value = false;
  bool not_implemented = false;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client().BoolCommand(PIPE, value, true, true, 0, 8, false));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10000));
  EXPECT_FALSE(not_implemented);
  // UNAVAILABLE (14) or DEADLINE_EXCEEDED (4), whichever gRPC reports first.
  EXPECT_EQ(log.Count(Severity::warning, "[cam0] BoolCommand - Error 14: ") +
                log.Count(Severity::warning, "[cam0] BoolCommand - Error 4: "),
            1u);
}

// The result says that the viewer answered, not what it answered: "no" is a success too and
// reaches the caller as text. The severity of the send line depends on the type, debug for
// IS_ONLINE and info for ARTICLE; the third argument adds ", force it".
TEST_F(ClientTest, FlagHandsAnyTextThroughAndLogsIsOnlineAtDebug) {
  viewer_.SetFlagText(IS_ONLINE, "no");
  Capture log;
  std::string value;
  EXPECT_TRUE(client().FlagCommand(IS_ONLINE, value, true, 0, 77));
  EXPECT_EQ(value, "no");
  EXPECT_TRUE(log.Contains(Severity::debug, "[cam0] Send flag command [is_online, force it] {77}"));
  EXPECT_TRUE(client().FlagCommand(ARTICLE, value, false, 0, 78));
  EXPECT_TRUE(log.Contains(Severity::info, "[cam0] Send flag command [article] {78}"));
}

TEST_F(ClientTest, ReplyThatIsNotUtf8FailsTheCall) {
  viewer_.Script("Flag", Act::kInvalidUtf8);
  viewer_.Script("Str", Act::kInvalidUtf8);
  Capture log;
  std::string value = "kept";
  bool not_implemented = false;
  EXPECT_FALSE(client().FlagCommand(SERIALNUMBER, value, false, 0, 1));
  Instruction_String_Request request;
  request.set_instr_type(MAC_ADDRESS);
  EXPECT_FALSE(client().StrCommand(request, value, not_implemented));
  // Both calls were given the same string, so this one check shows that neither wrote a part of
  // its bad reply into it.
  EXPECT_EQ(value, "kept");
  EXPECT_TRUE(log.Contains(Severity::warning, "[cam0] FlagCommand Error - "));
  EXPECT_TRUE(log.Contains(Severity::warning, "[cam0] StrCommand Error - "));
}

// False, 0 and an empty text must count as echoed values and not as a missing answer. Each
// out-value starts with something else, true, 3 and "x", so the change has to come from the call.
TEST_F(ClientTest, WritesOfDefaultValuesPassTheEchoCheck) {
  bool flag = true;
  EXPECT_TRUE(client().BoolCommand(MIRROR, flag, false, true, 0, 1, false));
  EXPECT_FALSE(flag);
  int number = 3;
  EXPECT_TRUE(client().NumCommand(SHIFT_X, number, false, true, 0, 1, 0));
  EXPECT_EQ(number, 0);
  std::string text = "x";
  bool not_implemented = false;
  Instruction_String_Request request;
  request.set_instr_type(TEXT_OVERLAY_TEXT);
  request.set_set(true);
  request.set_force(true);
  Capture log;
  EXPECT_TRUE(client().StrCommand(request, text, not_implemented));
  EXPECT_EQ(text, "");
  // The request sets no magic, hence the {0}.
  EXPECT_TRUE(log.Contains(Severity::verbose, "[cam0] Send string command [set instr text_overlay_text to , force] {0}"));
}

TEST_F(ClientTest, ChannelTargetAndMovedClients) {
  EXPECT_EQ(QTXCameraClient::ChannelTarget(53160), "0.0.0.0:53160");
  // No viewer listens for these clients; creating a gRPC channel does not connect yet, so none is
  // needed.
  QTXCameraClient first(53161);
  first.setUpdating(true);
  // The move must carry the port and the updating mark along with the stub, so that a client moved
  // during an update still counts as updating.
  QTXCameraClient second(std::move(first));
  EXPECT_TRUE(second.hasStub());
  EXPECT_TRUE(second.isUpdating());
  EXPECT_EQ(second.port(), 53161u);
  EXPECT_FALSE(first.hasStub());  // NOLINT(bugprone-use-after-move): the moved-from client holds none
  Camhub hub;
  for (int port : {53160, 53161, 53162}) hub.addClient(port);
  ASSERT_EQ(hub.clients().size(), 3u);
  EXPECT_EQ(hub.getClient(2).port(), 53162u);
  // The earlier clients must still hold their stubs after the later ones were added.
  for (const QTXCameraClient& c : hub.clients()) EXPECT_TRUE(c.hasStub());
  hub.clearClients();
  EXPECT_TRUE(hub.clients().empty());
  EXPECT_FALSE(hub.isUpdateAll());
  hub.setUpdateAll(true);
  EXPECT_TRUE(hub.isUpdateAll());
}

}  // namespace
