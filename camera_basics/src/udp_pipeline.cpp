/*
 * Receives JPEG frames over UDP, plain or in RTP, decodes them with GStreamer and shows them
 * through a sink, by default in a Wayland window, with optional cairo overlays. One thread stays
 * in run(), which builds the pipeline through init(), plays it and polls the flags that start(),
 * stop() and exit() set from other threads. A restart works on a thread of its own: it stops the
 * loop, drops the build with teardown() and starts again. Element pointers are guarded by
 * handle_mutex_, the rectangle by rect_mutex_, the frame counts by stats_mutex_ and the overlay
 * records by overlay_.lock.
 */
#include "camera_basics/udp_pipeline.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace {

constexpr const char* kDisplayContextType = "GstWlDisplayHandleContextType";
// The overlay's TrueType font, a system path below the root in force.
constexpr const char* kOverlayFont = "/usr/default/font/droidsans.ttf";

// Process-wide choice of sink and font, shared by the pipeline objects. init() reads it at each
// build, so a change reaches a running pipeline only when it is rebuilt.
struct SinkSetting {
  std::mutex lock;
  std::string factory = "waylandsink";
  std::function<void(GstElement*)> configure;
  std::string font;  // empty: the system's overlay font
};

// A function-local static is built on first use and exactly once, even when several threads arrive
// together.
SinkSetting& Setting() {
  static SinkSetting s;
  return s;
}

// Sleeps the whole time even when a signal cuts the sleep short.
void SleepMs(long ms) {
  // Splits into whole seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
  timespec rest{ms / 1000, (ms % 1000) * 1000000L};
  // nanosleep writes the unslept remainder back into rest, so each retry sleeps only what is left.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// Called from the main context that run() iterates. It only logs; run_ and error_ stay as they
// are. The parsed error and debug text belong to this function and are freed at its end.
void error_cb(GstBus*, GstMessage* message, gpointer) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  const gchar* name = GST_OBJECT_NAME(message->src);
  VLOG_ERROR << "Received error callback from " << (name ? name : "(null)") << " ("
             << (error ? error->message : "(null)") << ")!";
  if (debug) {
    VLOG_ERROR << "Debug message: " << debug;
  }
  g_clear_error(&error);
  g_free(debug);
}

void state_cb(GstBus*, GstMessage* message, gpointer) {
  GstState old_state, new_state, pending;
  gst_message_parse_state_changed(message, &old_state, &new_state, &pending);
  const gchar* name = GST_OBJECT_NAME(message->src);
  VLOG_VERB << "Element " << (name ? name : "(null)") << " changed state from "
            << gst_element_state_get_name(old_state) << " to " << gst_element_state_get_name(new_state);
}

// Tells the drawing code the negotiated picture size, which the lane and text positions are
// computed from. Until this has run, valid keeps the draw callback from painting anything.
void caps_changed_cb(GstElement*, GstCaps* caps, gpointer data) {
  auto* state = static_cast<OverlayState*>(data);
  GstVideoInfo info;
  gst_video_info_init(&info);
  if (gst_video_info_from_caps(&info, caps)) {
    std::lock_guard<std::mutex> lock(state->lock);
    state->width = GST_VIDEO_INFO_WIDTH(&info);
    state->height = GST_VIDEO_INFO_HEIGHT(&info);
  }
  state->valid = true;
}

// Runs on the streaming thread for every frame: it blends the kept layer in, and draws the
// layer again only after the overlays changed.
void draw_cb(GstElement*, cairo_t* cr, guint64, guint64, gpointer data) {
  auto* state = static_cast<OverlayState*>(data);
  state->layer.draw(cr, *state);
}

GstElement* Make(const char* factory, const char* name) { return gst_element_factory_make(factory, name); }

}  // namespace

// Hands the message to the pipeline object given as data. The int it returns is a GstBusSyncReply
// value, cast back by the bus callback below.
int create_window_sync(GstBus*, GstMessage* message, void* data) {
  return static_cast<UDPPipeline*>(data)->handleSyncMessage(message);
}

namespace {
GstBusSyncReply create_window(GstBus* bus, GstMessage* message, gpointer data) {
  return static_cast<GstBusSyncReply>(create_window_sync(bus, message, data));
}
}  // namespace

