/*
 * Runs a Wayland server on a thread of its own inside the test process and records what clients
 * bind and commit. Client requests arrive as libwayland callbacks on that thread and change the
 * shared State. The public methods reach the same State through State::Call, which queues a
 * closure, wakes the event loop over an eventfd and waits for the result. As both paths run on one
 * thread, surfaces, seats, touches and grabs need no lock; the task queue has one. The destructor
 * ends the loop through the same queue and joins the thread before it takes the display down.
 */
#include "wayland_test/test_compositor.h"

#include "gl_driver.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vemtic::test {
namespace {

// Keeps the add and subtract requests in the order they came instead of merging rectangles.
struct Region {
  bool infinite = false;
  struct Op {
    bool add;
    int32_t x, y, w, h;
  };
  std::vector<Op> ops;
  // The last operation that covers the point decides. After add 0,0 100x100 and subtract 10,10
  // 20x20, the point 15,15 is out and 50,50 is in. Right and bottom edges lie outside a rectangle,
  // and an empty list holds no point.
  bool Contains(double px, double py) const {
    if (infinite) return true;
    bool in = false;
    for (const Op& op : ops) {
      if (px >= op.x && px < op.x + op.w && py >= op.y && py < op.y + op.h) in = op.add;
    }
    return in;
  }
};

// The pending fields collect what the client sent since its last commit; commit moves them into
// input, width and height, which touch picking reads.
struct Surface {
  wl_resource* resource = nullptr;
  wl_resource* pending_buffer = nullptr;
  bool buffer_attached = false;  // an attach (possibly of no buffer) waits for commit
  // Linked into the buffer's destroy signal exactly while pending_buffer is set, so the two must
  // change together.
  wl_listener buffer_gone{};
  Region pending_input{true, {}};
  bool input_changed = false;
  Region input{true, {}};
  // Stays 0 until a shared-memory buffer is committed and returns to 0 on a commit of no buffer; 0
  // means unmapped.
  int32_t width = 0;
  int32_t height = 0;
  std::vector<wl_resource*> frame_callbacks;
};

}  // namespace

struct TestCompositor::State {
  Options options;
  wl_display* display = nullptr;
  int wake_fd = -1;
  wl_event_source* wake_source = nullptr;
  std::thread thread;
  // Needs no atomic: a queued task writes it and the loop reads it, both on the compositor thread.
  bool stop = false;
  std::mutex lock;
  std::deque<std::function<void()>> tasks;

  std::list<Surface*> surfaces;  // oldest first
  std::vector<wl_resource*> seats;
  std::vector<wl_resource*> touches;
  std::map<std::string, uint32_t> bound;
  // Ties a finger to the surface it went down on, so motion and lift still reach that client after
  // the point leaves the surface.
  std::map<int32_t, std::pair<wl_client*, wl_resource*>> grabs;  // touch id -> client, surface
  bool touch_capability = true;
  int commits = 0;
  uint32_t serial = 0;
  std::vector<uint32_t> last_frame;
  int32_t last_frame_width = 0;
  int32_t last_frame_height = 0;
  TestCompositor::CommitObserver commit_observer;

  uint32_t NowMs() const {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }

  // Runs f on the compositor thread and waits for its result.
  template <typename F>
  auto Call(F f) -> decltype(f()) {
    using R = decltype(f());
    // std::function needs a copyable callable and a packaged_task can only be moved, hence the
    // shared pointer. An exception thrown by f reaches the caller through the future.
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto result = task->get_future();
    {
      std::lock_guard<std::mutex> g(lock);
      tasks.emplace_back([task] { (*task)(); });
    }
    uint64_t one = 1;
    if (::write(wake_fd, &one, sizeof(one)) < 0) throw std::runtime_error("test compositor: wake failed");
    // Blocks until the loop has run the task. Call must therefore not be used on the compositor
    // thread, for example from a commit observer: it would wait for itself forever.
    return result.get();
  }

