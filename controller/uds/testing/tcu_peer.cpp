// The transmission control unit test peer: its own ISO-TP and UDS server.
#include "tcu_peer.h"

#include <openssl/evp.h>

#include <algorithm>

#include "uds/security.h"

namespace uds_testing {

// Plays the TCU's side of the bus. OnSent collects CAN frames into a request, Answer records it
// and applies the configured faults, Serve and ServeProgramming build the reply, and SendResponse
// cuts it into frames. Nothing here waits: replies are scheduled at bus times worked out from the
// time of the received frame. Session, unlock, download and freeze state persist between requests
// and decide what is served, so a tester must change session, unlock and only then program. The
// key that unlocking is checked with is the bytewise XOR of two 16-byte arrays in the default
// setting.
Bytes DefaultModuleKey() {
  const udslib_security_setting_t* s = udslib_DefaultSecuritySetting();
  Bytes key(16);
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(s->secret_block[i] ^ s->table[i]);
  return key;
}

Bytes AesEncrypt(const Bytes& key, const Bytes& block) {
  // Room for two blocks, so pass at most 32 bytes. With padding off a 16-byte block comes out
  // whole from the one update call, n is 16, and no final call is needed.
  Bytes out(32);
  int n = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &n, block.data(), static_cast<int>(block.size()));
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n));
  return out;
}

TcuPeer::TcuPeer() : module_key(DefaultModuleKey()) {}

void TcuPeer::Put(CanBus& bus, int line, uint64_t at_us, Bytes data) {
  CanFrame f;
  f.id = kAnswerId;
  // Fills up to eight bytes: 30 08 02 goes out as 30 08 02 55 55 55 55 55.
  data.resize(8, 0x55);
  f.message.length = 8;
  std::copy(data.begin(), data.end(), f.message.data);
  bus.Schedule(line, at_us, f);
}

void TcuPeer::OnSent(CanBus& bus, int line, const CanFrame& frame, uint64_t time_us) {
  if (frame.id != kRequestId || frame.message.length == 0) return;
  const uint8_t* d = frame.message.data;
  const int length = std::min<int>(frame.message.length, 8);
  switch (d[0] >> 4) {
    case 0: {  // single frame: a whole request
      const int l = d[0] & 0x0F;
      // The length must fit behind the length byte: a three-byte frame can carry at most two.
      // Anything else is dropped without an answer.
      if (l == 0 || l > length - 1) return;
      // A new single frame abandons a half-received segmented request.
      receiving_ = false;
      Answer(bus, line, time_us + answer_delay_us, Bytes(d + 1, d + 1 + l));
      return;
    }
    case 1: {  // first frame of a segmented request
      // Twelve bits of length: 10 14 announces 20 bytes, six of them here and the other 14 in two
      // consecutive frames.
      rx_total_ = static_cast<size_t>((d[0] & 0x0F) << 8 | d[1]);
      rx_.assign(d + 2, d + 8);
      rx_sequence_ = 0;
      rx_in_block_ = 0;
      receiving_ = true;
      in_block_since_us_ = 0;
      const uint64_t at = time_us + kMs;
      if (fault == Fault::kBadFlowControl) {
        Put(bus, line, at, {0x35, 0x00, 0x00});
      } else if (fault == Fault::kOverflowFlowControl) {
        Put(bus, line, at, {0x32, 0x00, 0x00});
      } else if (fault == Fault::kWaits) {
        // With waits = 3 the wait frames go out 1, 11 and 21 ms after the first frame, and the
        // permission to continue at 31 ms.
        for (int i = 0; i < waits; ++i) Put(bus, line, at + static_cast<uint64_t>(i) * 10 * kMs, {0x31, 0x00, 0x00});
        Put(bus, line, at + static_cast<uint64_t>(waits) * 10 * kMs, {0x30, block_size, separation_time});
      } else {
        Put(bus, line, at, {0x30, block_size, separation_time});
      }
      return;
    }
    case 2: {  // consecutive frame of a segmented request
      if (!receiving_) return;
      // The first consecutive frame carries 1, and 15 is followed by 0. A gap or a repeat drops
      // the whole request silently.
      rx_sequence_ = static_cast<uint8_t>((rx_sequence_ + 1) & 0x0F);
      if ((d[0] & 0x0F) != rx_sequence_) {
        receiving_ = false;
        return;
      }
      // The separation time we asked for holds between the consecutive frames of one block.
      if (in_block_since_us_ != 0) {
        least_consecutive_gap_us = std::min(least_consecutive_gap_us, time_us - in_block_since_us_);
        ++consecutive_gaps;
      }
      in_block_since_us_ = time_us;
      // Keeps the padding of the last frame out: of 17 bytes, six came first, then seven, and only
      // four are taken here.
      const size_t n = std::min<size_t>(7, rx_total_ - rx_.size());
      rx_.insert(rx_.end(), d + 1, d + 1 + n);
      if (rx_.size() >= rx_total_) {
        receiving_ = false;
        Answer(bus, line, time_us + answer_delay_us, rx_);
      } else if (block_size != 0 && ++rx_in_block_ == block_size) {
        rx_in_block_ = 0;
        // The next gap spans our flow control and must not count as a separation time.
        in_block_since_us_ = 0;
        Put(bus, line, time_us + kMs, {0x30, block_size, separation_time});
      }
      return;
    }
    case 3: {  // the tester's flow control for our response
      if (!awaiting_fc_) return;
      if ((d[0] & 0x0F) != 0) {
        awaiting_fc_ = false;  // overflow or wait: this peer gives the response up
        return;
      }
      awaiting_fc_ = false;
      if (fault == Fault::kStopAfterFirstFrame) return;
      // The longer of our own gap and the tester's separation time decides the start: a raw 5
      // gives 5 ms against the default 1 ms. Values from 0x80 up are taken as 1 ms.
      SendConsecutives(bus, line, time_us + std::max<uint64_t>(consecutive_gap_us, d[2] < 0x80 ? d[2] * kMs : kMs));
      return;
    }
    default:
      return;
  }
}