// An empty configure is allowed and skipped by init(). A factory other than "waylandsink" also
// switches off the window handling in run() and handleSyncMessage().
void UDPPipeline::setSinkFactory(const std::string& factory, std::function<void(GstElement*)> configure) {
  std::lock_guard<std::mutex> lock(Setting().lock);
  Setting().factory = factory;
  Setting().configure = std::move(configure);
}

std::string UDPPipeline::sinkFactory() {
  std::lock_guard<std::mutex> lock(Setting().lock);
  return Setting().factory;
}

void UDPPipeline::setFontPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(Setting().lock);
  Setting().font = path;
}

std::string UDPPipeline::fontPath() {
  std::lock_guard<std::mutex> lock(Setting().lock);
  return Setting().font.empty() ? vemtic::settings::SystemPath(kOverlayFont) : Setting().font;
}

// Builds no elements yet. Port 0 raises error_, which keeps run() idle; a port such as 500 only
// draws a warning. uses_window_ is read here for a first value and set again by init(), since the
// factory may change in between.
UDPPipeline::UDPPipeline(int port, int width, int height, bool rtp, bool portrait)
    : port_(port), rtp_(rtp), portrait_(portrait), uses_window_(sinkFactory() == "waylandsink"), width_(width),
      height_(height) {
  if (port_ == 0) {
    VLOG_ERROR << "The UDP port is specified with 0. This will not work!";
    error_ = true;
  } else if (port_ < 1000) {
    VLOG_WARN << "Unusual UDP port is used (" << port_ << ") ";
  } else {
    VLOG_INFO << "Create new UDPPipeline with UDP port " << port_;
  }
}

UDPPipeline::~UDPPipeline() {
  VLOG_VERB << "Deconstruct pipeline!";
  exit();
  // A restart still running holds this object: it sees the shutdown flag and ends, and release
  // waits for it.
  release();
  // The order from here matters: the pipeline that draws with the font is down already, the cairo
  // face goes before the FreeType face it wraps, and the library goes last because the face
  // belongs to it.
  if (display_context_) gst_context_unref(display_context_);
  if (overlay_.text.font) cairo_font_face_destroy(overlay_.text.font);
  if (ft_face_) FT_Done_Face(static_cast<FT_Face>(ft_face_));
  if (ft_library_) FT_Done_FreeType(static_cast<FT_Library>(ft_library_));
  VLOG_INFO << "Pipeline object has been deleted!";
}

