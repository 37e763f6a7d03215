// Tells scripts/try-desktops.sh where things are on GNOME's top bar: the
// shell draws the tray icons itself, so no X or Wayland tool can see them.
// Every 300 ms it writes $XDG_RUNTIME_DIR/panel-probe, one line per
// indicator ("indicator ROLE X Y W H") and per item of an open indicator
// menu ("item LABEL X Y W H"), after where the pointer is ("pointer X Y")
// and whether the overview shows ("overview 1" or "overview 0"),
// and then each window, bottom first ("window wayland|x11 X Y W H TITLE").
const {GLib} = imports.gi;
const Main = imports.ui.main;

let timer = 0;

function box(actor) {
  const [x, y] = actor.get_transformed_position();
  const [w, h] = actor.get_transformed_size();
  return [x, y, w, h].map(Math.round).join(' ');
}

function describe() {
  const [px, py] = global.get_pointer();
  const lines = [`pointer ${px} ${py}`, `overview ${Main.overview.visible ? 1 : 0}`];
  for (const [role, indicator] of Object.entries(Main.panel.statusArea)) {
    if (!indicator || !indicator.visible || !indicator.get_stage()) continue;
    lines.push(`indicator ${role.replace(/\s/g, '_')} ${box(indicator)}`);
    const menu = indicator.menu;
    if (!menu || !menu.isOpen || !menu._getMenuItems) continue;
    for (const item of menu._getMenuItems()) {
      if (!item.visible || !item.label) continue;
      lines.push(`item ${item.label.text} ${box(item)}`);
    }
  }
  for (const actor of global.get_window_actors()) {
    const window = actor.get_meta_window();
    const r = window.get_frame_rect();
    const kind = window.get_client_type() === 0 ? 'wayland' : 'x11';
    lines.push(`window ${kind} ${r.x} ${r.y} ${r.width} ${r.height} ${window.get_title()}`);
  }
  return `${lines.join('\n')}\n`;
}

function enable() {
  // Written whole into place: a reader never sees half a file.
  const path = GLib.build_filenamev([GLib.get_user_runtime_dir(), 'panel-probe']);
  timer = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 300, () => {
    GLib.file_set_contents(path, describe());
    return GLib.SOURCE_CONTINUE;
  });
}

function disable() {
  if (timer) GLib.source_remove(timer);
  timer = 0;
}

function init() {}