void TcuPeer::SendConsecutives(CanBus& bus, int line, uint64_t at_us) {
  int sent = 0;
  while (tx_index_ < tx_.size()) {
    tx_sequence_ = static_cast<uint8_t>((tx_sequence_ + 1) & 0x0F);
    ++sent;
    Bytes cf{static_cast<uint8_t>(0x20 | tx_sequence_)};
    // Changes only the byte sent; the counter goes on, so the third frame also carries 3.
    if (sent == 2 && fault == Fault::kWrongSequence) cf[0] = 0x23;
    const size_t n = std::min<size_t>(7, tx_.size() - tx_index_);
    cf.insert(cf.end(), tx_.begin() + static_cast<ptrdiff_t>(tx_index_), tx_.begin() + static_cast<ptrdiff_t>(tx_index_ + n));
    tx_index_ += n;
    // The lost frame still uses up its data, sequence number and time slot, so the tester sees 1
    // followed by 3.
    if (!(sent == 2 && fault == Fault::kLostConsecutive)) Put(bus, line, at_us, cf);
    at_us += consecutive_gap_us;
  }
}

void TcuPeer::SendResponse(CanBus& bus, int line, uint64_t at_us, const Bytes& response) {
  if (response.size() <= 7) {
    Bytes sf{static_cast<uint8_t>(response.size())};
    sf.insert(sf.end(), response.begin(), response.end());
    if (fault == Fault::kShortSingleFrame) {
      CanFrame f;
      f.id = kAnswerId;
      f.message.length = 3;  // the length byte promises more than the frame holds
      f.message.data[0] = 0x07;
      std::copy_n(response.begin(), std::min<size_t>(2, response.size()), f.message.data + 1);
      // Scheduled directly, because Put would pad the frame to eight bytes and hide the fault.
      bus.Schedule(line, at_us, f);
      return;
    }
    Put(bus, line, at_us, sf);
    return;
  }
  // 800 is 0x320, so the frame starts 13 20, while tx_ holds just the real response and runs out
  // early.
  const size_t announced = fault == Fault::kLongFirstFrame ? 800 : response.size();
  Bytes ff{static_cast<uint8_t>(0x10 | (announced >> 8)), static_cast<uint8_t>(announced & 0xFF)};
  ff.insert(ff.end(), response.begin(), response.begin() + 6);
  tx_ = response;
  tx_index_ = 6;
  tx_sequence_ = 0;
  // The rest is sent from OnSent once the tester's flow control arrives.
  awaiting_fc_ = true;
  Put(bus, line, at_us, ff);
}