bool UDPPipeline::init() {
  VLOG_VERB << "Initialize pipeline!";
  // Raised before the build, so that a restart arriving meanwhile waits until run() has stopped
  // the pipeline and cleared the flag.
  active_ = true;
  if (!gst_is_initialized()) {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      VLOG_ERROR << "init: Failed to initialize GStreamer! (" << (error ? error->message : "") << ")";
      g_clear_error(&error);
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    // After stop() and start() the old build is simply played again; only teardown() makes room
    // for a new one.
    if (pipeline_) {
      VLOG_VERB << "Skip init() because pipline exists!";
      return true;
    }
  }
  // Port 0 has raised the error flag already: the pipeline is built but never plays, and the
  // viewer restarts itself. Any other port outside the range would leave udpsrc on its own
  // default port and the viewer waiting on the wrong one.
  if (port_ < 0 || port_ > 65535) {
    VLOG_ERROR << "The UDP port " << port_ << " is not valid!";
    return false;
  }
  std::string factory;
  std::function<void(GstElement*)> configure;
  {
    // Copied out so that configure is called later without the lock; it may then use the static
    // setters without blocking on itself.
    std::lock_guard<std::mutex> lock(Setting().lock);
    factory = Setting().factory;
    configure = Setting().configure;
  }
  uses_window_ = factory == "waylandsink";

  GstElement* pipeline = gst_pipeline_new("Image player");
  GstElement* source = Make("udpsrc", "udp-cam-source");
  GstElement* decoder = Make("jpegdec", "jpeg-decoder");
  GstElement* sink = Make(factory.c_str(), "video-sink");
  // No thread boundary: the socket's streaming thread takes each frame through the decoder, the
  // drawing and into the sink, and the socket's receive buffer holds what arrives meanwhile. A
  // queue would add a wake-up of a second thread for every datagram, and on a busy machine each
  // wake-up can wait for a processor: that wait was most of the viewer's latency tail.
  GstElement* rate = Make("videorate", "video-rate");
  GstElement* convert = Make("videoconvert", "video-convert");
  GstElement* fps_sink = Make("fpsdisplaysink", "fps-sink");
  GstElement* scale = Make("videoscale", "vid-scale");
  GstElement* filter = Make("capsfilter", "filter-1");
  // The depayloader joins RTP packets into JPEG images; without RTP the parser finds the image
  // borders in the raw byte stream.
  GstElement* parser = Make(rtp_ ? "rtpjpegdepay" : "jpegparse", "jpeg-parser");
  GstCaps* source_caps =
      rtp_ ? gst_caps_from_string("application/x-rtp,media=(string)video,framerate=(fraction)30/1,clock-rate=(int)90000")
           : gst_caps_new_simple("image/jpeg", "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
  GstElement* all[] = {source, decoder, sink, rate, convert, fps_sink, scale, filter, parser};
  // Until an element is in the pipeline it is ours to release.
  const auto fail = [&](const char* message) {
    VLOG_ERROR << message;
    for (GstElement* e : all) {
      // A new element carries a floating reference. Sinking it first makes that reference ours, so
      // the unref frees the element; one that has a parent goes with its parent.
      if (e && !GST_OBJECT_PARENT(e)) gst_object_unref(gst_object_ref_sink(e));
    }
    if (pipeline) gst_object_unref(pipeline);
    if (source_caps) gst_caps_unref(source_caps);
    return false;
  };
  if (!source_caps) return fail("udpsrc caps could not be crated!");
  bool missing = !pipeline;
  for (GstElement* e : all) missing = missing || !e;
  if (missing) return fail("At least one pipeline element could not be created! ");

  // The sink is left out on purpose: it becomes a child of fps_sink through the "video-sink"
  // property below.
  gst_bin_add_many(GST_BIN(pipeline), source, parser, decoder, fps_sink, rate, convert, scale, filter, nullptr);
  GstElement* flip = nullptr;
  if (portrait_) {
    flip = Make("videoflip", "video-flip");
    if (!flip) return fail("Pipeline element videoflip could not be created! ");
    gst_bin_add(GST_BIN(pipeline), flip);
    g_object_set(flip, "video-direction", 1, nullptr);
  }
  GstElement* overlay = nullptr;
  if (overlay_elements_) {
    overlay = Make("cairooverlay", "overlay");
    if (!overlay) return fail("Pipeline element cairooverlay could not be created! ");
    gst_bin_add(GST_BIN(pipeline), overlay);
    // Both handlers keep a plain pointer to overlay_, so the pipeline must be gone before this
    // object's members are.
    g_signal_connect(overlay, "draw", G_CALLBACK(draw_cb), &overlay_);
    g_signal_connect(overlay, "caps-changed", G_CALLBACK(caps_changed_cb), &overlay_);
    // The result is not checked: without the font file the pipeline is still built, and text is
    // drawn with whatever face is set or cairo's default.
    initOverlayFont(fontPath().c_str());
  }

  g_object_set(source, "port", port_, "do-timestamp", TRUE, "caps", source_caps, "blocksize", 4096, nullptr);
  // A broken datagram costs one frame; the decoder's error budget must not end the stream.
  g_object_set(decoder, "idct-method", 1, "max-errors", -1, nullptr);
  // With sync off a frame is shown as soon as it arrives instead of at its timestamp, and with qos
  // off the sink does not ask upstream to drop late frames.
  g_object_set(sink, "qos", FALSE, "sync", FALSE, nullptr);
  if (configure) configure(sink);
  // Wraps the real sink to count frames; getFpsStatistics() reads the counts from its
  // "last-message". Sync is switched off here too because this element passes its own setting on
  // to the wrapped sink.
  g_object_set(fps_sink, "video-sink", sink, "text-overlay", FALSE, "sync", FALSE, nullptr);
  g_object_set(scale, "qos", FALSE, "add-borders", FALSE, nullptr);
  GstCaps* filter_caps = gst_caps_new_simple("video/x-raw", "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  g_object_set(filter, "caps", filter_caps, "caps-change-mode", 1, nullptr);
  gst_caps_unref(filter_caps);
  gst_caps_unref(source_caps);
  // fail() unrefs source_caps when it is set, so it must be null once our reference is gone, or a
  // failed link below would release it twice.
  source_caps = nullptr;

  if (!gst_element_link_many(source, parser, decoder, nullptr)) {
    return fail("First Elements could not be linked!");
  }
  bool linked = false;
  // Without overlays the converter sits before the sink: a compositor that takes no YUV
  // buffers (wl_shm only) still shows the picture; where the sink takes the decoder's format
  // the converter passes the frames through untouched.
  if (!portrait_ && !overlay) {
    linked = gst_element_link_many(decoder, scale, filter, convert, fps_sink, nullptr);
    if (!linked) return fail("Elements could not be linked! (jdec, sink)");
  } else if (!portrait_) {
    // The converter comes before the overlay because cairooverlay accepts only RGB formats, while
    // the JPEG decoder usually delivers YUV.
    linked = gst_element_link_many(decoder, convert, overlay, scale, filter, fps_sink, nullptr);
    if (!linked) return fail("Elements could not be linked! (jdec, convert, overlay, sink)");
  } else if (!overlay) {
    linked = gst_element_link_many(decoder, flip, scale, filter, convert, fps_sink, nullptr);
    if (!linked) return fail("Elements could not be linked! (jdec, flip, sink)");
  } else {
    // The overlay is drawn before the flip, so it turns together with the picture and its
    // coordinates are those of the unturned frame.
    linked = gst_element_link_many(decoder, convert, overlay, flip, scale, filter, fps_sink, nullptr);
    if (!linked) return fail("Elements could not be linked! (jdec, flip, convert, overlay, sink)");
  }

  GstBus* bus = gst_element_get_bus(pipeline);
  // The signal watch needs a main context that somebody iterates: run() does so, and the two
  // callbacks fire from there.
  gst_bus_add_signal_watch(bus);
  g_signal_connect(bus, "message::error", G_CALLBACK(error_cb), this);
  g_signal_connect(bus, "message::state-changed", G_CALLBACK(state_cb), this);
  // Unlike the signals above, the sync handler is called directly on the thread that posts the
  // message, so the sink gets its display and window before it goes on.
  gst_bus_set_sync_handler(bus, create_window, this, nullptr);
  gst_object_unref(bus);

  // The members are set only after the whole build has succeeded, in one locked step, so other
  // threads see either no pipeline or a complete one.
  std::lock_guard<std::mutex> lock(handle_mutex_);
  if (!main_loop_) {
    VLOG_VERB << "Create new main loop!";
    main_loop_ = g_main_loop_new(nullptr, FALSE);
  } else {
    VLOG_VERB << "Use existing main loop!";
  }
  pipeline_ = pipeline;
  sink_ = sink;
  fps_sink_ = fps_sink;
  filter_ = filter;
  ++builds_;
  VLOG_INFO << "Initialized pipeline successfully!";
  return true;
}

// Takes the member by reference so that the pointer is read under the lock; passed by value it
// would be read before. The caller owns the returned reference and must unref it; null means there
// is no pipeline.
GstElement* UDPPipeline::takeRef(GstElement* const& element) {
  std::lock_guard<std::mutex> lock(handle_mutex_);
  return element ? static_cast<GstElement*>(gst_object_ref(element)) : nullptr;
}

void UDPPipeline::release() {
  restart_jobs_.Join();
  teardown();
}

// Acts on GStreamer's task threads of the whole process, not just on those of this object.
void UDPPipeline::endStreamingThreads() { gst_task_cleanup_all(); }

// Can be called repeatedly: a second call finds null pointers and does nothing. The lock is
// dropped before the state change, because going to NULL waits for streaming threads, and these
// may need handle_mutex_ in handleSyncMessage().
void UDPPipeline::teardown() {
  GstElement* pipeline = nullptr;
  GMainLoop* loop = nullptr;
  {
    // Taken and cleared in one step: two restarts that overlap release a build only once.
    std::lock_guard<std::mutex> lock(handle_mutex_);
    pipeline = pipeline_;
    loop = main_loop_;
    pipeline_ = sink_ = fps_sink_ = filter_ = nullptr;
    main_loop_ = nullptr;
    video_overlay_ = nullptr;
  }
  if (pipeline) {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    // Balances gst_bus_add_signal_watch() in init(); the watch would otherwise stay attached to
    // the main context.
    gst_bus_remove_signal_watch(bus);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
  }
  if (loop) g_main_loop_unref(loop);
}

// Answers the sink's two questions, for the display and for the surface to draw on. GST_BUS_DROP
// means the message was consumed and must be unreffed here; GST_BUS_PASS leaves it to the bus
// queue, so it must not be.
int UDPPipeline::handleSyncMessage(GstMessage* message) {
  if (!uses_window_) return GST_BUS_PASS;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_NEED_CONTEXT) {
    const gchar* type = nullptr;
    if (gst_message_parse_context_type(message, &type) && g_strcmp0(type, kDisplayContextType) == 0) {
      if (!window_.display) {
        VLOG_ERROR << "GSTreamer asks for a context, but there is no window!";
        return GST_BUS_PASS;
      }
      VLOG_INFO << "GSTreamer asks for a context!";
      GstContext* context = gst_context_new(kDisplayContextType, TRUE);
      gst_structure_set(gst_context_writable_structure(context), "display", G_TYPE_POINTER, window_.display, nullptr);
      gst_element_set_context(GST_ELEMENT(GST_MESSAGE_SRC(message)), context);
      {
        std::lock_guard<std::mutex> lock(handle_mutex_);
        // The element holds a reference of its own. Ours is kept until the next request or the
        // destructor, so a rebuilt sink that asks again replaces it here instead of leaking it.
        if (display_context_) gst_context_unref(display_context_);
        display_context_ = context;
      }
      gst_message_unref(message);
      return GST_BUS_DROP;
    }
  }
  if (gst_is_video_overlay_prepare_window_handle_message(message)) {
    if (!window_.window.surface) {
      VLOG_ERROR << "GSTreamer asks for a window handle, but there is no window!";
      return GST_BUS_PASS;
    }
    VLOG_INFO << "GSTreamer asks for a window handle!";
    GstVideoOverlay* overlay = GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message));
    {
      // Stored without a reference, valid until teardown() clears it. The lock ends before
      // setRenderRectangle(), which takes the same mutex again through applyRectangle().
      std::lock_guard<std::mutex> lock(handle_mutex_);
      video_overlay_ = overlay;
    }
    gst_video_overlay_set_window_handle(overlay, reinterpret_cast<guintptr>(window_.window.surface));
    // Keeps all four values and so applies the stored rectangle, including changes made before the
    // sink had a window.
    setRenderRectangle(kKeep, kKeep, kKeep, kKeep);
    gst_message_unref(message);
    return GST_BUS_DROP;
  }
  return GST_BUS_PASS;
}

