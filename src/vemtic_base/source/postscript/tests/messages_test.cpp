// Faults that the tables do not return are reported as message records on the message queue.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "message_component/test_message_store.h"
#include "snapshot_fixture.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_test/temp_root.h"

namespace {

// Both tests open the store before they touch a table, so the records a fault leaves are there to
// read back.
class TableMessages : public testing::Test {
 protected:
  std::vector<msg_record_t> Records() { return store_.Records(); }

  vemtic::test::TempRoot root_;
  vemtic::test::MessageStore store_;
};

TEST_F(TableMessages, TooManyPagesInASnapshotAreReportedAsAnError) {
  ASSERT_TRUE(store_.open());
  SnapshotBytes b;
  // 151 is one more than the 150 pages a table takes. The bytes end with this count, so the error
  // has to come from the number itself and not from reading any page.
  b.Header(0, 0, 0).I32(0).I32(151);
  CPSTab table;
  std::istringstream in(b.str());
  EXPECT_EQ(table.Deserialize(in, PSTAB_SNAPSHOT_FULL), PS_ERR_PAGE_TABLE_FULL);
  const std::vector<msg_record_t> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, PS_ERR_PAGE_TABLE_FULL);
  // The comparison covers bits 12 to 15 of the flags; the remaining bits may hold anything.
  EXPECT_EQ(records[0].flags & 0xF000u, 0xA000u);
}

TEST_F(TableMessages, PagesBeyond150AreReportedOnePerPage) {
  ASSERT_TRUE(store_.open());
  namespace op = PsOpcode;
  CPSTab t;
  t.AppendWord(op::NOPERATION);
  // 152 pages are two over the limit: the table keeps 150 of them, and the remaining two leave one
  // record each, which gives the two records expected below.
  for (int p = 0; p < 152; ++p) {
    const int name = t.AddStringConstant(("page" + std::to_string(p)).c_str(), false, false);
    t.AppendWords(op::PAGE, op::PROC_BEGIN, op::PROC_NAME, static_cast<uint32_t>(name));
    for (int w = 0; w < 11; ++w) t.AppendWord(op::NOPERATION);
  }
  t.BuildPageTable();
  EXPECT_EQ(t.GetPageCount(), 150);
  const std::vector<msg_record_t> records = Records();
  ASSERT_EQ(records.size(), 2u);
  for (const msg_record_t& r : records) EXPECT_EQ(r.code, PS_ERR_PAGE_TABLE_FULL);
}

}  // namespace
