// The reprogramming layer's outside input: S-record images and "raroda.cnf" from the removable
// card, and the identification and block-list answers of the transmission control unit.
//
// Input: a mode byte, then
//   mode 0: a piece-size byte, then the image text: checked, identified, every block handed out
//   mode 1: a machine-variant byte (spectype), then the configuration text: read, and the image
//           selection operator run over it (with a valid image "tcu.s37" on the card)
//   mode 2: answers: (selector, length, bytes)... for 0xFEE6, 0xF1F6, 0x2302, 0xF180, 0xFE94 (its
//           parts appended) and the RequestDownload piece size; the identification is read and an image whose
//           identification text is the 0xFEE6 answer is programmed
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "ctl/binding.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "fuzz_runtime.h"
#include "tcu_image.h"
#include "tcu_peer.h"
#include "uds/flashing.h"
#include "uds/reprog.h"

namespace {

struct World {
  ctl_host::TempDir dir;
  std::unique_ptr<ctl_host::HostRuntime> rt;
  raroda_diag_ring_buf_t ring;
  std::string card;
};

World& TheWorld() {
  static World* w = [] {
    auto* world = new World;
    world->rt = uds_fuzz::QuietRuntime(world->dir.path());
    world->card = world->dir.path() + "/CF2/";
    ::mkdir(world->card.c_str(), 0755);
    raroda_diag_buf_init(&world->ring);
    praroda_diag_ring_buf = &world->ring;
    udslib_init();
    world->rt->SetBusyClock(50, 600000);
    return world;
  }();
  return *w;
}

void HandOutEveryBlock(uint32_t maximum) {
  static uint8_t buffer[1024];
  for (uint32_t b = 0; b < FileReader__GetNumberOfBlocks(); ++b) {
    uint32_t length = 0;
    uint32_t r = FileReader__GetFirstTelegram(b, buffer, maximum, &length);
    for (int guard = 0; r == UDS_OK && length > 0 && guard < 20000; ++guard) {
      r = FileReader__GetNextTelegram(buffer, maximum, &length);
    }
  }
  uint32_t start = 0, size = 0;
  FileReader__GetAllBlocksRange(&start, &size);
}

void Images(World& w, const uint8_t* data, size_t size) {
  const uint32_t maximum = size > 0 ? uint32_t{data[0]} * 3u + 1u : 766u;
  const std::string text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  uds_testing::WriteFile(w.card + "f.s37", text);
  T_VERSION v;
  std::memset(&v, 0x5A, sizeof v);
  if (FileReader__RetrieveSoftwareIdentifications("CF2:\\f.s37", &v) == UDS_OK) {
    if (strnlen(v.ident_text, sizeof v.ident_text) == sizeof v.ident_text) __builtin_trap();
  }
  if (FileReader__AccessFileContent("CF2:\\f.s37", &v) == UDS_OK) HandOutEveryBlock(maximum);
  FileReader__CloseDownloadFile();
}

void Configuration(World& w, const uint8_t* data, size_t size) {
  const int32_t spec_type = size > 0 ? data[0] : 0;
  const std::string text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
  uds_testing::WriteFile(w.card + "raroda.cnf", text);
  _raroda_conf_file_t conf;
  raroda_read_conf_file(RARODA_CONF_FILE, spec_type, &conf);
  if (strnlen(conf.image_name, sizeof conf.image_name) == sizeof conf.image_name) __builtin_trap();
  outC_opLoadImgFile_UDS_Lib out;
  opLoadImgFile_init_UDS_Lib(&out);
  opLoadImgFile_UDS_Lib(kcg_true, spec_type, &out);
  std::remove((w.card + "openfile.log").c_str());
}

void Answers(World& w, const uint8_t* data, size_t size) {
  uds_testing::TcuPeer tcu;
  static const uint16_t kDids[5] = {0xFEE6, 0xF1F6, 0x2302, 0xF180, 0xFE94};
  size_t pos = 0;
  while (pos + 2 <= size) {
    const uint8_t selector = data[pos] % 6;
    const size_t n = std::min<size_t>(data[pos + 1], size - pos - 2);
    const uint8_t* bytes = data + pos + 2;
    if (selector == 5) {
      tcu.max_block_length = static_cast<uint16_t>(n >= 2 ? bytes[0] << 8 | bytes[1] : 0x0302);
    } else if (selector == 4) {  // the block list is longer than one length byte says: in parts
      tcu.dids[0xFE94].insert(tcu.dids[0xFE94].end(), bytes, bytes + n);
    } else {
      tcu.dids[kDids[selector]] = uds_testing::Bytes(bytes, bytes + n);
    }
    pos += 2 + n;
  }
  w.rt->Can().AddPeer(1, &tcu);
  reprogEng__Init();
  upload_manager__Init();
  diagEngine__SetDiagnosisEngineMode(DIAG_IDLE);
  w.rt->ArmWatchdog();
  T_VERSION v;
  reprogEng__GetTCUVersion(1, &v);
  uds_testing::ImageIdentity id;
  id.ident_text = v.ident_text;
  uds_testing::WriteFile(w.card + "tcu.s37", uds_testing::S3Text(uds_testing::TcuImage(id, 0x30000, 0x160, 0xC0)));
  uint8_t flash_result = 0;
  raroda_download_component(1, "", "CF2:\\tcu.s37", &flash_result);
  w.rt->Can().ClearPeers();
  w.rt->Wait(200);  // late answers arrive with no one waiting and are drained
  for (int i = 0; i < 1000; ++i) {
    uint32_t id_out = 0, flag = 0;
    can_message_t f;
    ctl::CallCore<ctl_rt::slot::kCanReceive>(1, &id_out, &f, &flag);
    if (flag == 0) break;
  }
  raroda_diag_buf_init(&w.ring);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      Images(w, data + 1, size - 1);
      break;
    case 1:
      Configuration(w, data + 1, size - 1);
      break;
    default:
      Answers(w, data + 1, size - 1);
      break;
  }
  return 0;
}
