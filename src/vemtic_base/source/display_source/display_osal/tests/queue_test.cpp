#include <fcntl.h>
#include <mqueue.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "display_osal/display_osal.h"
#include "display_osal/queue_clock.h"
#include "display_osal/queue_fault.h"
#include "display_std_lib/settings.h"
#include "timing.h"
#include "vemtic_test/temp_root.h"

using osal_test::ElapsedMs;
using osal_test::kAtOnceMs;
using osal_test::kSlackMs;

namespace {

class QueueTest : public testing::Test {
 protected:
  ~QueueTest() override {
    for (auto& n : names_) msgQUnlink(n.c_str());
  }
  mqd_t Create(const std::string& name, int msgs, int size) {
    names_.push_back(name);
    return msgQCreate(name.c_str(), msgs, size, 0);
  }
  static mq_attr Attr(mqd_t q) {
    mq_attr a{};
    mq_getattr(q, &a);
    return a;
  }
  vemtic::test::TempRoot root_;
  std::vector<std::string> names_;
};

long ProcLimit(const char* file) {
  std::ifstream in(std::string("/proc/sys/fs/mqueue/") + file);
  long v = 0;
  in >> v;
  return v;
}

TEST_F(QueueTest, MessagesComeBackByteExactHighestPriorityFirst) {
  mqd_t q = Create("/osal_roundtrip", 10, 64);
  ASSERT_NE(q, 0);
  const uint8_t low[] = {0x00, 0x01, 0xFF, 0x80};
  const uint8_t high[] = {0xAB, 0xCD};
  ASSERT_EQ(msgQSend(q, low, sizeof low, 0, 0), 0);
  ASSERT_EQ(msgQSend(q, high, sizeof high, -1, 5), 0);
  EXPECT_EQ(msgQNumMsgs(q), 2);
  uint8_t buf[64];
  ASSERT_EQ(msgQReceive(q, buf, sizeof buf, 0), 2);
  EXPECT_EQ(0, memcmp(buf, high, 2));
  ASSERT_EQ(msgQReceive(q, buf, sizeof buf, 100), 4);
  EXPECT_EQ(0, memcmp(buf, low, 4));
  EXPECT_EQ(msgQNumMsgs(q), 0);
}

// With standard input closed the system hands out descriptor 0 first: the queue still comes
// back as a usable, non-zero descriptor.
TEST_F(QueueTest, DescriptorZeroIsNoFailure) {
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(close(0), 0);
  const mqd_t q = Create("/osal_fd_zero", 4, 8);
  dup2(saved, 0);
  close(saved);
  ASSERT_GT(q, 0);
  const uint8_t byte = 7;
  ASSERT_EQ(msgQSend(q, &byte, 1, 0, 0), 0);
  uint8_t got = 0;
  EXPECT_EQ(msgQReceive(q, &got, 8, 0), 1);
  EXPECT_EQ(got, 7);
  mq_close(q);
}

TEST_F(QueueTest, NamesArePrivateToTheQueuePrefix) {
  mqd_t q = Create("/osal_private", 2, 8);
  ASSERT_NE(q, 0);
  std::string full = vemtic::settings::QueueName("/osal_private");
  EXPECT_NE(full, "/osal_private");
  mqd_t direct = mq_open(full.c_str(), O_RDONLY);
  ASSERT_NE(direct, static_cast<mqd_t>(-1));
  mq_close(direct);
  EXPECT_EQ(msgQUnlink("/osal_private"), 0);
  EXPECT_EQ(mq_open(full.c_str(), O_RDONLY), static_cast<mqd_t>(-1));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(msgQUnlink("/osal_private"), -1);
}

TEST_F(QueueTest, CapacityIsCappedAtTenThousand) {
  if (ProcLimit("msg_max") < OSAL_MAX_QUEUE_MSGS) GTEST_SKIP() << "msg_max below 10000 (scripts/test.sh raises it)";
  mqd_t q = Create("/osal_big", 20000, 4);
  if (q == 0 && errno == EMFILE)
    GTEST_SKIP() << "the per-user queue memory limit (ulimit -q) is below what 10000 messages take";
  ASSERT_NE(q, 0);
  EXPECT_EQ(Attr(q).mq_maxmsg, 10000);
  EXPECT_EQ(Attr(q).mq_msgsize, 4);
}

TEST_F(QueueTest, AnExistingQueueKeepsItsSizes) {
  mqd_t first = Create("/osal_sizes", 5, 48);
  ASSERT_NE(first, 0);
  mqd_t second = Create("/osal_sizes", 100, 1032);
  ASSERT_NE(second, 0);
  EXPECT_EQ(Attr(second).mq_maxmsg, 5);
  EXPECT_EQ(Attr(second).mq_msgsize, 48);
}

TEST_F(QueueTest, CreateRefusesBadArguments) {
  EXPECT_EQ(msgQCreate(nullptr, 10, 10, 0), 0);
  EXPECT_EQ(Create("/osal_bad", 0, 10), 0);
  EXPECT_EQ(Create("/osal_bad", 10, 0), 0);
  EXPECT_EQ(Create("/osal_bad", 10, static_cast<int>(ProcLimit("msgsize_max")) + 1), 0);
  EXPECT_EQ(msgQUnlink(nullptr), -1);
}

TEST_F(QueueTest, SendTimeOutsOnAFullQueue) {
  mqd_t q = Create("/osal_full", 2, 4);
  ASSERT_NE(q, 0);
  const uint32_t v = 7;
  ASSERT_EQ(msgQSend(q, &v, 4, 0, 0), 0);
  ASSERT_EQ(msgQSend(q, &v, 4, 0, 0), 0);

  long ms = ElapsedMs([&] { EXPECT_EQ(msgQSend(q, &v, 4, 0, 0), -1); });
  EXPECT_LT(ms, kAtOnceMs);
  EXPECT_EQ(errno, EAGAIN);
  // The no-wait mode of the last call does not carry over to the next one.
  ms = ElapsedMs([&] { EXPECT_EQ(msgQSend(q, &v, 4, 200, 0), -1); });
  EXPECT_GE(ms, 195);
  EXPECT_LT(ms, 200 + kSlackMs);
  EXPECT_EQ(errno, ETIMEDOUT);
  ms = ElapsedMs([&] { EXPECT_EQ(msgQTimedSend(q, &v, 4, 30, 0), -1); });
  EXPECT_GE(ms, 28);
  EXPECT_EQ(msgQNumMsgs(q), 2);
}

TEST_F(QueueTest, BlockingSendWaitsForRoom) {
  mqd_t q = Create("/osal_block", 1, 4);
  ASSERT_NE(q, 0);
  const uint32_t a = 1, b = 2;
  ASSERT_EQ(msgQSend(q, &a, 4, 0, 0), 0);
  EXPECT_EQ(msgQSend(q, &a, 4, 0, 0), -1);
  std::atomic<bool> room{false};
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    room = true;
    uint32_t got = 0;
    msgQReceive(q, &got, 4, -1);
  });
  EXPECT_EQ(msgQSend(q, &b, 4, -1, 0), 0);
  EXPECT_TRUE(room.load()) << "the send passed while the queue was full";
  reader.join();
  uint32_t got = 0;
  EXPECT_EQ(msgQReceive(q, &got, 4, 0), 4);
  EXPECT_EQ(got, 2u);
}

