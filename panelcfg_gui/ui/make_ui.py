#!/usr/bin/python3
"""Writes panelcfg_gui's two UI descriptions (800x480 and 1280x800) and their style sheets.

The program looks every widget up by id and type and connects the signals itself, so the
descriptions carry ids, types, texts and layout only.  Run it after changing the layout:
    /usr/bin/python3 make_ui.py <folder>
"""
import sys
import xml.dom.minidom
from xml.sax.saxutils import escape

STANDALONE = ["OFF", "LOCAL", "CAMERA_STANDALONE", "CAMERA_ZUM"]
ENGINES = ["CAIRO", "KORVALDE"]  # a configured CAIRO_CLIPPED is shown by the CAIRO row
ORIENTATIONS = ["LANDSCAPE", "PORTRAIT90"]
ROLES = ["0", "OPERATOR", "WNX", "CAMERA", "OFFICE", "MAINTENANCE", "MORVAL", "OPERATOR2", "OPERATOR3",
         "OFFICE2", "AUX_OPERATOR", "AUX_OPERATOR2", "AUX_OPERATOR3", "AUX_OPERATOR4", "TABLEAU",
         "SUPERVISION", "WNX_VIEW", "OPERATOR_VIEW", "TELESERVICE"]
# The software page's versions, each a text view with its caption: first those of the whole
# display (boot loader, kernel, image, camera firmware bundle), then the programs' version texts.
SYSTEM_VERSIONS = [("bootloader", "Boot loader"), ("kernel", "Kernel"), ("version_yocto", "Image"),
                   ("qtx_camera_sw", "Camera firmware")]
PROGRAM_VERSIONS = [("legacy_version", "legacy_vemtic_app"), ("camera_version", "camhub"),
                    ("qtx_camera_version", "Camera viewer"), ("qtx_camera_update_version", "Camera updater"),
                    ("panelcfg_version", "panelcfg"), ("panelcfg_gui_version", "panelcfg_gui"),
                    ("time_version", "Clock service"), ("touchfeed_version", "touchfeed"),
                    ("healthmon_version", "healthmon"), ("voltage_version", "voltwatch"),
                    ("message_version", "Message store")]


class Ui:
    def __init__(self):
        self.adjustments = []

    def adjustment(self, name, upper, step=1):
        self.adjustments.append(
            f'<object class="GtkAdjustment" id="{name}"><property name="upper">{upper}</property>'
            f'<property name="step_increment">{step}</property><property name="page_increment">10</property>'
            '</object>')
        return name


def prop(name, value):
    return f'<property name="{name}">{escape(str(value))}</property>'


def obj(cls, oid=None, props=(), children=(), extra=""):
    ident = f' id="{oid}"' if oid else ""
    inner = "".join(prop(k, v) for k, v in props) + extra + "".join(children)
    return f'<object class="{cls}"{ident}>{inner}</object>'


def child(o, packing=None, internal=None, ctype=None):
    attrs = (f' internal-child="{internal}"' if internal else "") + (f' type="{ctype}"' if ctype else "")
    pack = ""
    if packing:
        pack = "<packing>" + "".join(prop(k, v) for k, v in packing) + "</packing>"
    return f"<child{attrs}>{o}{pack}</child>"


def label(text, oid=None, xalign=0, valign=None):
    props = [("visible", "True"), ("label", text), ("xalign", xalign)]
    if valign:
        props.append(("valign", valign))
    return obj("GtkLabel", oid, props)


def button(text, oid):
    return obj("GtkButton", oid, [("label", text), ("visible", "True"), ("can_focus", "True")])


def switch(oid):
    # At its natural size: a row made taller by a neighbour (a spin button) must not stretch it.
    return obj("GtkSwitch", oid, [("visible", "True"), ("halign", "start"), ("valign", "center")])


def combo(oid, ids):
    items = "".join(f'<item id="{i}">{escape(i if i != "0" else "DEFAULT")}</item>' for i in ids)
    return obj("GtkComboBoxText", oid, [("visible", "True")], extra=f"<items>{items}</items>")