void TcuPeer::Answer(CanBus& bus, int line, uint64_t at_us, const Bytes& request) {
  requests.push_back(request);
  // at_us already includes the answer delay; taking it off gives the time the request was
  // complete.
  request_times.push_back(at_us - answer_delay_us);
  // Runs before the fault checks and the serving, so settings changed in the callback already
  // apply to this request.
  if (on_request) on_request(request);
  if (fault == Fault::kSilence || silent.count(request[0]) != 0) return;
  // transfers counts those taken so far: with a setting of 2 the third TransferData is lost.
  // Counting it below keeps the reset from firing again.
  if (request[0] == 0x36 && reset_after_transfers >= 0 && transfers == reset_after_transfers) {
    // Reset in the middle of the download: the request is lost and the TCU starts over.
    ++resets;
    session = 1;
    unlocked = false;
    downloading_ = false;
    ++transfers;
    return;
  }
  // An override bypasses Serve, so the request changes no session, unlock or download state.
  Bytes response = response_override.empty() ? Serve(request) : response_override;
  // Negative responses keep their full length; only positive ones are shortened.
  if (!response.empty() && response[0] != 0x7F && short_answer.count(request[0]) != 0) response.pop_back();
  if (request[0] == 0x23 && response.size() > 1 && response[0] == 0x63 && short_memory_reads > 0) {
    --short_memory_reads;
    response.pop_back();
  }
  // With a count of 2 and the default gap, pending answers go out at once and after 100 ms, and
  // the final one after 200 ms.
  for (int i = 0; i < pending_count; ++i) {
    SendResponse(bus, line, at_us, {0x7F, request[0], 0x78});
    at_us += pending_gap_us;
  }
  SendResponse(bus, line, at_us, response);
}

Bytes TcuPeer::Serve(const Bytes& request) {
  const uint8_t sid = request[0];
  const uint8_t sub = request.size() > 1 ? request[1] : 0;
  // Checked before the service runs, so a configured refusal leaves all state as it was.
  auto negative_code = negative.find(sid);
  if (negative_code != negative.end()) return {0x7F, sid, negative_code->second};
  switch (sid) {
    case 0x10:
      session = sub;
      // Any session change locks the TCU again, even one to the same session. The tester has to
      // unlock after it, not before.
      unlocked = false;
      return {0x50, sub, 0x00, 0x32, 0x01, 0xF4};
    case 0x11:
      ++resets;
      session = 1;
      unlocked = false;
      return {0x51, sub};
    case 0x22: {
      if (request.size() != 3) return {0x7F, sid, 0x13};
      const uint16_t did = static_cast<uint16_t>(request[1] << 8 | request[2]);
      auto it = dids.find(did);
      if (it == dids.end()) return {0x7F, sid, 0x31};
      Bytes r{0x62, request[1], request[2]};
      r.insert(r.end(), it->second.begin(), it->second.end());
      return r;
    }
    case 0x27: {
      if (session == 1) return {0x7F, sid, 0x7F};
      // Odd subfunctions ask for a seed, even ones bring the key.
      if (sub % 2 == 1) {
        if (attempts >= max_attempts) return {0x7F, sid, 0x37};
        last_seed.assign(16, 0);
        // An unlocked TCU answers with 16 zero bytes, which tell the tester that no key is needed.
        if (!zero_seed && !unlocked) {
          for (auto& b : last_seed) b = static_cast<uint8_t>(random_());
          last_seed[0] = 0;  // a leading zero byte must not pass for "unlocked"
        }
        Bytes r{0x67, sub};
        r.insert(r.end(), last_seed.begin(), last_seed.end());
        return r;
      }
      if (last_seed.empty()) return {0x7F, sid, 0x24};
      const Bytes key(request.begin() + std::min<size_t>(2, request.size()), request.end());
      const Bytes expected = AesEncrypt(module_key, last_seed);
      // Cleared before the comparison, so each seed serves one attempt; a second key without a new
      // seed gets 0x24.
      last_seed.clear();
      if (key == expected) {
        unlocked = true;
        attempts = 0;
        return {0x67, sub};
      }
      // With the default of three attempts the first two wrong keys get 0x35 and the third 0x36;
      // later seed requests get 0x37. A reset or session change does not clear the count.
      ++attempts;
      return {0x7F, sid, static_cast<uint8_t>(attempts >= max_attempts ? 0x36 : 0x35)};
    }
    default:
      return ServeProgramming(request);
  }
}

