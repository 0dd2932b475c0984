// A 20 MiB download through the download mode beside one write+fsync of the same bytes, and
// file_info.ini for 300 files written per file beside the literal rewrite per entry.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display_source/GraphicController.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_source/dnldmode.h"
#include "vemtic_source/ffs.h"
#include "vemtic_test/temp_root.h"

namespace {

constexpr size_t kDownloadBytes = 20u << 20;
constexpr size_t kBlock = 1024;
constexpr size_t kRecord = 2048;
constexpr int kFiles = 300;

// The store below the root's "prj" folder; false when any step of setting it up failed.
bool UseStore(const std::string& dir) {
  return ffs_init() == 0 && ffs_mkdir_path(dir.c_str()) == 0 && ffs_set_download_dir(dir.c_str()) == 0;
}

std::string Payload() {
  std::string data(kDownloadBytes, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + i % 26);
  return data;
}

void BM_DownloadThroughDnldmode(benchmark::State& state) {
  vemtic::test::TempRoot root;
  RuntimeContainer container(640, 480, PostScript::RenderingEngineType::KorvaldeFb, 0,
                             vemtic::display::GraphicControllerServices());
  const std::string dir = root.path() + "/prj/";
  if (!UseStore(dir)) {
    state.SkipWithError("the store cannot be set up");
    return;
  }
  const std::string data = Payload();
  const crc16_t crc = crc16_memory(reinterpret_cast<const uint8_t*>(data.data()), data.size(), crc16_init());
  char crc_text[8];
  snprintf(crc_text, sizeof crc_text, "%04x", crc);
  std::vector<std::string> commands;
  for (size_t i = 0; i < data.size(); i += kBlock) {
    commands.push_back("\x1b$D" + data.substr(i, kBlock) + "," + std::to_string(kBlock) + ";");
  }
  // The master's bytes reach the download mode as the terminal thread hands them on: records
  // of up to 2048 bytes from the terminal queue into the terminal controller.
  std::string stream = std::string("\x1b$BBIGFILE,") + crc_text + ",1;";
  for (const std::string& c : commands) stream += c;
  stream += "\x1b$F;";
  TermCtrlTerminalFactory terminals;
  terminals.make = make_download_terminal;
  for (auto _ : state) {
    std::ostringstream out;
    TermCtrl ctrl(nullptr, &out, nullptr, nullptr, nullptr, nullptr, &container, terminals);
    ctrl.select_terminal(4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
    for (size_t k = 0; k < stream.size(); k += kRecord) {
      ctrl.put_block(bytes + k, static_cast<uint32_t>(std::min(kRecord, stream.size() - k)));
    }
    if (out.str().find("$e;") == std::string::npos) state.SkipWithError("the download was not stored");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
  (void)ffs_set_download_dir("");  // an empty directory is always taken
}

void BM_WriteFsyncReference(benchmark::State& state) {
  vemtic::test::TempRoot root;
  const std::string data = Payload();
  const std::string path = root.path() + "/big.bin";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) state.SkipWithError("write");
    fsync(fd);
    close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}

void BM_InfoFilePerFile(benchmark::State& state) {
  vemtic::test::TempRoot root;
  const std::string dir = root.path() + "/prj/";
  if (!UseStore(dir)) {
    state.SkipWithError("the store cannot be set up");
    return;
  }
  for (auto _ : state) {
    unlink((dir + "file_info.ini").c_str());
    for (int i = 0; i < kFiles; ++i) {
      if (ffs_set_file_info_entry(("FILE" + std::to_string(i)).c_str(), 1, 2) != 0) {
        state.SkipWithError("an entry was not written");
        break;
      }
    }
  }
  (void)ffs_set_download_dir("");  // an empty directory is always taken
}

// The literal form: each entry reads the whole file, replaces or appends its line and
// rewrites the file in place, with a sync after every close.
void PutEntryLiteral(const std::string& file, const std::string& name, const char* key, const std::string& value) {
  const std::string line = "ffs:" + name + "_" + key + "=" + value + "\n";
  const std::string match = "ffs:" + name + "_" + key;
  std::ifstream in(file);
  if (!in) {
    std::ofstream(file, std::ios::app) << line;
    sync();
    return;
  }
  std::string text, piece;
  bool replaced = false;
  while (std::getline(in, piece)) {
    if (piece.find(match) != std::string::npos) {
      text += line;
      replaced = true;
    } else {
      text += piece + "\n";
    }
  }
  in.close();
  if (replaced) {
    std::ofstream(file, std::ios::trunc) << text;
  } else {
    std::ofstream(file, std::ios::app) << line;
  }
  sync();
}

void BM_InfoFileLiteralPerEntry(benchmark::State& state) {
  vemtic::test::TempRoot root;
  const std::string file = root.path() + "/file_info.ini";
  for (auto _ : state) {
    unlink(file.c_str());
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "FILE" + std::to_string(i);
      PutEntryLiteral(file, name, "crc", "1");
      PutEntryLiteral(file, name, "date", "2");
      PutEntryLiteral(file, name, "download", "1");
    }
  }
}

}  // namespace

BENCHMARK(BM_DownloadThroughDnldmode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFsyncReference)->Iterations(1)->Unit(benchmark::kMillisecond);
// Both forms wait on the disk's flushes, whose cost follows whatever else the machine writes at
// the time: several runs of each, compared by their medians.
BENCHMARK(BM_InfoFilePerFile)->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoFileLiteralPerEntry)->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
