/*
 * Cuts output into blocks that fit the caller's buffer: write splits long data, write_block copies
 * each piece, and HandOver passes a full block to the callback and empties the buffer. Destruction
 * also hands over a partial block, so the buffer and whatever the callback uses must outlive the
 * object.
 */
#include "buffered_stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

buffered_stream::buffered_stream(char* buffer, int size, BlockCallback callback)
    : out_stream_(&storage_), buffer_(buffer), size_(size > 0 && buffer ? size : 0), callback_(std::move(callback)) {
  if (size_ > 0) std::memset(buffer_, 0, static_cast<std::size_t>(size_));
  storage_.Reset(buffer_, size_);
}

buffered_stream::~buffered_stream() { flush(); }

void buffered_stream::write(const char* data, std::streamsize n) {
  if (n <= 0) return;
  if (size_ <= 0) {
    write_block(data, n);
    return;
  }
  while (n > size_) {
    write_block(data, size_);
    data += size_;
    n -= size_;
  }
  write_block(data, n);
}

void buffered_stream::Put(const char* data, std::streamsize n) {
  out_stream_.write(data, n);
  if (!out_stream_.good()) {
    std::fprintf(stderr, "internal error: out_stream.good()\n");
    std::abort();
  }
}

void buffered_stream::write_block(const char* data, std::streamsize n) {
  if (n <= 0) return;
  if (n > size_) {
    refused_ |= std::ios_base::badbit;
    return;
  }
  if (fill_ + n < size_) {
    Put(data, n);
    fill_ += static_cast<int>(n);
  } else if (fill_ + n == size_) {
    Put(data, n);
    fill_ += static_cast<int>(n);
    HandOver();
  } else {
    // Size 10, fill_ 7 and n 5: 3 bytes complete the block, and after HandOver the other 2 start
    // the next one.
    const int first = size_ - fill_;
    Put(data, first);
    fill_ = size_;
    HandOver();
    Put(data + first, n - first);
    fill_ = static_cast<int>(n - first);
  }
}

void buffered_stream::HandOver() {
  out_stream_.flush();
  if (callback_) callback_(buffer_, fill_);
  total_ += fill_;
  if (size_ > 0) std::memset(buffer_, 0, static_cast<std::size_t>(size_));
  fill_ = 0;
  // Put aborts on a full stream buffer, so its write position must go back to the start whenever
  // fill_ does.
  storage_.Reset(buffer_, size_);
  out_stream_.clear();
}

void buffered_stream::flush() {
  if (fill_ > 0) HandOver();
}

std::ios_base::iostate buffered_stream::state() const { return out_stream_.rdstate() | refused_; }