Bytes TcuPeer::ServeProgramming(const Bytes& request) {
  const uint8_t sid = request[0];
  // Reads big-endian without a bounds check: each case must test the request's size before calling
  // it.
  auto be = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | request[at + static_cast<size_t>(i)];
    return v;
  };
  // Writing, erasing, downloading and the dependency check need both; freezing needs just the
  // unlock.
  const bool programming = session == 2 && unlocked;
  switch (sid) {
    case 0x2E: {
      if (request.size() < 4) return {0x7F, sid, 0x13};
      if (!programming) return {0x7F, sid, 0x33};
      dids[static_cast<uint16_t>(be(1, 2))] = Bytes(request.begin() + 3, request.end());
      return {0x6E, request[1], request[2]};
    }
    case 0x31: {
      if (request.size() < 4 || request[1] != 0x01) return {0x7F, sid, 0x13};
      const uint16_t routine = static_cast<uint16_t>(be(2, 2));
      auto nrc = negative_routine.find(routine);
      if (nrc != negative_routine.end()) return {0x7F, sid, nrc->second};
      switch (routine) {
        case 0xFF00: {
          if (!programming) return {0x7F, sid, 0x33};
          // Eleven bytes: 31 01 FF 00, the format byte 33, then three bytes each of start and
          // length.
          if (request.size() != 11 || request[4] != 0x33) return {0x7F, sid, 0x13};
          const uint32_t start = be(5, 3), length = be(8, 3);
          if (uint64_t{start} + length > kFlashSize) return {0x7F, sid, 0x31};
          std::fill(flash.begin() + start, flash.begin() + start + length, 0xFF);
          erased.emplace_back(start, length);
          return {0x71, 0x01, 0xFF, 0x00};
        }
        case 0xFF01:
          if (!programming) return {0x7F, sid, 0x33};
          dependencies_checked = true;
          return {0x71, 0x01, 0xFF, 0x01};
        case 0xF001:
          if (!unlocked) return {0x7F, sid, 0x33};
          frozen = true;
          return {0x71, 0x01, 0xF0, 0x01, freeze_status};
        case 0xF002:
          frozen = false;
          return {0x71, 0x01, 0xF0, 0x02};
        default:
          return {0x7F, sid, 0x31};
      }
    }
    case 0x34: {
      if (!programming) return {0x7F, sid, 0x33};
      if (request.size() != 9 || request[1] != 0x00 || request[2] != 0x33) return {0x7F, sid, 0x13};
      download_at_ = be(3, 3);
      download_end_ = download_at_ + be(6, 3);
      // The end is exclusive, so a download may finish exactly at kFlashSize.
      if (download_end_ > kFlashSize) return {0x7F, sid, 0x31};
      download_counter_ = 1;
      downloading_ = true;
      downloads.emplace_back(download_at_, download_end_ - download_at_);
      // 20 announces two length bytes. The default gives 74 20 03 02, 770 bytes a request, of
      // which 768 are data after the service byte and the counter.
      return {0x74, 0x20, static_cast<uint8_t>(max_block_length >> 8), static_cast<uint8_t>(max_block_length)};
    }
    case 0x36: {
      ++transfers;
      if (!downloading_) return {0x7F, sid, 0x24};
      if (request.size() < 2 || request[1] != download_counter_) return {0x7F, sid, 0x73};
      const size_t n = request.size() - 2;
      if (download_at_ + n > download_end_) return {0x7F, sid, 0x71};
      std::copy(request.begin() + 2, request.end(), flash.begin() + download_at_);
      download_at_ += static_cast<uint32_t>(n);
      piece_sizes.push_back(n);
      // Eight bits wide, so 255 is followed by 0. It advances only on success, and a piece sent
      // twice gets 0x73.
      ++download_counter_;
      return {0x76, request[1]};
    }
    case 0x37:
      // The exit is accepted only when exactly the announced number of bytes has arrived.
      if (!downloading_ || download_at_ != download_end_) return {0x7F, sid, 0x24};
      downloading_ = false;
      return {0x77};
    case 0x23: {
      if (request.size() != 7 || request[1] != 0x14) return {0x7F, sid, 0x13};
      if (!frozen) return {0x7F, sid, 0x22};
      const uint32_t address = be(2, 4);
      const uint8_t size = request[6];
      // For a collective of 100 bytes, 16 bytes from offset 84 are served and from offset 85
      // refused. The sums are 64 bits wide because the area lies near the top of the address
      // space.
      if (address < collective_address || uint64_t{address} + size > uint64_t{collective_address} + collective.size())
        return {0x7F, sid, 0x31};
      Bytes r{0x63};
      const size_t from = address - collective_address;
      r.insert(r.end(), collective.begin() + static_cast<ptrdiff_t>(from),
               collective.begin() + static_cast<ptrdiff_t>(from + size));
      return r;
    }
    default:
      return {0x7F, sid, 0x11};
  }
}

