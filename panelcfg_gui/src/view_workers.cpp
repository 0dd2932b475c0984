// The view's workers: slow commands and camera connections as the view's background jobs, their
// results applied on the GTK main thread while the view lives.
#include <functional>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg_gui/gui_client.h"
#include "panelcfg_gui/panelcfg_view.h"
#include "panelcfg_gui/version_info.h"

namespace panelcfg {

namespace {

using vemtic::settings::SystemPath;

void Post(const std::weak_ptr<PanelcfgView>& view, std::function<void(PanelcfgView&)> apply) {
  PostToView(view, std::move(apply));
}

// Touches the widget directly, so it belongs on the GTK main thread; the workers reach it through
// a posted function.
void SetText(Gtk::TextView* widget, const std::string& text) {
  if (!widget) return;
  widget->get_buffer()->set_text(ShownText(text));
}

void SetLabel(Gtk::Label* widget, const std::string& text) {
  if (widget) widget->set_text(ShownText(text));
}

// A first-line step: an empty first line leaves the widget's text.
template <typename Widget>
void PostFirstLine(const std::weak_ptr<PanelcfgView>& view, Widget* PanelcfgView::*member,
                   const std::vector<std::string>& lines, bool wrap) {
  // The line is copied because the posted function runs later, when the caller's vector may be
  // gone.
  const std::string line = lines.empty() ? std::string() : lines.front();
  if (line.empty()) return;
  // A pointer to the member is passed instead of the widget itself, so the view's field is read
  // only on the main thread and only while the view lives.
  Post(view, [member, line, wrap](PanelcfgView& v) {
    Widget* widget = v.*member;
    if (!widget) return;
    // The branch is chosen at compile time, because a label has no set_wrap_mode taking this value
    // and SetText accepts only a text view.
    if constexpr (std::is_same_v<Widget, Gtk::TextView>) {
      if (wrap) widget->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
      SetText(widget, line);
    } else {
      (void)wrap;  // a label is never wrapped
      SetLabel(widget, line);
    }
  });
}

// One program to ask: the text view that receives its whole output, its argument list with the
// program first, and the message logged when the step throws.
struct ProgramStep {
  Gtk::TextView* PanelcfgView::*view;
  std::vector<std::string> argv;
  const char* failure;
};

// VersionWorker runs these one after another in this order, so the order also decides which field
// fills first. A new program needs only a new entry with its view member.
std::vector<ProgramStep> ProgramSteps() {
  const std::string camhub_dir = "/opt/korvalde/camhub/";
  return {
      {&PanelcfgView::camera_version,
       {SystemPath(camhub_dir + "camhub"), "-p", "53160", "53161", "53162", "53163", "--keep-alive", "53159",
        "--version", "all"},
       "no /opt/korvalde/camhub/camhub found"},
      {&PanelcfgView::qtx_camera_version,
       {SystemPath(camhub_dir + "qtx_camera2"), "192.168.2.70", "53252", "-n0", "--udp-port", "53260", "--version",
        "all"},
       "no /opt/korvalde/camhub/qtx_camera2 found"},
      {&PanelcfgView::qtx_camera_update_version,
       {SystemPath(camhub_dir + "qtx_camera_update"), "-v", "all"},
       "no /opt/korvalde/camhub/qtx_camera2_update found"},
      {&PanelcfgView::panelcfg_version,
       {SystemPath("/opt/korvalde/panelcfg/panelcfg"), "--version", "all"},
       "no /opt/korvalde/panelcfg/panelcfg found"},
      {&PanelcfgView::panelcfg_gui_version,
       {SystemPath("/opt/korvalde/panelcfg_gui/panelcfg_gui"), "--version"},
       "no /opt/korvalde/panelcfg_gui/panelcfg_gui found"},
      {&PanelcfgView::legacy_version,
       {"env", "XDG_RUNTIME_DIR=/run/user/0", "LD_LIBRARY_PATH=" + SystemPath("/opt/korvalde/legacy_vemtic_app"),
        SystemPath("/opt/korvalde/legacy_vemtic_app/legacy_vemtic_app"), "--version", "all"},
       "no /opt/korvalde/legacy_vemtic_app found"},
      {&PanelcfgView::healthmon_version,
       {SystemPath("/opt/korvalde/healthmon/healthmon"), "--version"},
       "no /opt/korvalde/healthmon/healthmon found"},
      // The clock service of this system is the compiled clockd.
      {&PanelcfgView::time_version,
       {SystemPath("/opt/korvalde/clockd/clockd"), "--version", "all"},
       "no /opt/korvalde/clockd/clockd found"},
      {&PanelcfgView::touchfeed_version,
       {SystemPath(camhub_dir + "touchfeed"), "--version", "all"},
       "no /opt/korvalde/camhub/touchfeed found"},
      {&PanelcfgView::voltage_version,
       {SystemPath("/opt/korvalde/voltwatch/voltwatch"), "--version"},
       "no /opt/korvalde/voltwatch/voltwatch found"},
  };
}

// Unlike PostFirstLine, this posts an empty text too, so a program that prints nothing clears its
// text view.
void PostWholeText(const std::weak_ptr<PanelcfgView>& view, Gtk::TextView* PanelcfgView::*member,
                   const std::string& text) {
  Post(view, [member, text](PanelcfgView& v) { SetText(v.*member, text); });
}

}  // namespace

namespace {

// Each program's answer is shown as it arrives; a stop ends the worker before its next program,
// and the one it runs is killed.
void VersionWorker(const std::weak_ptr<PanelcfgView>& view, const BackgroundJobs::Stop& stop) {
  // A missing file yields no lines, and PostFirstLine then leaves the widget as it was.
  PostFirstLine(view, &PanelcfgView::software, FileLines(SystemPath("/etc/version")), false);
  // The stop is tested between the steps, while stop.fd() is handed to the programs so that one
  // already running can be cut short as well.
  if (stop.requested()) return;
  // The boot loader's identity is the line of the boot flash that names it.
  std::vector<std::string> boot_lines;
  // All matching lines are collected, but PostFirstLine shows just the first. The search covers
  // only the output that ProgramLines keeps under its size limit.
  for (std::string& line : ProgramLines({"strings", SystemPath("/dev/mtd0")}, stop.fd())) {
    if (line.find("U-Boot") != std::string::npos) boot_lines.push_back(std::move(line));
  }
  PostFirstLine(view, &PanelcfgView::bootloader, boot_lines, true);
  if (stop.requested()) return;
  PostFirstLine(view, &PanelcfgView::kernel, ProgramLines({"uname", "-a"}, stop.fd()), true);
  if (stop.requested()) return;
  PostFirstLine(view, &PanelcfgView::bootcount, ProgramLines({"bootcount_read"}, stop.fd()), false);
  try {
    PostWholeText(view, &PanelcfgView::version_yocto, LinesText(FileLines(SystemPath("/etc/build"))));
  } catch (const std::exception& error) {
    VLOG_ERROR << "no /etc/build found";
  }
  for (const ProgramStep& step : ProgramSteps()) {
    if (stop.requested()) return;
    // The try sits inside the loop, so an exception costs one program's field and the remaining
    // programs are still asked.
    try {
      PostWholeText(view, step.view, LinesText(ProgramLines(step.argv, stop.fd())));
    } catch (const std::exception&) {
      VLOG_ERROR << step.failure;
    }
  }
  // The excerpt is empty for a missing file, since an empty text is not valid JSON, and also for
  // broken JSON or a text without "version". In these cases the text view keeps its content.
  const std::optional<std::string> bundle =
      CameraInfoExcerpt(LinesText(FileLines(SystemPath("/opt/korvalde/camera_files/camera_info.json"))));
  if (!bundle) {
    VLOG_ERROR << "no /opt/korvalde/camera_files/camera_info.json found";
    return;
  }
  PostWholeText(view, &PanelcfgView::qtx_camera_sw, *bundle);
}

void CameraWorker(const std::weak_ptr<PanelcfgView>& view, const std::shared_ptr<std::mutex>& camera_mutex,
                  const std::shared_ptr<PanelcfgClient>& client, int32_t camera, const BackgroundJobs::Stop& stop) {
  // The mutex is shared by the view's camera queries, so they run one at a time; a second query
  // waits here until the first has posted its result.
  std::lock_guard<std::mutex> lock(*camera_mutex);
  // Tested after the lock, because the wait can last as long as another camera's query. A stop
  // raised meanwhile ends this job before it contacts the client or starts a program.
  if (stop.requested()) return;
  const std::string address = client->getCameraIpAddress(camera);
  // Dashes are the starting value, so an address that is not dotted IPv4 still produces a visible
  // result without any program being run.
  CameraDetails details = UnreachableCamera();
  if (IsDottedIPv4(address)) {
    std::string joined;
    // Every camera answers at the same port; a test or demo gives its own (VEMTIC_PORT_53252).
    const std::string port = std::to_string(vemtic::settings::Port(53252));
    for (const std::string& line :
         ProgramLines({SystemPath("/opt/korvalde/camhub/qtx_camera2"), address, port, "-n0", "--all-versions",
                       "--logfile", SystemPath("/opt/korvalde/panelcfg_gui/qtx_camera2_error.txt")},
                      stop.fd())) {
      // The lines are joined without a separator, so only semicolons divide fields: the lines
      // "A;B" and "C;D" become "A;BC;D", which is split into "A", "BC" and "D".
      joined += line;
    }
    details = SplitCameraAnswer(joined);
  }
  // The details are copied into the function, as this worker may have ended by the time the main
  // loop runs it.
  Post(view, [camera, details](PanelcfgView& v) { v.show_camera_details(camera, details); });
}

}  // namespace

// May be called from a worker thread: connect_once only queues the function, and the main loop
// runs it later. The weak pointer is locked there, not here, so a view destroyed in between simply
// drops the result, and a living one is held until apply returns.
void PostToView(const std::weak_ptr<PanelcfgView>& view, std::function<void(PanelcfgView&)> apply) {
  Glib::signal_idle().connect_once([view, apply = std::move(apply)] {
    if (auto alive = view.lock()) apply(*alive);
  });
}

void PanelcfgView::get_version_info() {
  // The job gets a weak pointer so that it does not prolong the view's life. This needs a view
  // owned by a shared_ptr; otherwise the weak pointer is empty and no result is ever applied.
  if (!jobs.Start([view = weak_from_this()](const BackgroundJobs::Stop& stop) { VersionWorker(view, stop); })) {
    VLOG_WARN << "The version query did not start.";
  }
}

void PanelcfgView::get_camera_info(std::shared_ptr<PanelcfgClient> client, int32_t camera) {
  // The mutex and the client are captured as shared pointers, so both outlive the view if the job
  // is still running when it goes.
  if (!jobs.Start([view = weak_from_this(), mutex = camera_mutex, client = std::move(client),
                   camera](const BackgroundJobs::Stop& stop) { CameraWorker(view, mutex, client, camera, stop); })) {
    VLOG_WARN << "The query of camera " << camera << " did not start.";
  }
}

void PanelcfgView::show_camera_details(int32_t camera, const CameraDetails& details) {
  if (camera < 0 || camera >= static_cast<int32_t>(camera_widgets.size())) return;
  const CameraPageWidgets& page = camera_widgets[static_cast<std::size_t>(camera)];
  // The order must match the order of fields in the camera's answer, since one index serves both
  // arrays. There must be a label for each entry of CameraDetails, or the loop would read past the
  // end.
  Gtk::Label* const labels[] = {page.fpga_cam,  page.serial_cam, page.article_cam, page.RAV_cam,
                                page.inner_cam, page.outer_cam,  page.mac_cam};
  for (std::size_t i = 0; i < details.size(); ++i) {
    // An unset field leaves its label alone, while a set but empty one clears it. An answer "x;y"
    // therefore changes only the first two labels.
    if (details[i]) SetLabel(labels[i], *details[i]);
  }
}

}  // namespace panelcfg
