// The task table: up to 101 registered threads with their names, states and event bits.
// Entry 0 is the main thread, registered during static initialisation before main() runs
// (main_thread_registration.cpp, linked into every program that links this layer).
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <memory>

#include "display_osal/display_osal.h"

namespace {

struct TaskTable {
  // Created full and used as a mutex by every task and event call.
  VxWorksSemaphoreBinary lock{1};
  int task_l_id[OSAL_MAX_TASKS] = {};
  // Shared so that a waiting eventReceive keeps its semaphore alive while the entry is freed.
  std::shared_ptr<VxWorksSemaphoreBinary> event_sem[OSAL_MAX_TASKS];
  char name[OSAL_MAX_TASKS][OSAL_TASK_NAME_SIZE] = {};
  int state[OSAL_MAX_TASKS] = {};
  uint32_t pending[OSAL_MAX_TASKS] = {};
};

TaskTable& Table() {
  static TaskTable table;
  return table;
}

int CurrentThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

// Index of the occupied entry with this id, or -1. Id 0 marks free entries and never matches.
int FindEntry(TaskTable& t, int tid) {
  if (tid == 0) return -1;
  for (int i = 0; i < OSAL_MAX_TASKS; ++i)
    if (t.task_l_id[i] == tid) return i;
  return -1;
}

void FillEntry(TaskTable& t, int index, int tid, const char* name) {
  t.task_l_id[index] = tid;
  t.state[index] = OSAL_TASK_READY;
  t.pending[index] = 0;
  std::strncpy(t.name[index], name ? name : "", OSAL_TASK_NAME_SIZE - 1);
  t.name[index][OSAL_TASK_NAME_SIZE - 1] = '\0';
  t.event_sem[index] = std::make_shared<VxWorksSemaphoreBinary>(0);
}

void FreeEntry(TaskTable& t, int index) {
  t.event_sem[index].reset();
  t.name[index][0] = '\0';
  t.task_l_id[index] = 0;
  t.state[index] = OSAL_TASK_DELETED;
  t.pending[index] = 0;
}

STATUS Unknown() {
  errno = OSAL_UNKNOWN_OBJECT;
  return -1;
}

// Sets the state of a registered task; unknown ids leave errno and give -1.
STATUS SetState(int tid, int state) {
  TaskTable& t = Table();
  SemHolder hold(&t.lock);
  int i = FindEntry(t, tid);
  if (i < 0) return Unknown();
  t.state[i] = state;
  return 0;
}

}  // namespace

extern "C" {

void thread_system_init(void) {
  TaskTable& t = Table();
  SemHolder hold(&t.lock);
  assert(t.task_l_id[0] == 0 && "task_l_id[0] == 0");
  int tid = CurrentThreadId();
  FillEntry(t, 0, tid, "main-thread");
  assert(t.task_l_id[0] != 0 && "task_l_id[0] != 0");
}

int taskIdSelf(void) { return CurrentThreadId(); }

STATUS taskIdVerify(int tid) {
  TaskTable& t = Table();
  SemHolder hold(&t.lock);
  return FindEntry(t, tid) >= 0 ? 0 : Unknown();
}

int taskNameToId(const char* name) {
  if (!name) return -1;
  TaskTable& t = Table();
  SemHolder hold(&t.lock);
  for (int i = 0; i < OSAL_MAX_TASKS; ++i)
    if (t.task_l_id[i] != 0 && std::strcmp(t.name[i], name) == 0) return t.task_l_id[i];
  return -1;
}

int taskStateGet(int tid) {
  TaskTable& t = Table();
  SemHolder hold(&t.lock);
  int i = FindEntry(t, tid);
  return i < 0 ? 0 : t.state[i];
}

STATUS taskResume(int tid) { return SetState(tid, OSAL_TASK_READY); }

STATUS taskSuspend(int tid) {
  if (tid == 0) {
    // Ends the calling thread; its entry goes first so that the id cannot be found again.
    osal_task_unregister();
    pthread_exit(nullptr);
  }
  // Bookkeeping only: the thread keeps running.
  return SetState(tid, OSAL_TASK_SUSPENDED);
}

STATUS taskDelete(int tid) {
  TaskTable& t = Table();
  {
    SemHolder hold(&t.lock);
    int i = FindEntry(t, tid);
    if (i < 0) return Unknown();
    FreeEntry(t, i);
  }
  // A thread cannot be stopped from outside: the task that asked ends.
  pthread_exit(nullptr);
}

STATUS eventSend(int tid, uint32_t events) {
  TaskTable& t = Table();
  SemHolder hold(&t.lock);
  if (tid == 0) return 0;
  for (int i = 0; i < OSAL_MAX_TASKS; ++i) {
    if (t.task_l_id[i] != tid || !t.event_sem[i]) continue;
    t.pending[i] |= events;
    t.event_sem[i]->give();
  }
  return 0;
}

STATUS eventReceive(uint32_t events, int options, int timeout_ms, uint32_t* received) {
  TaskTable& t = Table();
  const int self = CurrentThreadId();
  std::shared_ptr<VxWorksSemaphoreBinary> sem;
  {
    SemHolder hold(&t.lock);
    int i = FindEntry(t, self);
    if (i < 0) return -1;
    sem = t.event_sem[i];
  }
  if (!sem || sem->take(timeout_ms) != 0) return -1;

  SemHolder hold(&t.lock);
  int i = FindEntry(t, self);
  if (i < 0) return -1;
  uint32_t got;
  bool ok;
  if (options & EVENTS_WAIT_ANY) {
    got = events & t.pending[i];
    ok = got != 0;
  } else {
    ok = (events & ~t.pending[i]) == 0;
    got = ok ? events : 0;
  }
  if (received) *received = got;
  // A failed receive leaves the pending bits as they were.
  if (!ok) return -1;
  if (options & EVENTS_KEEP_UNWANTED)
    t.pending[i] &= ~events;
  else
    t.pending[i] = 0;
  return 0;
}

STATUS eventClear(void) {
  TaskTable& t = Table();
  SemHolder hold(&t.lock);
  int i = FindEntry(t, CurrentThreadId());
  if (i < 0) return -1;
  t.pending[i] = 0;
  return 0;
}

int osal_task_register(const char* name) {
  TaskTable& t = Table();
  SemHolder hold(&t.lock);
  const int self = CurrentThreadId();
  if (FindEntry(t, self) >= 0) return self;
  for (int i = 1; i < OSAL_MAX_TASKS; ++i) {
    if (t.task_l_id[i] == 0) {
      FillEntry(t, i, self, name);
      return self;
    }
  }
  return -1;
}

STATUS osal_task_unregister(void) {
  TaskTable& t = Table();
  SemHolder hold(&t.lock);
  int i = FindEntry(t, CurrentThreadId());
  if (i < 0) return -1;
  FreeEntry(t, i);
  return 0;
}

}  // extern "C"
