#pragma once
// Output streams of the snapshot writer: one interface, so that a snapshot can go to a file
// (through a standard output stream) or, block by block through a fixed buffer, to a callback.
#include <functional>
#include <ios>
#include <ostream>
#include <streambuf>

class ostream_Wrapper_Interface {
 public:
  virtual ~ostream_Wrapper_Interface() = default;
  virtual void write(const char* data, std::streamsize n) = 0;
  virtual void flush() = 0;
  // Completes the output: a buffered stream hands over what it still holds.
  virtual void finish() = 0;
  virtual bool good() const = 0;
  // The error state of the underlying standard stream, 0 when good.
  virtual std::ios_base::iostate state() const = 0;
};

// Over a standard output stream (not owned).
class ostream_adapter : public ostream_Wrapper_Interface {
 public:
  explicit ostream_adapter(std::ostream& out) : out_(out) {}
  void write(const char* data, std::streamsize n) override { out_.write(data, n); }
  void flush() override { out_.flush(); }
  void finish() override {}
  bool good() const override { return out_.rdstate() == 0; }
  std::ios_base::iostate state() const override { return out_.rdstate(); }

 private:
  std::ostream& out_;
};

// Forwards everything to another stream interface (not owned).
class ostream_wrapper : public ostream_Wrapper_Interface {
 public:
  explicit ostream_wrapper(ostream_Wrapper_Interface& inner) : inner_(inner) {}
  void write(const char* data, std::streamsize n) override { inner_.write(data, n); }
  void flush() override { inner_.flush(); }
  void finish() override { inner_.finish(); }
  bool good() const override { return inner_.good(); }
  std::ios_base::iostate state() const override { return inner_.state(); }

 private:
  ostream_Wrapper_Interface& inner_;
};

// Collects output in the caller's buffer and hands every full block (and, on flush, the
// partial one) to the callback. Never allocates.
class buffered_stream : public ostream_Wrapper_Interface {
 public:
  using BlockCallback = std::function<void(char* buffer, int byteCount)>;

  buffered_stream(char* buffer, int size, BlockCallback callback);
  ~buffered_stream() override;
  buffered_stream(const buffered_stream&) = delete;
  buffered_stream& operator=(const buffered_stream&) = delete;

  void write(const char* data, std::streamsize n) override;
  void write_block(const char* data, std::streamsize n);
  void flush() override;
  void finish() override { flush(); }
  bool good() const override { return state() == 0; }
  std::ios_base::iostate state() const override;

  int total() const { return total_; }
  int fill() const { return fill_; }

 private:
  class FixedBuffer : public std::streambuf {
   public:
    void Reset(char* buffer, int size) { setp(buffer, buffer + size); }
  };

  void HandOver();
  void Put(const char* data, std::streamsize n);

  FixedBuffer storage_;
  std::ostream out_stream_;
  char* buffer_;
  int total_ = 0;
  int fill_ = 0;
  int size_;
  BlockCallback callback_;
  // Set when a block larger than the buffer was refused; stays set for the whole serialisation.
  std::ios_base::iostate refused_ = std::ios_base::goodbit;
};