Bytes TcuPeer::BlockList(const std::vector<std::pair<uint32_t, bool>>& blocks) {
  Bytes r(333, 0);
  r[0] = static_cast<uint8_t>(blocks.size());
  for (size_t i = 0; i < blocks.size() && i < 18; ++i) {
    // Entries of 18 bytes follow the count byte: the second starts at 19 and the eighteenth ends
    // at 324. The remaining eight bytes stay zero.
    uint8_t* e = r.data() + 1 + 18 * i;
    e[0] = static_cast<uint8_t>(blocks[i].first >> 16);
    e[1] = static_cast<uint8_t>(blocks[i].first >> 8);
    e[2] = static_cast<uint8_t>(blocks[i].first);
    for (int k = 0; k < 12; ++k) e[3 + k] = static_cast<uint8_t>('A' + k);
    const uint8_t status = blocks[i].second ? 0x00 : 0xFF;
    e[15] = e[16] = e[17] = status;
  }
  return r;
}

void TcuPeer::LoadIdentity(const ImageIdentity& id, const std::string& tcu_hw_partnr, const std::string& boot_loader) {
  Bytes text(32);
  PutText(text, 0, id.ident_text, 32);
  dids[0xFEE6] = text;
  Bytes hw(16);
  PutText(hw, 0, tcu_hw_partnr, 16);
  dids[0xF1F6] = hw;
  // The text fields sit at the offsets TcuImage uses within its identification area, so both can
  // describe the same unit. The first 24 bytes stay blanks.
  Bytes sg(60, 0x20);
  PutText(sg, 24, id.sw_partnr, 12);
  PutText(sg, 36, id.versions, 12);
  PutText(sg, 48, id.hw_partnr, 12);
  dids[0x2302] = sg;
  dids[0xF180] = Bytes(boot_loader.begin(), boot_loader.end());
  dids[0xFE94] = BlockList({{0x10000, true}, {0x1C000, true}, {0x40000, true}});
}

void TcuPeer::LoadCollective(uint8_t state) {
  // Address and length are copied now, so set collective and collective_address before the call.
  // The length goes out as two bytes: 300 becomes 01 2C.
  const uint32_t a = collective_address;
  const size_t n = collective.size();
  dids[0x2401] = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16), static_cast<uint8_t>(a >> 8),
                  static_cast<uint8_t>(a)};
  dids[0x2402] = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  dids[0x2403] = {state};
}

}  // namespace uds_testing