  void RunTasks() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> g(lock);
      // Takes the whole queue and runs it with the lock released, so other threads can queue more
      // meanwhile; each of those brings its own wake-up.
      now.swap(tasks);
    }
    for (auto& t : now) t();
    wl_display_flush_clients(display);
  }

  // A client may hold several touch objects, and each gets the event. The frame event after it
  // tells the client that this group of touch changes is complete.
  void SendTouchTo(wl_client* client, const std::function<void(wl_resource*)>& send) {
    for (wl_resource* t : touches) {
      if (wl_resource_get_client(t) != client) continue;
      send(t);
      wl_touch_send_frame(t);
    }
  }
};

namespace {

using State = TestCompositor::State;

// Only for resources whose user data is the State itself, such as compositor, seat and touch;
// surfaces and regions carry their own structs.
State* state_of(wl_resource* r) { return static_cast<State*>(wl_resource_get_user_data(r)); }

// --- wl_region ---
struct RegionResource {
  State* state;
  Region region;
};

// The lambda fills the table by member name, starting from null entries, so the order of the
// requests in the protocol header does not matter here.
const struct wl_region_interface kRegionImpl = [] {
  struct wl_region_interface i {};
  i.destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
  i.add = [](wl_client*, wl_resource* r, int32_t x, int32_t y, int32_t w, int32_t h) {
    static_cast<RegionResource*>(wl_resource_get_user_data(r))->region.ops.push_back({true, x, y, w, h});
  };
  i.subtract = [](wl_client*, wl_resource* r, int32_t x, int32_t y, int32_t w, int32_t h) {
    static_cast<RegionResource*>(wl_resource_get_user_data(r))->region.ops.push_back({false, x, y, w, h});
  };
  return i;
}();

// --- wl_surface ---
struct SurfaceResource {
  State* state;
  Surface surface;
};

Surface& surface_of(wl_resource* r) { return static_cast<SurfaceResource*>(wl_resource_get_user_data(r))->surface; }

// Does nothing when no buffer is pending, so attach and surface destruction can call it without a
// check.
void forget_pending_buffer(Surface& s) {
  if (s.pending_buffer) {
    wl_list_remove(&s.buffer_gone.link);
    s.pending_buffer = nullptr;
  }
}

const struct wl_surface_interface kSurfaceImpl = [] {
  struct wl_surface_interface i {};
  i.destroy = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
  i.attach = [](wl_client*, wl_resource* r, wl_resource* buffer, int32_t, int32_t) {
    Surface& s = surface_of(r);
    // A second attach before the commit replaces the first; the one listener must leave the old
    // buffer before it is linked into the new one.
    forget_pending_buffer(s);
    // Also set for a null buffer: commit can then tell an attach of nothing, which unmaps the
    // surface, from no attach, which leaves its size alone.
    s.buffer_attached = true;
    if (buffer) {
      s.pending_buffer = buffer;
      s.buffer_gone.notify = [](wl_listener* l, void*) {
        // Finds the Surface around the listener. If the client destroys the buffer before it
        // commits, the commit finds none and unmaps the surface.
        Surface* s = wl_container_of(l, s, buffer_gone);
        wl_list_remove(&s->buffer_gone.link);
        s->pending_buffer = nullptr;
      };
      wl_resource_add_destroy_listener(buffer, &s.buffer_gone);
    }
  };
  i.damage = [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {};
  i.frame = [](wl_client* client, wl_resource* r, uint32_t id) {
    wl_resource* cb = wl_resource_create(client, &wl_callback_interface, 1, id);
    wl_resource_set_implementation(cb, nullptr, nullptr, nullptr);
    surface_of(r).frame_callbacks.push_back(cb);
  };
  i.set_opaque_region = [](wl_client*, wl_resource*, wl_resource*) {};
  i.set_input_region = [](wl_client*, wl_resource* r, wl_resource* region) {
    Surface& s = surface_of(r);
    // Copies the region, because the client may change or destroy its wl_region right after this
    // request. A null region means input everywhere.
    s.pending_input =
        region ? static_cast<RegionResource*>(wl_resource_get_user_data(region))->region : Region{true, {}};
    s.input_changed = true;
  };
  i.commit = [](wl_client*, wl_resource* r) {
    auto* sr = static_cast<SurfaceResource*>(wl_resource_get_user_data(r));
    Surface& s = sr->surface;
    State* st = sr->state;
    st->commits++;
    if (s.input_changed) {
      s.input = s.pending_input;
      s.input_changed = false;
    }
    if (s.buffer_attached) {
      s.buffer_attached = false;
      if (s.pending_buffer) {
        // Null for a buffer that does not come from wl_shm; such a buffer is released below and
        // leaves the size and the last frame as they were.
        if (wl_shm_buffer* shm = wl_shm_buffer_get(s.pending_buffer)) {
          s.width = wl_shm_buffer_get_width(shm);
          s.height = wl_shm_buffer_get_height(shm);
          // What the output would show: the committed pixels, one 32-bit word each.
          const int32_t stride = wl_shm_buffer_get_stride(shm);
          st->last_frame.assign(static_cast<size_t>(s.width) * s.height, 0);
          st->last_frame_width = s.width;
          st->last_frame_height = s.height;
          // The pixels lie in memory shared with the client. Between begin and end, libwayland
          // handles the bus error raised if the client has shrunk the pool.
          wl_shm_buffer_begin_access(shm);
          const auto* data = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
          for (int32_t y = 0; y < s.height; ++y) {
            // Source rows are stride bytes apart, target rows width words, so padding is dropped:
            // with width 3 and stride 16, row 1 is read from byte 16 and written at word 3.
            std::memcpy(&st->last_frame[static_cast<size_t>(y) * s.width], data + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(s.width) * 4);
          }
          wl_shm_buffer_end_access(shm);
          // Gets the copy, not the shared memory. The pointer holds only during the call, since
          // the next buffer refills the vector.
          if (st->commit_observer) st->commit_observer(st->last_frame.data(), s.width, s.height);
        }
        // Nothing is composited: the buffer can go back to the client at once.
        wl_buffer_send_release(s.pending_buffer);
        // Comes after the release, which still needs the pointer.
        forget_pending_buffer(s);
      } else {
        s.width = s.height = 0;
      }
    }
    // Frame callbacks are answered within the commit itself, with no repaint to wait for, and all
    // with the same time.
    const uint32_t now = st->NowMs();
    for (wl_resource* cb : s.frame_callbacks) {
      wl_callback_send_done(cb, now);
      wl_resource_destroy(cb);
    }
    s.frame_callbacks.clear();
  };
  i.set_buffer_transform = [](wl_client*, wl_resource*, int32_t) {};
  i.set_buffer_scale = [](wl_client*, wl_resource*, int32_t) {};
  i.damage_buffer = [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {};
  return i;
}();

// --- wl_compositor ---
const struct wl_compositor_interface kCompositorImpl = [] {
  struct wl_compositor_interface i {};
  i.create_surface = [](wl_client* client, wl_resource* r, uint32_t id) {
    State* st = state_of(r);
    wl_resource* res = wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(r), id);
    auto* sr = new SurfaceResource{st, {}};
    sr->surface.resource = res;
    // Points into the allocation that the resource's destroy handler deletes. New surfaces go to
    // the end, which TouchDown takes as the top.
    st->surfaces.push_back(&sr->surface);
    // Runs on a destroy request and also when the client disconnects, so the cleanup sits here and
    // not in the request handler.
    wl_resource_set_implementation(res, &kSurfaceImpl, sr, [](wl_resource* res) {
      auto* sr = static_cast<SurfaceResource*>(wl_resource_get_user_data(res));
      forget_pending_buffer(sr->surface);
      for (wl_resource* cb : sr->surface.frame_callbacks) wl_resource_destroy(cb);
      sr->state->surfaces.remove(&sr->surface);
      // Drops the fingers held by this surface, or a later motion would use a dead client. A later
      // lift of such an id then counts as one without a touch down.
      for (auto it = sr->state->grabs.begin(); it != sr->state->grabs.end();) {
        it = it->second.second == res ? sr->state->grabs.erase(it) : std::next(it);
      }
      delete sr;
    });
  };
  i.create_region = [](wl_client* client, wl_resource* r, uint32_t id) {
    wl_resource* res = wl_resource_create(client, &wl_region_interface, 1, id);
    auto* rr = new RegionResource{state_of(r), {}};
    wl_resource_set_implementation(res, &kRegionImpl, rr, [](wl_resource* res) {
      delete static_cast<RegionResource*>(wl_resource_get_user_data(res));
    });
  };
  return i;
}();

// --- wl_shell ---
const struct wl_shell_surface_interface kShellSurfaceImpl = [] {
  // Accepted and ignored, as surfaces stay at 0,0 in their buffer's size. The handlers must still
  // exist: libwayland aborts on a request whose entry is null.
  struct wl_shell_surface_interface i {};
  i.pong = [](wl_client*, wl_resource*, uint32_t) {};
  i.move = [](wl_client*, wl_resource*, wl_resource*, uint32_t) {};
  i.resize = [](wl_client*, wl_resource*, wl_resource*, uint32_t, uint32_t) {};
  i.set_toplevel = [](wl_client*, wl_resource*) {};
  i.set_transient = [](wl_client*, wl_resource*, wl_resource*, int32_t, int32_t, uint32_t) {};
  i.set_fullscreen = [](wl_client*, wl_resource*, uint32_t, uint32_t, wl_resource*) {};
  i.set_popup = [](wl_client*, wl_resource*, wl_resource*, uint32_t, wl_resource*, int32_t, int32_t, uint32_t) {};
  i.set_maximized = [](wl_client*, wl_resource*, wl_resource*) {};
  i.set_title = [](wl_client*, wl_resource*, const char*) {};
  i.set_class = [](wl_client*, wl_resource*, const char*) {};
  return i;
}();

const struct wl_shell_interface kShellImpl = [] {
  struct wl_shell_interface i {};
  i.get_shell_surface = [](wl_client* client, wl_resource*, uint32_t id, wl_resource*) {
    wl_resource* res = wl_resource_create(client, &wl_shell_surface_interface, 1, id);
    wl_resource_set_implementation(res, &kShellSurfaceImpl, nullptr, nullptr);
  };
  return i;
}();

// --- wl_seat / wl_touch ---
const struct wl_touch_interface kTouchImpl = [] {
  struct wl_touch_interface i {};
  i.release = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
  return i;
}();

const struct wl_seat_interface kSeatImpl = [] {
  struct wl_seat_interface i {};
  i.get_pointer = [](wl_client* client, wl_resource* r, uint32_t id) {
    wl_resource* res = wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(r), id);
    wl_resource_set_implementation(res, nullptr, nullptr, nullptr);
  };
  i.get_keyboard = [](wl_client* client, wl_resource* r, uint32_t id) {
    wl_resource* res = wl_resource_create(client, &wl_keyboard_interface, wl_resource_get_version(r), id);
    wl_resource_set_implementation(res, nullptr, nullptr, nullptr);
  };
  i.get_touch = [](wl_client* client, wl_resource* r, uint32_t id) {
    State* st = state_of(r);
    wl_resource* res = wl_resource_create(client, &wl_touch_interface, wl_resource_get_version(r), id);
    // Removes the object from touches on release as well as on disconnect, so no event is sent to
    // a dead resource.
    wl_resource_set_implementation(res, &kTouchImpl, st, [](wl_resource* res) {
      auto& v = state_of(res)->touches;
      v.erase(std::remove(v.begin(), v.end(), res), v.end());
    });
    st->touches.push_back(res);
  };
  i.release = [](wl_client*, wl_resource* r) { wl_resource_destroy(r); };
  return i;
}();

uint32_t capabilities(const State* st) { return st->touch_capability ? WL_SEAT_CAPABILITY_TOUCH : 0; }

void bind_compositor(wl_client* client, void* data, uint32_t version, uint32_t id) {
  auto* st = static_cast<State*>(data);
  st->bound["wl_compositor"] = version;
  wl_resource* res = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(res, &kCompositorImpl, st, nullptr);
}

void bind_shell(wl_client* client, void* data, uint32_t version, uint32_t id) {
  auto* st = static_cast<State*>(data);
  st->bound["wl_shell"] = version;
  wl_resource* res = wl_resource_create(client, &wl_shell_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(res, &kShellImpl, st, nullptr);
}

void bind_seat(wl_client* client, void* data, uint32_t version, uint32_t id) {
  auto* st = static_cast<State*>(data);
  st->bound["wl_seat"] = version;
  wl_resource* res = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(res, &kSeatImpl, st, [](wl_resource* res) {
    auto& v = state_of(res)->seats;
    v.erase(std::remove(v.begin(), v.end(), res), v.end());
  });
  st->seats.push_back(res);
  // Tells a new client at once whether it can ask for touch; later changes reach it through the
  // seats list.
  wl_seat_send_capabilities(res, capabilities(st));
  // A client bound at version 1 does not know the name event, which came with version 2.
  if (version >= WL_SEAT_NAME_SINCE_VERSION) wl_seat_send_name(res, "seat0");
}

void bind_output(wl_client* client, void* data, uint32_t version, uint32_t id) {
  auto* st = static_cast<State*>(data);
  st->bound["wl_output"] = version;
  wl_resource* res = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(res, nullptr, nullptr, nullptr);
}

int on_wake(int fd, uint32_t, void* data) {
  uint64_t n = 0;
  // Reading resets the counter, so several wake-ups may arrive as one: three writes of 1 read as
  // 3, and a single RunTasks empties the queue for all.
  if (::read(fd, &n, sizeof(n)) < 0) return 0;
  static_cast<State*>(data)->RunTasks();
  return 0;
}

std::string make_runtime_dir() {
  // A writable array, because mkdtemp puts the final name in place of the X's. The fresh directory
  // lets every compositor use the same socket name.
  char tmpl[] = "/tmp/test-compositor-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("test compositor: no runtime directory");
  return tmpl;
}

}  // namespace

TestCompositor::TestCompositor() : TestCompositor(Options{}) {}

TestCompositor::TestCompositor(Options options)
    : runtime_dir_(make_runtime_dir()), socket_("wayland-test"), state_(std::make_unique<State>()) {
  KeepGlDriverLoaded();
  State& st = *state_;
  st.options = options;
  st.touch_capability = options.touch_capability;
  ::setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
  ::setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
  st.display = wl_display_create();
  // libwayland creates the socket in XDG_RUNTIME_DIR, so the variable has to be set before this.
  if (!st.display || wl_display_add_socket(st.display, socket_.c_str()) != 0) {
    throw std::runtime_error("test compositor: cannot open its socket");
  }
  // Offers libwayland's two default formats, both 32 bits per pixel, which the row copy in commit
  // relies on.
  wl_display_init_shm(st.display);
  wl_global_create(st.display, &wl_compositor_interface, static_cast<int>(options.compositor_version), &st,
                   bind_compositor);
  if (options.offer_shell) wl_global_create(st.display, &wl_shell_interface, 1, &st, bind_shell);
  wl_global_create(st.display, &wl_seat_interface, static_cast<int>(options.seat_version), &st, bind_seat);
  if (options.offer_output) wl_global_create(st.display, &wl_output_interface, 3, &st, bind_output);

  st.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wl_event_loop* loop = wl_display_get_event_loop(st.display);
  st.wake_source = wl_event_loop_add_fd(loop, st.wake_fd, WL_EVENT_READABLE, on_wake, &st);
  // Started last, when the globals and the wake source are in place; from here on State belongs to
  // this thread. A wake-up or a client request ends the 50 ms wait early.
  st.thread = std::thread([&st, loop] {
    while (!st.stop) {
      wl_event_loop_dispatch(loop, 50);
      wl_display_flush_clients(st.display);
    }
  });
}

TestCompositor::~TestCompositor() {
  State& st = *state_;
  st.Call([&st] { st.stop = true; });
  st.thread.join();
  wl_event_source_remove(st.wake_source);
  // Runs the destroy handlers of the remaining resources, which still use the lists in State, so
  // the State must outlive this call.
  wl_display_destroy_clients(st.display);
  wl_display_destroy(st.display);
  ::close(st.wake_fd);
  // With an error code, remove_all reports a failure there and does not throw out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(runtime_dir_, ec);
}

bool TestCompositor::TouchDown(int32_t id, double x, double y) {
  State& st = *state_;
  return st.Call([&st, id, x, y] {
    // Goes from newest to oldest, and a surface that does not take the point lets it fall through:
    // with 100x50 above 200x200, a touch at 150,20 goes to the lower one.
    for (auto it = st.surfaces.rbegin(); it != st.surfaces.rend(); ++it) {
      Surface* s = *it;
      if (s->width <= 0 || x >= s->width || y >= s->height || x < 0 || y < 0) continue;
      if (!s->input.Contains(x, y)) continue;
      wl_client* client = wl_resource_get_client(s->resource);
      st.grabs[id] = {client, s->resource};
      const uint32_t serial = ++st.serial;
      const uint32_t now = st.NowMs();
      st.SendTouchTo(client, [&](wl_resource* t) {
        // Surfaces lie at 0,0, so output coordinates serve as surface coordinates. wl_fixed counts
        // in 1/256: 10.5 is sent as 2688.
        wl_touch_send_down(t, serial, now, s->resource, id, wl_fixed_from_double(x), wl_fixed_from_double(y));
      });
      return true;
    }
    return false;
  });
}

void TestCompositor::TouchMotion(int32_t id, double x, double y) {
  State& st = *state_;
  st.Call([&st, id, x, y] {
    auto grab = st.grabs.find(id);
    // Motion of a finger that is not down is dropped, unlike a lift.
    if (grab == st.grabs.end()) return;
    const uint32_t now = st.NowMs();
    st.SendTouchTo(grab->second.first, [&](wl_resource* t) {
      wl_touch_send_motion(t, now, id, wl_fixed_from_double(x), wl_fixed_from_double(y));
    });
  });
}

void TestCompositor::TouchUp(int32_t id) {
  State& st = *state_;
  st.Call([&st, id] {
    const uint32_t serial = ++st.serial;
    const uint32_t now = st.NowMs();
    auto grab = st.grabs.find(id);
    if (grab == st.grabs.end()) {
      // A lift without a touch down: every touch device hears it.
      for (wl_resource* t : st.touches) {
        wl_touch_send_up(t, serial, now, id);
        wl_touch_send_frame(t);
      }
      return;
    }
    st.SendTouchTo(grab->second.first, [&](wl_resource* t) { wl_touch_send_up(t, serial, now, id); });
    // Erased after the send, which reads the client from this entry.
    st.grabs.erase(grab);
  });
}

void TestCompositor::SetTouchCapability(bool touch) {
  State& st = *state_;
  st.Call([&st, touch] {
    st.touch_capability = touch;
    for (wl_resource* seat : st.seats) wl_seat_send_capabilities(seat, capabilities(&st));
  });
}

int TestCompositor::TouchDevices() {
  State& st = *state_;
  return st.Call([&st] { return static_cast<int>(st.touches.size()); });
}

int TestCompositor::MappedSurfaces() {
  State& st = *state_;
  return st.Call([&st] {
    return static_cast<int>(std::count_if(st.surfaces.begin(), st.surfaces.end(),
                                          [](const Surface* s) { return s->width > 0; }));
  });
}

int TestCompositor::Commits() {
  State& st = *state_;
  return st.Call([&st] { return st.commits; });
}

void TestCompositor::SetCommitObserver(CommitObserver observer) {
  State& st = *state_;
  // The reference is sound because Call waits. Once it returns, the old observer is neither
  // running nor called again, so what it captured can go.
  st.Call([&st, &observer] { st.commit_observer = std::move(observer); });
}

std::vector<uint32_t> TestCompositor::LastFrame(int* width, int* height) {
  State& st = *state_;
  // Size and pixels are read in one task and so belong to the same commit. Before the first frame
  // the result is empty and 0 by 0; unmapping keeps the last frame.
  return st.Call([&st, width, height] {
    if (width) *width = st.last_frame_width;
    if (height) *height = st.last_frame_height;
    return st.last_frame;
  });
}

int TestCompositor::Clients() {
  State& st = *state_;
  return st.Call([&st] {
    int n = 0;
    wl_client* c;
    wl_client_for_each(c, wl_display_get_client_list(st.display)) n++;
    return n;
  });
}

std::map<std::string, uint32_t> TestCompositor::BoundVersions() {
  State& st = *state_;
  return st.Call([&st] { return st.bound; });
}

bool TestCompositor::WaitUntil(const std::function<bool()>& condition, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so it runs at least once even with a time-out of 0.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vemtic::test