TEST_F(QueueTest, TimedSendSucceedsWhenRoomAppears) {
  mqd_t q = Create("/osal_room", 1, 4);
  ASSERT_NE(q, 0);
  const uint32_t a = 1;
  ASSERT_EQ(msgQSend(q, &a, 4, 0, 0), 0);
  std::thread reader([q] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint32_t got = 0;
    msgQReceive(q, &got, 4, -1);
  });
  EXPECT_EQ(msgQSend(q, &a, 4, 5000, 0), 0);
  reader.join();
}

TEST_F(QueueTest, ReceiveTimeOuts) {
  mqd_t q = Create("/osal_recv", 4, 16);
  ASSERT_NE(q, 0);
  char buf[16];
  long ms = ElapsedMs([&] { EXPECT_EQ(msgQReceive(q, buf, sizeof buf, 0), -1); });
  EXPECT_LT(ms, kAtOnceMs);
  EXPECT_EQ(errno, EAGAIN);
  ms = ElapsedMs([&] { EXPECT_EQ(msgQReceive(q, buf, sizeof buf, 30), -1); });
  EXPECT_GE(ms, 28);
  EXPECT_LT(ms, 30 + kSlackMs);

  std::thread writer([q] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    msgQSend(q, "hello", 5, 0, 0);
  });
  EXPECT_EQ(msgQReceive(q, buf, sizeof buf, -1), 5);
  writer.join();
  EXPECT_EQ(std::string(buf, 5), "hello");
}