def textview(oid, expand=False):
    props = [("visible", "True"), ("editable", "False"), ("wrap_mode", "word")]
    if expand:
        props.append(("hexpand", "True"))
    return obj("GtkTextView", oid, props)


def grid(rows, oid=None):
    """rows: lists of widgets; each cell one column."""
    cells = []
    for r, row in enumerate(rows):
        for c, w in enumerate(row):
            if w is None:
                continue
            cells.append(child(w, [("left_attach", c), ("top_attach", r)]))
    return obj("GtkGrid", oid, [("visible", "True"), ("row_spacing", 6), ("column_spacing", 12),
                                ("margin", 8)], children=cells)


def scrolled(w):
    return obj("GtkScrolledWindow", None, [("visible", "True"), ("hexpand", "True"), ("vexpand", "True")],
               children=[child(w)])


def notebook(oid, pages):
    kids = []
    for title, w in pages:
        kids.append(child(w))
        kids.append(child(label(title), ctype="tab"))
    return obj("GtkNotebook", oid, [("visible", "True"), ("can_focus", "True"), ("hexpand", "True"),
                                    ("vexpand", "True")], children=kids)


def box(children, vertical=True, oid=None):
    return obj("GtkBox", oid, [("visible", "True"), ("orientation", "vertical" if vertical else "horizontal"),
                               ("spacing", 6)], children=[child(c) for c in children])


def dialog(oid, title, content, width, height):
    area = obj("GtkBox", None, [("visible", "True"), ("orientation", "vertical")],
               children=[child(content)])
    return obj("GtkDialog", oid, [("title", title), ("modal", "True"), ("default_width", width),
                                  ("default_height", height), ("type_hint", "dialog")],
               children=[child(area, internal="vbox")])


def network_page():
    return grid([
        [label("IP address"), button("-", "ip_address_btn"), button("Ping", "ping_ip_btn"), label("", "ping_ip")],
        [label("Subnet mask"), button("-", "subnetmask_btn")],
        [label("Gateway"), button("-", "gateway_btn")],
        [label("Master IP address"), button("-", "master_ip_btn"), button("Ping", "ping_master_btn"),
         label("", "ping_master")],
        [label("Master port"), button("-", "master_port_btn"), button("Reset master", "reset_master_ip_btn")],
        [label("Standalone mode"), combo("standalone_btn", STANDALONE)],
    ])


def display_page(ui):
    bright = obj("GtkScale", "brightness_scale",
                 [("visible", "True"), ("hexpand", "True"), ("adjustment", ui.adjustment("brightness_adj", 100)),
                  ("digits", 1)])
    vol = obj("GtkScale", "volume_scale",
              [("visible", "True"), ("hexpand", "True"), ("adjustment", ui.adjustment("volume_adj", 100)),
               ("digits", 1)])
    return grid([
        [label("Brightness"), bright],
        [label("Volume"), vol],
        [label("Inverse mode"), switch("mode_btn")],
        [label("Display role"), combo("display_role_btn", ROLES)],
        [label("Graphics engine"), combo("graphic_engine_btn", ENGINES)],
        [label("Orientation"), combo("orientation_btn", ORIENTATIONS)],
        [label("User data"), button("Edit user data", "btn_user_data")],
        [label("HMI project"), button("Delete project files", "delete_file_btn")],
        [label("Software update"), button("Software update mode", "SWU")],
    ])


def camera_page(ui, n):
    spin = obj("GtkSpinButton", f"contrast_cam{n}",
               [("visible", "True"), ("adjustment", ui.adjustment(f"contrast_adj{n}", 100)), ("numeric", "True")])
    return grid([
        [label("IP address"), label("-", f"ip_cam{n}"), button("Ping", f"ping_cam{n}"),
         label("", f"ping_cam{n}_result")],
        [label("MAC address"), label("?", f"mac_cam{n}"), label("Serial"), label("?", f"serial_cam{n}")],
        [label("FPGA"), label("?", f"fpga_cam{n}"), label("Article"), label("?", f"article_cam{n}")],
        [label("Inner core"), label("?", f"inner_cam{n}"), label("RAV id"), label("?", f"RAV_cam{n}")],
        [label("Outer core"), label("?", f"outer_cam{n}")],
        [label("Standalone on"), switch(f"on_off_cam{n}"), label("Mirror"), switch(f"mirror_cam{n}")],
        [label("Flip"), switch(f"flip_cam{n}"), label("Brightness"), spin],
    ])