// Blocks its thread until exit() is called. Each round builds or reuses the pipeline, plays it
// while run_ is set, then stops it and hides the window. Once error_ is set the loop only idles,
// but it still notices the shutdown flag.
void UDPPipeline::run() {
  VLOG_INFO << "Enters the run method. Run flag is " << (run_ ? "" : "NOT ") << "set";
  if (uses_window_ && !wl_bind_context(window_)) {
    VLOG_ERROR << "Unable to bind this thread to the wayland context!";
    error_ = true;
  }
  GMainContext* context = g_main_context_default();
  if (!context) {
    VLOG_ERROR << "Unable to get the default GLib context!";
    error_ = true;
  }
  for (;;) {
    if (shutdown_) {
      VLOG_INFO << "Leaves the run method";
      return;
    }
    if (!run_ || error_) {
      SleepMs(1);
      continue;
    }
    VLOG_DEBUG << "loop: Start loop iteration!";
    if (!init()) {
      VLOG_ERROR << "gstreamer initialization failed";
      error_ = true;
      continue;
    }
    if (uses_window_ && !window_.window.egl_surface) {
      VLOG_VERB << "The wayland window is hidden. Show it again!";
      wl_show(window_);
    }
    {
      // Each round counts afresh, so the shortest and longest frame times do not carry over from
      // an earlier run.
      std::lock_guard<std::mutex> lock(stats_mutex_);
      stats_ = FpsStatistics{};
    }
    // An own reference keeps the pipeline alive for this round even if teardown() drops the member
    // meanwhile.
    GstElement* pipeline = takeRef(pipeline_);
    if (pipeline) gst_element_set_state(pipeline, GST_STATE_PLAYING);
    VLOG_VERB << "enter main loop";
    while (run_ && !shutdown_) {
      // Does not block: it dispatches what is pending and returns, so run_ and shutdown_ are
      // looked at about every 10 ms.
      g_main_context_iteration(context, FALSE);
      // applyRectangle() may run on any thread and only sets the flag; the swap is done here, on
      // the thread that bound the Wayland context.
      if (swap_needed_) {
        const bool ok = !uses_window_ || wl_swap_buffer(window_);
        VLOG_VERB << "Dispatch and Swap! (" << (ok ? "ok" : "error") << ")";
        swap_needed_ = false;
      }
      SleepMs(10);
    }
    VLOG_VERB << "exit main loop";
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      VLOG_VERB << "Wait for the change...";
      // Waits at most one second, so an element that hangs cannot hold the loop for good.
      const GstStateChangeReturn result = gst_element_get_state(pipeline, nullptr, nullptr, GST_SECOND);
      VLOG_VERB << "Wait for the change..." << gst_element_state_change_return_get_name(result);
      gst_object_unref(pipeline);
    }
    VLOG_INFO << "gstreamer stopped";
    if (uses_window_) wl_hide(window_);
    // Cleared last: restart_pipe() waits for it before it tears the build down, and by then the
    // pipeline has been stopped and the window hidden.
    active_ = false;
  }
}

