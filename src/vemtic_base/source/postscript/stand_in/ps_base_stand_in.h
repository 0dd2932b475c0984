#pragma once
// Temporary: the operating-system layer, error codes and message records of the base
// library are not in the build yet. These few declarations follow their interfaces so
// that the engine tables compile today; the folder goes away when the base library lands.
#include <condition_variable>
#include <cstdint>
#include <mutex>

using errorcode_t = uint32_t;
using STATUS = int;

class semaphore {
 public:
  virtual ~semaphore() = default;
  virtual int give() = 0;
  virtual int take(int timeout_ms) = 0;
};

class VxWorksSemaphoreBinary : public semaphore {
 public:
  explicit VxWorksSemaphoreBinary(uint32_t count) : count_(count) {}
  int give() override;
  int take(int timeout_ms) override;

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  uint32_t count_;
};

semaphore* semBCreate(int options, int initial_state);
int semTake(semaphore* sem, int timeout_ms);
int semGive(semaphore* sem);
int semDelete(semaphore* sem);

int msg_put_info(errorcode_t code, uint16_t priority, uint8_t flags, uint32_t info1, uint32_t info2);
