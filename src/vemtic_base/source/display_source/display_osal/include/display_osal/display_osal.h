#ifndef DISPLAY_OSAL_DISPLAY_OSAL_H
#define DISPLAY_OSAL_DISPLAY_OSAL_H
/* VxWorks-style operating-system layer over POSIX threads, clocks and message queues.
 *
 * Conventions: STATUS 0 is success, -1 failure. Every time-out is int milliseconds:
 * -1 waits without limit, 0 does not wait, any other value waits at most that long.
 * Task ids are the kernel thread ids of the registered threads; the table holds 101 tasks
 * and entry 0 (the main thread, "main-thread") is filled before main() runs. */
#include <mqueue.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "display_osal/base_types.h"

/* Unknown-object value: result of semDelete(NULL), errno of task calls with an unknown id. */
#define OSAL_UNKNOWN_OBJECT 0x3D0065
#define OSAL_MAX_TASKS 101
#define OSAL_TASK_NAME_SIZE 64
/* Most messages msgQCreate gives a queue. */
#define OSAL_MAX_QUEUE_MSGS 10000

/* Task states. */
#define OSAL_TASK_READY 1
#define OSAL_TASK_SUSPENDED 2
#define OSAL_TASK_DELETED 3

/* eventReceive options. */
#define EVENTS_WAIT_ALL 0x0
#define EVENTS_WAIT_ANY 0x1
#define EVENTS_KEEP_UNWANTED 0x4

#ifdef __cplusplus
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

/* A semaphore with give and a take that waits at most timeout_ms. */
class semaphore {
 public:
  virtual ~semaphore() = default;
  virtual int give() = 0;
  virtual int take(int timeout_ms) = 0;
};

/* Recursive mutex: the owner may take it again and gives it once per take. */
class VxWorksSemaphoreMutex : public semaphore {
 public:
  int give() override;
  int take(int timeout_ms) override;

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  std::thread::id owner_;
  uint32_t depth_ = 0;
};

/* Counting semaphore without owner: every give lets one take pass; any thread may give. */
class VxWorksSemaphoreBinary : public semaphore {
 public:
  explicit VxWorksSemaphoreBinary(uint32_t initial_count = 0) : count_(initial_count) {}
  int give() override;
  int take(int timeout_ms) override;

 private:
  std::mutex lock_;
  std::condition_variable cond_;
  uint32_t count_;
};

/* Takes a semaphore for a scope (when take_now) and gives it back at the end of the scope
 * (when release_on_exit and it holds it). */
class SemHolder {
 public:
  SemHolder(semaphore* sem, int timeout_ms = -1, bool release_on_exit = true, bool take_now = true);
  ~SemHolder();
  SemHolder(const SemHolder&) = delete;
  SemHolder& operator=(const SemHolder&) = delete;
  bool TakeFailed() const { return take_failed_; }

 private:
  semaphore* sem_;
  bool release_on_exit_;
  bool take_failed_;
};

extern "C" {
#else
typedef struct semaphore semaphore;
#endif

/* Semaphores. A null semaphore gives -1 (semDelete: OSAL_UNKNOWN_OBJECT). */
semaphore* semMCreate(int options);
semaphore* semBCreate(int options, int initial_state);
int semTake(semaphore* sem, int timeout_ms);
int semGive(semaphore* sem);
int semDelete(semaphore* sem);
int osal_sem_create(semaphore** out, int options);
int osal_sem_take(semaphore* sem, int timeout_ms);
int osal_sem_give(semaphore* sem);
int osal_sem_delete(semaphore* sem);

/* Tasks and events. */
void thread_system_init(void);
int taskIdSelf(void);
STATUS taskIdVerify(int tid);
int taskNameToId(const char* name);
int taskStateGet(int tid);
STATUS taskResume(int tid);
STATUS taskSuspend(int tid);
STATUS taskDelete(int tid);
STATUS eventSend(int tid, uint32_t events);
STATUS eventReceive(uint32_t events, int options, int timeout_ms, uint32_t* received);
STATUS eventClear(void);
/* Registers the calling thread under a name (cut to 63 characters) so that the task and
 * event calls serve it; returns its id (the existing one when already registered), or -1
 * when the table is full. */
int osal_task_register(const char* name);
/* Frees the calling thread's entry before the thread ends; 0, or -1 when it has none. */
STATUS osal_task_unregister(void);

/* Time. taskDelay sleeps the full time also when signals arrive. tickGet: monotonic ms. */
STATUS taskDelay(int ms);
uint64_t tickGet(void);
int osal_ms_to_ticks(int ms);

/* POSIX message queues. msgQCreate returns 0 on failure. */
mqd_t msgQCreate(const char* name, int max_msgs, int max_msg_length, int options);
STATUS msgQSend(mqd_t queue, const void* buffer, uint32_t length, int timeout_ms, int priority);
STATUS msgQTimedSend(mqd_t queue, const void* buffer, uint32_t length, int timeout_ms, int priority);
/* The number of bytes received, or -1. */
int msgQReceive(mqd_t queue, void* buffer, uint32_t max_length, int timeout_ms);
int msgQNumMsgs(mqd_t queue);
int msgQUnlink(const char* name);

/* ICMP echo probe: 0 when a packet from the host arrived, 1 otherwise. */
int osal_ping(const char* host, int tries, int wait_ms);
/* Flushes and closes the stream, then flushes the file systems; the close result. */
int file_sync_close(FILE* stream);
int osal_mkdir(const char* path, mode_t mode);

#ifdef __cplusplus
}
#endif

#endif
