// Pointer and keys into a headless GNOME Shell the way remote-desktop tools
// do it, through mutter's RemoteDesktop service on the session bus (GNOME
// has no virtual-pointer protocol for Wayland clients). The steps run in one
// session, which mutter ends when this process leaves the bus.
//
//   gjs mutter-input.js STEP...
//   STEP: move X Y | click BUTTON | key KEYSYM | wait MS
//
// A session without a screen cast stream takes relative motion only: "move"
// first runs into the bottom-right corner of the screen (SCREEN, WxH,
// default 1280x800), where the pointer stops, then goes back to X, Y from
// there (mutter applies no acceleration to virtual devices). Not the top-left
// corner: that one opens the overview.
const {Gio, GLib} = imports.gi;

const kService = 'org.gnome.Mutter.RemoteDesktop';
const kSession = 'org.gnome.Mutter.RemoteDesktop.Session';
const kLinuxButtons = {1: 0x110, 2: 0x112, 3: 0x111};
const kKeysyms = {Down: 0xff54, Up: 0xff52, Return: 0xff0d, Escape: 0xff1b};

const bus = Gio.DBus.session;

function call(path, iface, method, args) {
  return bus.call_sync(kService, path, iface, method, args, null,
                       Gio.DBusCallFlags.NONE, 5000, null);
}

function sleep(ms) {
  const loop = new GLib.MainLoop(null, false);
  GLib.timeout_add(GLib.PRIORITY_DEFAULT, ms, () => { loop.quit(); return false; });
  loop.run();
}

const [session] = call('/org/gnome/Mutter/RemoteDesktop', kService, 'CreateSession', null)
                      .deep_unpack();
call(session, kSession, 'Start', null);
const relative = (dx, dy) =>
  call(session, kSession, 'NotifyPointerMotionRelative', new GLib.Variant('(dd)', [dx, dy]));

const [width, height] = (GLib.getenv('SCREEN') || '1280x800').split('x').map(Number);
const steps = ARGV.slice();
let status = 0;
try {
  while (steps.length > 0) {
    const what = steps.shift();
    if (what === 'move') {
      const x = Number(steps.shift()), y = Number(steps.shift());
      relative(100000, 100000);
      relative(x - (width - 1), y - (height - 1));
      sleep(50);
    } else if (what === 'click') {
      const button = kLinuxButtons[steps.shift()];
      for (const down of [true, false]) {
        call(session, kSession, 'NotifyPointerButton', new GLib.Variant('(ib)', [button, down]));
        sleep(30);
      }
    } else if (what === 'key') {
      const name = steps.shift();
      const keysym = kKeysyms[name];
      if (keysym === undefined) throw new Error(`unknown key ${name}`);
      for (const down of [true, false]) {
        call(session, kSession, 'NotifyKeyboardKeysym', new GLib.Variant('(ub)', [keysym, down]));
        sleep(30);
      }
    } else if (what === 'wait') {
      sleep(Number(steps.shift()));
    } else {
      throw new Error(`unknown step ${what}`);
    }
  }
} catch (e) {
  printerr(`mutter-input: ${e.message}`);
  status = 1;
}
call(session, kSession, 'Stop', null);
imports.system.exit(status);