void UDPPipeline::start() {
  VLOG_VERB << "Start GStreamer! Set run flag!";
  // A restart that finishes after exit() must not bring the loop back to life.
  if (shutdown_) return;
  if (restarting_) {
    VLOG_INFO << "Did not set run flag, pipe already restarting";
    return;
  }
  run_ = true;
}

// Returns at once. run() notices the flag at its next poll, and active_ turns false when the
// pipeline has really been stopped.
void UDPPipeline::stop() {
  VLOG_VERB << "Stop GSTreamer! Clear run flag!";
  run_ = false;
}

void UDPPipeline::exit() {
  VLOG_VERB << "Exit pipeline! Clear run flag and set shutdown flag!";
  run_ = false;
  shutdown_ = true;
}

void UDPPipeline::restart_pipe_async() {
  // One restart at a time: a second one that waited beside the first would wait for a stop
  // that never comes once the first has started the new pipeline. The pending restart builds
  // from the overlay flags as they are when it builds.
  if (restarting_ || restart_pending_.exchange(true)) {
    VLOG_INFO << "Restart of pipeline already in progress.";
    return;
  }
  // Counted before the job is launched, so the job's own decrement cannot come first; a failed
  // launch takes both marks back below.
  ++restart_threads_;
  const bool started = restart_jobs_.Run([this] {
    restart_pipe();
    --restart_threads_;
  });
  if (!started) {
    --restart_threads_;
    restart_pending_ = false;
    VLOG_ERROR << "No thread for the restart of the pipeline: it stays as it is";
  }
}

