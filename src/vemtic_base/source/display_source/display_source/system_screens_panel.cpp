// The Download panel: progress bars and text lines of the download, wrapped to the panel.
#include <cstdio>
#include <mutex>

#include "system_screens_paint.h"
#include "vemtic_engine/PS.h"

namespace vemtic::display::screens {

namespace {

constexpr const char* kPanelFont = "kvfar020";
constexpr double kPanelFontSize = 12;
constexpr double kTextColumn = 200;  // x of the second column
constexpr int64_t kRowPitch = 17;

// End of the character that starts at position i (UTF-8 continuation bytes belong to it), so
// that a cut never splits a character the back-end would then refuse to measure.
size_t CharacterEnd(const std::string& text, size_t i) {
  ++i;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

std::string NextWrappedLine(std::string& rest, double max_width, const TextMeasure& measure) {
  if (rest.empty()) return std::string();
  const size_t start = rest.find_first_not_of(" \t");
  if (start == std::string::npos) {
    rest.clear();
    return std::string();
  }
  rest.erase(0, start);
  if (measure(rest) <= max_width) {
    std::string line;
    line.swap(rest);
    return line;
  }

  // Word by word: the longest run of whole words that stays below the maximum.
  size_t p = 0;
  std::string candidate, previous;
  for (;;) {
    previous = candidate;
    size_t q = rest.find_first_of(" \t", p + 1);
    if (q == std::string::npos) q = rest.size();
    candidate = rest.substr(0, q);
    // The whole rest is known to be too wide, so the loop ends at the latest there.
    if (measure(candidate) >= max_width || q >= rest.size()) break;
    p = q;
  }
  if (!previous.empty()) {
    rest.erase(0, previous.size());  // the blank that ended the line goes with the next call
    return previous;
  }

  // The first word alone is too wide: cut it at the last character that fits, but take one
  // character anyway when not even that fits, so that every call makes progress.
  size_t cut = 0;
  for (size_t next = CharacterEnd(rest, 0); next < rest.size() && measure(rest.substr(0, next)) <= max_width;
       next = CharacterEnd(rest, next)) {
    cut = next;
  }
  if (cut == 0) cut = CharacterEnd(rest, 0);
  std::string line = rest.substr(0, cut);
  rest.erase(0, cut);
  return line;
}

std::vector<PanelLine> PanelLines(const std::vector<DownloadItem>& items, double text_width,
                                  const TextMeasure& measure) {
  std::vector<PanelLine> lines;
  for (const DownloadItem& item : items) {
    if (item.kind == kDownloadText && item.wrap) {
      // An empty text still shows its section on one line.
      std::string rest = item.text;
      bool first = true;
      do {
        PanelLine line;
        line.section = first ? item.section : std::string();
        line.text = NextWrappedLine(rest, text_width, measure);
        lines.push_back(std::move(line));
        first = false;
      } while (!rest.empty());
      continue;
    }
    PanelLine line;
    line.section = item.section;
    line.text = item.text;
    line.kind = item.kind;
    line.percent = item.percent;
    line.current = item.current;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<PanelLine> PanelRows(std::vector<PanelLine> lines, double height, bool autoscroll) {
  int64_t rows = (static_cast<int64_t>(height) - 25) / kRowPitch - 1;
  if (rows < 0) rows = 0;
  const auto count = static_cast<int64_t>(lines.size());
  if (rows >= count) return lines;
  if (autoscroll) {
    lines.erase(lines.begin(), lines.end() - rows);
    return lines;
  }
  lines.resize(static_cast<size_t>(rows));
  if (!lines.empty()) {
    PanelLine& last = lines.back();
    last = PanelLine();
    last.section = "...";
    last.more = true;
  }
  return lines;
}

void Painter::DownloadPanel(double x, double y, double w, double h) {
  if (!pass_.items) return;
  std::vector<DownloadItem> items;
  if (pass_.items_lock) {
    std::lock_guard<std::mutex> hold(*pass_.items_lock);
    items = *pass_.items;
  } else {
    items = *pass_.items;
  }
  if (items.empty()) return;  // no frame, no title: the panel is simply absent

  StateGuard keep(ps_);
  ps_.translate(x, y);
  ps_.setlinewidth(1);
  ps_.newpath();
  ps_.setcolorindex(19);
  ps_.rectfill(0, 0, w, h);
  auto line = [&](double x0, double y0, double x1, double y1) {
    ps_.newpath();
    ps_.moveto(x0, y0);
    ps_.lineto(x1, y1);
    ps_.stroke();
  };
  ps_.setcolorindex(7);
  line(w, h, w, 0);
  line(w, 0, 0, 0);
  ps_.setcolorindex(18);
  line(0, 0, 0, h);
  line(0, h, w, h);

  Text(kPanelFont, kPanelFontSize, 50, h - 22, "Download");
  {
    StateGuard icon(ps_);
    ps_.translate(1, h - 22);
    ps_.scale(0.3, 0.3);
    DrawIcon(Icon::kDownload, 0, 0);
  }

  const TextMeasure measure = [this](const std::string& text) { return TextWidth(text, kPanelFont, kPanelFontSize); };
  const std::vector<PanelLine> rows = PanelRows(PanelLines(items, w - kTextColumn, measure), h, pass_.autoscroll);
  if (pass_.visible_rows) *pass_.visible_rows = static_cast<int32_t>(rows.size());

  for (size_t i = 0; i < rows.size(); ++i) {
    const PanelLine& row = rows[i];
    const double baseline = h - 49 - static_cast<double>(kRowPitch) * static_cast<double>(i);
    Text(kPanelFont, kPanelFontSize, 0, baseline, row.section.c_str());
    if (row.more) continue;
    if (row.kind == kDownloadText) {
      Text(kPanelFont, kPanelFontSize, kTextColumn, baseline, row.text.c_str());
    } else if (row.kind == kDownloadBar) {
      ps_.newpath();
      ps_.rectstroke(kTextColumn, baseline, 100, 12);
      if (row.percent >= 0 && row.percent <= 100) {
        ps_.newpath();
        ps_.rectfill(kTextColumn, baseline, row.percent, 12);
      } else {
        // No total known (or past it): the raw value instead of a bar.
        char value[16];
        std::snprintf(value, sizeof value, "0x%.8x", row.current);
        Text(kPanelFont, 9, kTextColumn + 10, baseline + 1, value);
      }
    }
  }
}

}  // namespace vemtic::display::screens
