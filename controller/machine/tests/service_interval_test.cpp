// Service interval through the root player: due times, the confirmation key, reminders and the
// service messages on their edges.
#include <gtest/gtest.h>

#include "machine_roots.h"

namespace machine_test {
namespace {

// Checks service due times, the confirmation key and the messages by playing hours, key and reset
// into ServiceRoot. Each test sets the parameters, installs the root, fills the retained cells and
// then runs the script. Since the root reads its cells before it calls the operator, a service
// taken in one cycle is looked for under "stored" in the next.
void Parameters(RootPlayer& p, bool customer) {
  p.SetParameter("CXServiceIntervalEna", 1);
  p.SetParameter("CDServiceInterval", 500);
  p.SetParameter("CDServiceUnblockBefore", 50);
  p.SetParameter("CDServiceUnblockAfter", 20);
  p.SetParameter("CDServiceDriverAckTm", 10);
  p.SetParameter("CDServiceProfileID", 7);
  p.SetParameter("CXServiceCustomerEna", customer);
}

// Stored service data: counter, last regular, last customer, last acknowledgement.
void Stored(int32_t counter, int32_t regular, int32_t customer, int32_t acknowledge) {
  // Offsets 3 and 4 are skipped because ServiceRoot never writes them either; the acknowledgement
  // sits at offset 5.
  RetainWrite_Int_QTX_Lib(kServiceCells, counter);
  RetainWrite_Int_QTX_Lib(kServiceCells + 1, regular);
  RetainWrite_Int_QTX_Lib(kServiceCells + 2, customer);
  RetainWrite_Int_QTX_Lib(kServiceCells + 5, acknowledge);
}

// The later of the two services plus the 50 h unblock time is rounded up to the interval: 440
// gives 490 and so 500, but 460 gives 510 and so 1000. With customer services the step is 250, and
// "cust" is 1 at its odd multiples: 460 gives 510 and so 750. The last case ends just below
// INT32_MAX, where one more interval would overflow.
TEST(ServiceInterval, DueTimeIsTheFirstMultipleOfTheIntervalBeyondTheUnblockTime) {
  struct Case {
    bool customer;
    int32_t regular, customer_service;
    const char* due;
    const char* customer_next;
  } cases[] = {{false, 440, 0, "500", "0"}, {false, 460, 0, "1000", "0"}, {true, 260, 0, "500", "0"},
               {true, 0, 0, "250", "1"},    {true, 0, 460, "750", "1"},    {false, 2147483000, 0, "2147483500", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.regular);
    RootPlayer p;
    ServiceRoot root;
    Parameters(p, c.customer);
    p.SetRoot(root.Make());
    Stored(0, c.regular, c.customer_service, 0);
    p.script().Set("hours", 0, 100);
    p.Run(1);
    EXPECT_EQ(p.table().Value("due", 0), c.due);
    EXPECT_EQ(p.table().Value("cust", 0), c.customer_next);
  }
}

class Service : public ::testing::Test {
 protected:
  std::string Col(const char* name, int first, int count = 1) const { return p.table().Column(name, first, count); }
  // Shows eight rows from three before the given one, and clamps the start to 0 for early rows.
  std::string Table(int around) const { return "\n" + p.table().Print(around > 3 ? around - 3 : 0, 8); }
  RootPlayer p;
  ServiceRoot root;
};

// At 240 h the customer service due at 250 is inside its window, open from 200, so the first press
// stores 240 in the customer cell. The next due time is then 500 with a window from 450, so the
// second press at 241 h only stores an acknowledgement and sends no message. The key returns to 0
// in between to make the second press a new one.
TEST_F(Service, ConfirmationKeyStoresACustomerServiceOrAnAcknowledgement) {
  Parameters(p, true);
  p.SetRoot(root.Make());
  Stored(0, 0, 0, 0);
  p.script()
      .Set("hours", 0, 240)
      .Set("key", 3, SERVICE_CONFIRM_KEY)
      .Set("key", 4, 0)
      .Set("hours", 6, 241)
      .Set("key", 8, SERVICE_CONFIRM_KEY)
      .Set("key", 9, 0);
  p.Run(10);
  EXPECT_EQ(Col("cust", 2), "1");
  EXPECT_EQ(Col("stored", 4), "0/0/240/0") << Table(4);
  EXPECT_EQ(Col("puts", 3), "8700A10F+");
  EXPECT_EQ(Col("due", 4), "500");  // the customer service at 240 h moved the due time on
  EXPECT_EQ(Col("cust", 4), "0");
  EXPECT_EQ(Col("stored", 9), "0/0/240/241") << Table(9);
  EXPECT_EQ(Col("puts", 8), "-");
  const auto& puts = p.rt().Messages().puts;  // the window message of cycle 1, then the confirmation
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[1].code, 0x8700A10Fu);
  EXPECT_EQ(puts[1].value1, 7u);
  EXPECT_EQ(puts[1].value2, 240u);
}

// With 500 h due, the limits are 450 for the window and 520 for overdue. The hours 455, 501 and
// 521 each lie just past a limit, so the flags take over from one another in cycles 3, 6 and 9.
TEST_F(Service, RemindersAndMessagesFollowTheHoursOnTheirEdges) {
  Parameters(p, false);
  p.SetRoot(root.Make());
  Stored(5, 0, 0, 0);
  p.script()
      .Set("reset", 0, 1)  // already set at the start: no reset pulse
      .Set("reset", 1, 0)
      .Set("hours", 0, 440)
      .Set("hours", 3, 455)
      .Set("hours", 6, 501)
      .Set("hours", 9, 521)
      .Set("reset", 12, 1);
  p.Run(16);
  EXPECT_EQ(Col("pulse", 0, 16), "0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0");
  EXPECT_EQ(Col("window", 2, 5), "0 1 1 1 0") << Table(3);
  EXPECT_EQ(Col("duenow", 5, 5), "0 1 1 1 0");
  EXPECT_EQ(Col("over", 8, 6), "0 1 1 1 1 0");
  EXPECT_EQ(Col("puts", 0, 16), "- - - 8700A115+ - - - - - 8700A116+ - - 8700A118+ - - -") << Table(12);
  EXPECT_EQ(Col("stored", 13), "6/521/0/0");
  // The reset at 521 h gives 571 with the unblock time, hence 1000, and 1000 - 521 leaves 479.
  EXPECT_EQ(Col("due", 13), "1000");
  EXPECT_EQ(Col("left", 13), "479");
  // Priorities: the window message unaware, overdue a warning, a late reset info.
  const auto& puts = p.rt().Messages().puts;
  ASSERT_EQ(puts.size(), 3u);
  EXPECT_EQ(puts[1].value2, 521u);
  EXPECT_NE(puts[0].priority, puts[1].priority);
  EXPECT_NE(puts[1].priority, puts[2].priority);
}

// The early reset at 100 h gives 150 and leaves 500 due, whereas the one at 480 h gives 530 and
// moves it to 1000. Releasing the reset in cycle 3 is what lets cycle 6 raise a second pulse.
TEST_F(Service, ResetEarlyAndInTimeRaiseTheirOwnMessages) {
  Parameters(p, false);
  p.SetRoot(root.Make());
  Stored(0, 0, 0, 0);
  p.script().Set("hours", 0, 100).Set("reset", 2, 1).Set("reset", 3, 0);
  p.script().Set("hours", 5, 480).Set("reset", 6, 1).Set("reset", 7, 0);
  p.Run(9);
  EXPECT_EQ(Col("puts", 2), "8700A119+");  // before the window of 500 h
  EXPECT_EQ(Col("due", 3), "500");
  EXPECT_EQ(Col("puts", 5, 2), "8700A115+ 8700A117+") << Table(6);  // inside the window of 500 h
  EXPECT_EQ(Col("due", 7), "1000");
}

}  // namespace
}  // namespace machine_test