// Runs on the job thread. If neither run_ nor active_ is set, it first waits for someone to call
// start() or exit(). Otherwise it clears run_, waits for run() to clear active_, and only then
// releases the build.
void UDPPipeline::restart_pipe() {
  if (!run_ && active_) {
    VLOG_VERB << "Pipe is not running, skip stopping procedure";
    restarting_ = true;
  } else {
    while (!run_ && !active_ && !shutdown_) SleepMs(1);
    if (shutdown_) {
      restart_pending_ = false;
      return;
    }
    // Set only after the wait above: start() refuses while restarting_ is set, so an earlier mark
    // would block the very start that the wait needs.
    restarting_ = true;
    VLOG_INFO << "stopping pipe";
    stop();
    VLOG_VERB << "waiting for pipe to be stopped";
    while (active_ && !shutdown_) SleepMs(1);
    VLOG_VERB << "pipe stopped, continue restart";
  }
  teardown();
  // Must be cleared before start() below, which would otherwise return without setting run_.
  restarting_ = false;
  restart_pending_ = false;
  VLOG_INFO << "starting pipe again";
  start();
}

// Positions are bounded on both sides, sizes only from above: a width of 0 or less passes here and
// is then ignored by setRenderRectangle().
bool UDPPipeline::renderRectangleAccepted(int x, int y, int width, int height) {
  const auto position = [](int v) { return v == kKeep || (v >= -kMaxRenderExtent && v <= kMaxRenderExtent); };
  const auto size = [](int v) { return v == kKeep || v <= kMaxRenderExtent; };
  return position(x) && position(y) && size(width) && size(height);
}

