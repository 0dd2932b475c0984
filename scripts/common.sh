# Helpers of the demo scripts (sourced).
#
#   remove_queues <prefix>   removes the system's queues made under a queue-name prefix
#                            (VEMTIC_QUEUE_PREFIX) and says which it removed.
#   end_process <pid>...     asks processes the script started to end (SIGTERM) and collects
#                            them, at clean-up, when their results count no longer.
#   overlay_font <root>      puts the camera viewers' overlay font below a root, or says why not.

# Every queue name the display programs make; with a prefix they are "/<prefix><name>".
SYSTEM_QUEUES="msg_put_queue msg_wd_ps qid_terminal qid_keyboard qid_psonline_send qid_psonline_add_variables_external"

remove_queues() {
  /usr/bin/python3 - "$1" $SYSTEM_QUEUES <<'PY'
import ctypes, errno, os, sys
rt = ctypes.CDLL("librt.so.1", use_errno=True)
prefix, names = sys.argv[1], sys.argv[2:]
removed, failed = [], []
for name in names:
    queue = "/" + prefix + name
    if rt.mq_unlink(queue.encode()) == 0:
        removed.append(queue)
    elif ctypes.get_errno() != errno.ENOENT:
        failed.append("%s (%s)" % (queue, os.strerror(ctypes.get_errno())))
if removed:
    print("queues removed: " + " ".join(removed))
if failed:
    print("queues that could not be removed: " + " ".join(failed))
    sys.exit(1)
PY
}

end_process() {
  local pid
  for pid in "$@"; do
    [ -n "$pid" ] || continue
    if kill -TERM "$pid" 2>/dev/null; then
      # Their status was taken where it counted; here only the process table is cleaned.
      wait "$pid" 2>/dev/null || :
    fi
  done
}

# The camera viewers' text overlay reads its TrueType font below the root. The display's Droid Sans
# is not packaged by Debian (its fallback font has no Latin letters); Roboto, which followed it on
# Android, stands in for it.
overlay_font() {
  local font=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
  if [ ! -r "$font" ]; then
    echo "no overlay font $font (Debian package fonts-roboto)"
    return 1
  fi
  mkdir -p "$1/usr/default/font"
  cp "$font" "$1/usr/default/font/droidsans.ttf"
}
