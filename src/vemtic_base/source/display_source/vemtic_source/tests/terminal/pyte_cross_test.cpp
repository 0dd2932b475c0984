// Cross-check with pyte: random streams of the subset both read alike (explicit moves inside
// the screen, CR, LF, BS, text) give the same cursor and the same character in every cell.
// The cells are read from what the terminal shows where: a legacy back-end that notes each
// shown character at the cell of its current point.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "ps_legacy/PS_Legacy.h"
#include "terminal_fixture.h"

namespace terminal_test {
namespace {

constexpr int kColumns = 80, kRows = 24;

class CellNotingLegacy : public PS_Legacy {
 public:
  CellNotingLegacy(RuntimeContainer& c, uint8_t* frame) : PS_Legacy(c, 640, 480, frame, 1) { Clear(); }
  void Clear() { cells.assign(kRows, std::string(kColumns, ' ')); }
  void moveto(double x, double y) override {
    x_ = x;
    y_ = y;
    PS_Legacy::moveto(x, y);
  }
  void show(const char* text) override {
    // Cells are 8 x 20: row r has its lower edge at 480 - 20 r.
    const int column = static_cast<int>(x_) / 8, row = (480 - static_cast<int>(y_)) / 20 - 1;
    if (text[0] && column >= 0 && column < kColumns && row >= 0 && row < kRows) cells[row][column] = text[0];
    PS_Legacy::show(text);
  }
  std::vector<std::string> cells;

 private:
  double x_ = 0, y_ = 0;
};

std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t k = 0; k + 1 < hex.size(); k += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
  return out;
}

TEST(PyteCrossCheck, RandomStreams) {
  Screen s;
  const std::string path = s.root.path() + "/pyte_streams.txt";
  const vemtic::CommandResult result = vemtic::Commands().Run(
      {"/usr/bin/python3", std::string(TERMINAL_TEST_DIR) + "/pyte_streams.py", "4711", "300", path},
      std::chrono::milliseconds(30000));
  ASSERT_TRUE(result.ok()) << result.output;

  CellNotingLegacy noting(*s.container, s.page(0));
  PS* legacy = s.container->GetTerminalBackend();
  s.container->SetTerminalBackend(&noting);
  std::ifstream in(path);
  std::string word, value;
  int streams = 0;
  size_t drawn = 0;  // cells with a character: the comparison is not one of blank screens
  while (in >> word >> value) {
    ASSERT_EQ(word, "stream");
    const std::string bytes = Unhex(value);
    int column = 0, row = 0;
    in >> word >> column >> row;
    std::vector<std::string> expected(kRows);
    for (auto& line : expected) {
      in >> word >> value;
      line = Unhex(value);
    }
    noting.Clear();
    TermCtrl ctrl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, s.container.get());
    for (char b : bytes) ctrl.put_char(static_cast<uint8_t>(b));
    ++streams;
    for (const auto& line : noting.cells) drawn += line.size() - std::count(line.begin(), line.end(), ' ');
    EXPECT_EQ(ctrl.geometry().column, column) << "stream " << streams;
    EXPECT_EQ(ctrl.geometry().row, row) << "stream " << streams;
    for (int r = 0; r < kRows; ++r) EXPECT_EQ(noting.cells[r], expected[r]) << "stream " << streams << " row " << r + 1;
    if (HasFailure()) break;
  }
  s.container->SetTerminalBackend(legacy);
  EXPECT_EQ(streams, 300);
  EXPECT_GT(drawn, 10000u);
}

}  // namespace
}  // namespace terminal_test