// Stores the values first and applies them second. False means either refused, with nothing
// stored, or stored but not applied, for instance because the sink has no window yet.
bool UDPPipeline::setRenderRectangle(int x, int y, int width, int height) {
  VLOG_VERB << "sRR: Set rectangle...!";
  if (!renderRectangleAccepted(x, y, width, height)) {
    VLOG_WARN << "sRR: The rectangle [" << x << "," << y << "," << width << "," << height
              << "] is beyond what the pipeline can render (" << kMaxRenderExtent << ")!";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(rect_mutex_);
    if (x != kKeep) x_ = x;
    if (y != kKeep) y_ = y;
    if (width >= 1 && width <= 2147483646) width_ = width;
    if (height >= 1 && height <= 2147483646) height_ = height;
  }
  // Called with rect_mutex_ free, because applyRectangle() locks it to take its copy.
  const bool ok = applyRectangle();
  std::lock_guard<std::mutex> lock(rect_mutex_);
  VLOG_INFO << "sRR: Set rectangle at [" << x_ << "," << y_ << "," << width_ << "," << height_
            << "] (result = " << (ok ? "ok" : "not initialized") << ")";
  return ok;
}

// Takes references and copies under the two mutexes, one after the other and never nested, then
// calls GStreamer with neither held.
bool UDPPipeline::applyRectangle() {
  GstElement* overlay = nullptr;
  GstElement* filter = nullptr;
  {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    if (!video_overlay_ || !filter_) {
      VLOG_VERB << "sRR: GST_VIDEO_OVERLAY is not initialized!";
      return false;
    }
    overlay = static_cast<GstElement*>(gst_object_ref(video_overlay_));
    filter = static_cast<GstElement*>(gst_object_ref(filter_));
  }
  int x, y, w, h;
  {
    std::lock_guard<std::mutex> lock(rect_mutex_);
    x = x_;
    y = y_;
    w = width_;
    h = height_;
  }
  const RenderGeometry g = renderGeometry(x, y, w, h, portrait_, static_cast<int>(window_.width));
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, g.caps_width, "height", G_TYPE_INT, g.caps_height,
                                      "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  // The new caps make the scaler ahead of the filter deliver exactly this size, matching the
  // render rectangle set next.
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  const bool ok = gst_video_overlay_set_render_rectangle(GST_VIDEO_OVERLAY(overlay), g.x, g.y, g.width, g.height);
  gst_video_overlay_expose(GST_VIDEO_OVERLAY(overlay));
  swap_needed_ = true;
  gst_object_unref(filter);
  gst_object_unref(overlay);
  return ok;
}

// Rounds the width up to a multiple of 8 and the height to a multiple of 4: 1277 by 718 becomes
// 1280 by 720.
RenderGeometry renderGeometry(int x, int y, int w, int h, bool portrait, int windowWidth) {
  const int pad_h = h % 4 ? 4 - h % 4 : 0;
  const int pad_w = w % 8 ? 8 - w % 8 : 0;
  // Portrait swaps the axes, and y counts from the window's right edge: with a window 800 wide, y
  // = 10 and a padded height of 720, the left edge is 800 - 10 - 720 = 70.
  if (portrait) return {h + pad_h, w + pad_w, windowWidth - y - h - pad_h, x, h + pad_h, w + pad_w};
  // The padding is added above: y moves up by pad_h, so the lower edge stays at y + h.
  return {w + pad_w, h + pad_h, x, y - pad_h, w + pad_w, h + pad_h};
}

// A refused value fails whether or not the pipeline plays; an accepted one counts as applied
// while the pipeline does not play (it is applied when the sink asks for its window).
bool UDPPipeline::setPositionX(int x) { return setOne(x, kKeep, kKeep, kKeep); }
bool UDPPipeline::setPositionY(int y) { return setOne(kKeep, y, kKeep, kKeep); }
bool UDPPipeline::setWidth(int width) { return setOne(kKeep, kKeep, width, kKeep); }
bool UDPPipeline::setHeight(int height) { return setOne(kKeep, kKeep, kKeep, height); }

bool UDPPipeline::setOne(int x, int y, int width, int height) {
  // Goes through the setter only for its warning and its false result; the "not playing" excuse
  // below must not hide a refusal.
  if (!renderRectangleAccepted(x, y, width, height)) return setRenderRectangle(x, y, width, height);
  return setRenderRectangle(x, y, width, height) || !isPlaying();
}

int UDPPipeline::getPositionX() {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  return x_;
}
int UDPPipeline::getPositionY() {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  return y_;
}
int UDPPipeline::getWidth() {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  return width_;
}
int UDPPipeline::getHeight() {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  return height_;
}