TEST_F(QueueTest, OversizeAndBadArgumentsFailWithoutHarm) {
  mqd_t q = Create("/osal_limits", 2, 8);
  ASSERT_NE(q, 0);
  char big[9] = "12345678";
  EXPECT_EQ(msgQSend(q, big, 9, 0, 0), -1);
  EXPECT_EQ(errno, EMSGSIZE);
  EXPECT_EQ(msgQSend(q, nullptr, 4, 0, 0), -1);
  EXPECT_EQ(msgQSend(q, nullptr, 0, 0, 0), 0);  // an empty message is a message
  char small[4];
  EXPECT_EQ(msgQReceive(q, small, sizeof small, 0), -1) << "buffer below the message size";
  EXPECT_EQ(msgQReceive(q, nullptr, 8, 0), -1);
  EXPECT_EQ(msgQNumMsgs(q), 1);
  // A descriptor that is not a queue.
  EXPECT_EQ(msgQSend(static_cast<mqd_t>(-1), big, 4, 0, 0), -1);
  EXPECT_EQ(msgQReceive(static_cast<mqd_t>(-1), big, 8, 0), -1);
  EXPECT_EQ(msgQNumMsgs(static_cast<mqd_t>(-1)), -1);
}

// The calendar clock as the queue waits would see it after the master's clock steps: a day off
// the kernel's own in either direction. A wait bounded on that clock would last a day (the
// clock stepped back during the wait, or its deadline set a day ahead) or end at once (a day
// behind). The monotonic clock stays the kernel's; calls of the reader are counted so that a
// test knows when a wait has begun.
std::atomic<long long> calendar_offset_s{0};
std::atomic<int> monotonic_reads{0};

int SteppedCalendar(clockid_t clock, timespec* now) {
  const int rc = clock_gettime(clock, now);
  if (clock == CLOCK_REALTIME) now->tv_sec += static_cast<time_t>(calendar_offset_s.load());
  if (clock == CLOCK_MONOTONIC) ++monotonic_reads;
  return rc;
}

class SteppedCalendarClock {
 public:
  explicit SteppedCalendarClock(long long offset_s) {
    calendar_offset_s = offset_s;
    osal::SetQueueClockReader(&SteppedCalendar);
  }
  ~SteppedCalendarClock() { osal::SetQueueClockReader(nullptr); }
};

// How long a test waits for a call that must end by itself before it counts the call as hung
// (it then frees the call through the queue).
constexpr auto kHung = std::chrono::seconds(10);

TEST_F(QueueTest, TimedWaitsKeepTheirBoundWhenTheCalendarClockSteps) {
  constexpr long long kDay = 24 * 3600;
  for (const long long offset : {kDay, -kDay}) {
    SCOPED_TRACE(offset);
    SteppedCalendarClock stepped(offset);
    const std::string name = "/osal_stepped" + std::to_string(offset > 0);
    mqd_t q = Create(name, 1, 4);
    ASSERT_NE(q, 0);

    // An empty queue: the receive ends at its time-out.
    auto receive = std::async(std::launch::async, [q] {
      uint32_t got = 0;
      const int n = msgQReceive(q, &got, 4, 200);
      return std::make_pair(n, errno);
    });
    if (receive.wait_for(kHung) != std::future_status::ready) {
      const uint32_t release = 0;
      msgQSend(q, &release, 4, 0, 0);
      ADD_FAILURE() << "the timed receive did not end at its time-out";
    }
    EXPECT_EQ(receive.get(), std::make_pair(-1, ETIMEDOUT));

    // A full queue: the send ends at its time-out.
    const uint32_t v = 7;
    ASSERT_EQ(msgQSend(q, &v, 4, 0, 0), 0);
    auto send = std::async(std::launch::async, [q, v] {
      const int rc = msgQSend(q, &v, 4, 200, 0);
      return std::make_pair(rc, errno);
    });
    if (send.wait_for(kHung) != std::future_status::ready) {
      uint32_t got = 0;
      msgQReceive(q, &got, 4, 0);
      ADD_FAILURE() << "the timed send did not end at its time-out";
    }
    EXPECT_EQ(send.get(), std::make_pair(-1, ETIMEDOUT));
    uint32_t got = 0;
    ASSERT_EQ(msgQReceive(q, &got, 4, 0), 4);

    // A message that comes while a long receive waits is taken: the wait did not end early.
    monotonic_reads = 0;
    auto waiting = std::async(std::launch::async, [q] {
      uint32_t value = 0;
      return std::make_pair(msgQReceive(q, &value, 4, 20000), value);
    });
    // The wait has read its deadline and looked at the queue once before it reads the clock again.
    while (monotonic_reads.load() < 2 && waiting.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    const uint32_t message = 42;
    ASSERT_EQ(msgQSend(q, &message, 4, 0, 0), 0);
    ASSERT_EQ(waiting.wait_for(kHung), std::future_status::ready);
    EXPECT_EQ(waiting.get(), std::make_pair(4, 42u));
  }
}

}  // namespace