def software_page():
    hw = grid([[label("Hardware id"), label("-", "id_number")],
               [label("Serial number"), label("-", "serial_number")],
               [label("MAC address"), label("-", "mac")],
               [label("SPF index"), label("-", "spf")],
               [label("Screen resolution"), label("-", "screen_resolution")],
               [label("Screen type"), label("-", "screen_type")],
               [label("Software"), label("-", "software")],
               [label("Boot count"), label("-", "bootcount")],
               [label("Disk space", valign="start"), scrolled(textview("space"))]])
    # The captions stand at the top of their text views; the views take the page's width, so that
    # the kernel's line wraps at its words and a program's revision fits on its line.
    versions = grid([[label(caption, valign="start"), textview(ident, expand=True)]
                     for ident, caption in SYSTEM_VERSIONS + PROGRAM_VERSIONS])
    folder = obj("GtkFileChooserWidget", "folder", [("visible", "True"), ("action", "open"),
                                                     ("hexpand", "True"), ("vexpand", "True")])
    return notebook("software_tab", [("Hardware", hw), ("Versions", scrolled(versions)), ("Licences", folder)])


def keyboard():
    digits = ["null", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    keys = [button(str(i), d) for i, d in enumerate(digits)]
    rows = [[keys[7], keys[8], keys[9]], [keys[4], keys[5], keys[6]], [keys[1], keys[2], keys[3]],
            [button(".", "point"), keys[0], button("Del", "btn_keyboard_delete")],
            [button("Cancel", "btn_keyboard_cancel"), None, button("OK", "btn_keyboard_ok")]]
    entry = obj("GtkEntry", "input", [("visible", "True"), ("can_focus", "True")])
    return box([entry, grid(rows)])


def user_data_window(width, height):
    content = box([scrolled(grid([], "grid_user_data")), button("OK", "btn_user_data_ok")])
    return obj("GtkWindow", "window_user_data", [("title", "User data"), ("default_width", width // 2),
                                                  ("default_height", height - 40)], children=[child(content)])


def describe(width, height):
    ui = Ui()
    cameras = notebook(None, [(f"Camera {n}", camera_page(ui, n)) for n in range(4)])
    main_box = box([
        notebook("panelcfg_tab", [("Network", network_page()), ("Display", display_page(ui)),
                                  ("Cameras", cameras), ("Software", software_page())]),
        button("Exit and reboot", "btn_exit"),
    ])
    window = obj("GtkApplicationWindow", "window_main",
                 [("title", "Panel configuration"), ("default_width", width), ("default_height", height)],
                 children=[child(main_box)])
    question = box([label("Switch the display into its software update mode and reboot?"),
                    box([button("No", "btn_no"), button("Yes", "btn_yes")], vertical=False)])
    license_box = box([scrolled(textview("license")), button("Close", "close")])
    objects = [window, dialog("keyboard", "Keyboard", keyboard(), width // 2, height - 40),
               dialog("message", "Software update", question, width // 2, height // 3),
               dialog("license_dialog", "Licence", license_box, width - 80, height - 40),
               user_data_window(width, height)]
    body = "".join(ui.adjustments) + "".join(objects)
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<interface><requires lib="gtk+" version="3.20"/>{body}</interface>\n'


def style(font_px, button_px):
    return (f"* {{ font-size: {font_px}px; }}\n"
            f"button {{ min-height: {button_px}px; min-width: {button_px}px; }}\n"
            "#btn_exit { background-image: none; background-color: #8a1c1c; color: #ffffff; }\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for (w, h, font, btn) in ((800, 480, 12, 26), (1280, 800, 20, 56)):
        with open(f"{folder}/panelcfg_{w}x{h}.glade", "w") as f:
            f.write(xml.dom.minidom.parseString(describe(w, h)).toprettyxml(indent="  "))
        with open(f"{folder}/glade_config_{w}x{h}.css", "w") as f:
            f.write(style(font, btn))


if __name__ == "__main__":
    main()