// Only a change between no overlay and some overlay rebuilds the pipeline. With text on, switching
// the lane on or off just sets its flag, which the next frame picks up. The exchange lets one of
// several concurrent callers start the restart.
void UDPPipeline::setOverlayEnable(bool lane, bool enable) {
  bool other;
  {
    std::lock_guard<std::mutex> lock(overlay_.lock);
    (lane ? overlay_.lane_enable : overlay_.text_enable) = enable;
    other = lane ? overlay_.text_enable : overlay_.lane_enable;
  }
  // The converter and overlay elements are in the pipeline exactly while an overlay is on.
  if (enable && !overlay_elements_.exchange(true)) {
    restart_pipe_async();
  } else if (!enable && !other && overlay_elements_.exchange(false)) {
    restart_pipe_async();
  }
}

void UDPPipeline::setLaneOverlayEnable(bool enable) { setOverlayEnable(true, enable); }
void UDPPipeline::setTextOverlayEnable(bool enable) { setOverlayEnable(false, enable); }

bool UDPPipeline::getLaneOverlayEnable() {
  std::lock_guard<std::mutex> lock(overlay_.lock);
  return overlay_.lane_enable;
}

bool UDPPipeline::getTextOverlayEnable() {
  std::lock_guard<std::mutex> lock(overlay_.lock);
  return overlay_.text_enable;
}

void UDPPipeline::setLaneOverlay(const LaneOverlay& lane) {
  std::lock_guard<std::mutex> lock(overlay_.lock);
  overlay_.lane = lane;
}

void UDPPipeline::setTextOverlay(const TextOverlay& text) {
  std::lock_guard<std::mutex> lock(overlay_.lock);
  cairo_font_face_t* old = overlay_.text.font;
  overlay_.text = text;
  // The new font is referenced before the old one is released: if both are the same face, the
  // other order could free it. The caller keeps its own reference.
  if (text.font) cairo_font_face_reference(text.font);
  if (old) cairo_font_face_destroy(old);
}

// Returns false and keeps the previous font if the file cannot be loaded.
bool UDPPipeline::initOverlayFont(const char* path) {
  // One font per pipeline object: a rebuild with overlays keeps the face it has.
  if (overlay_.text.font && font_path_loaded_ == path) return true;
  if (!ft_library_) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
      VLOG_ERROR << "Could not open font library!";
      return false;
    }
    ft_library_ = library;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(static_cast<FT_Library>(ft_library_), path, 0, &face) != 0) {
    VLOG_ERROR << "Could not open droidsans font!";
    return false;
  }
  cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
  void* old_face;
  {
    std::lock_guard<std::mutex> lock(overlay_.lock);
    if (overlay_.text.font) cairo_font_face_destroy(overlay_.text.font);
    overlay_.text.font = font;
    old_face = ft_face_;
    ft_face_ = face;
  }
  // Freed only after the cairo face built on it has been replaced under the lock.
  if (old_face) FT_Done_Face(static_cast<FT_Face>(old_face));
  font_path_loaded_ = path;
  return true;
}

bool UDPPipeline::isPlaying() {
  GstElement* pipeline = takeRef(pipeline_);
  if (!pipeline) return false;
  GstState state = GST_STATE_NULL;
  // A zero timeout asks for the state as it is now and does not wait for a change in progress.
  gst_element_get_state(pipeline, &state, nullptr, 0);
  gst_object_unref(pipeline);
  return state == GST_STATE_PLAYING;
}

// Returns true only if new numbers were stored: the pipeline plays, the message parses and the
// rendered count has moved since the last call.
bool UDPPipeline::getFpsStatistics() {
  if (!isPlaying()) return false;
  GstElement* fps = takeRef(fps_sink_);
  if (!fps) return false;
  gchar* message = nullptr;
  g_object_get(fps, "last-message", &message, nullptr);
  gst_object_unref(fps);
  int32_t rendered = 0;
  float current = 0, average = 0;
  const bool parsed = parseFpsMessage(message, rendered, current, average);
  g_free(message);
  if (!parsed) return false;
  std::lock_guard<std::mutex> lock(stats_mutex_);
  if (rendered == stats_.rendered) return false;
  updateFpsStatistics(stats_, rendered, current, average);
  return true;
}

FpsStatistics UDPPipeline::getFpsRecord() {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  return stats_;
}

// Has to be called before run(), which binds the context once on entry.
void UDPPipeline::setWaylandObjects(const wayland_objects& objects) { window_ = objects; }