namespace {

long Limit(const char* name) {
  std::ifstream in(std::string("/proc/sys/fs/mqueue/") + name);
  long value = -1;
  in >> value;
  return value;
}

// Each reason of the kernel in words a person at the console can act on: the queue, the limit
// concerned with its current value, and what to do.
TEST(QueueFault, EachReasonNamesTheQueueTheLimitAndTheRemedy) {
  const long msg_max = Limit("msg_max");
  const long msgsize_max = Limit("msgsize_max");
  ASSERT_GT(msg_max, 0);
  ASSERT_GT(msgsize_max, 0);
  struct Case {
    long depth, size;
    int error;
    std::vector<std::string> texts;
  };
  const std::string max = std::to_string(msg_max);
  const Case cases[] = {
      {msg_max + 1, 96, EINVAL,
       {std::to_string(msg_max + 1) + " messages exceed the limit fs.mqueue.msg_max (/proc/sys/fs/mqueue/msg_max, now " +
            max + "), which binds a process without CAP_SYS_RESOURCE",
        "raise it as root with 'sysctl -w fs.mqueue.msg_max=10000'"}},
      {1, msgsize_max + 1, EINVAL,
       {std::to_string(msgsize_max + 1) + "-byte messages exceed the limit fs.mqueue.msgsize_max",
        "'sysctl -w fs.mqueue.msgsize_max=65536'"}},
      {0, 96, EINVAL, {"the name or the sizes are not valid (fs.mqueue.msg_max now " + max}},
      {100, 96, EMFILE, {"RLIMIT_MSGQUEUE, 'ulimit -q', now ", "remove queues left behind"}},
      {100, 96, ENOMEM, {"is used up by queues of this user's processes"}},
      {100, 96, ENOSPC, {"fs.mqueue.queues_max (/proc/sys/fs/mqueue/queues_max, now "}},
      {100, 96, EACCES, {"the name holds a second '/'"}},
  };
  for (const Case& c : cases) {
    const std::string text = osal::QueueFaultText("/qid_terminal", c.depth, c.size, c.error);
    EXPECT_EQ(text.rfind("cannot make the POSIX queue \"/qid_terminal\" (" + std::to_string(c.depth) + " messages of " +
                             std::to_string(c.size) + " bytes): " + std::strerror(c.error) + ": ",
                         0),
              0u)
        << text;
    for (const std::string& part : c.texts) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

// msgQCreate keeps the reason of its thread's last failure, and a success clears it.
TEST(QueueFault, TheLastFailedCreateOfTheThreadIsKept) {
  vemtic::test::TempRoot root;
  EXPECT_EQ(msgQCreate("/fault_probe", 0, 16, 0), 0);
  EXPECT_NE(osal::LastQueueFault().find("\"/fault_probe\" (0 messages of 16 bytes): Invalid argument"),
            std::string::npos)
      << osal::LastQueueFault();
  std::thread other([] { EXPECT_EQ(osal::LastQueueFault(), ""); });
  other.join();
  const mqd_t queue = msgQCreate("/fault_probe", 2, 16, 0);
  ASSERT_NE(queue, 0);
  EXPECT_EQ(osal::LastQueueFault(), "");
  mq_close(queue);
  msgQUnlink("/fault_probe");
}

}  // namespace
