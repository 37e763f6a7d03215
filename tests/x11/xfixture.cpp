/*
 * Runs X servers and helper programs as child processes for desktop tests, and inspects the
 * resulting windows through xcb. Child spawns a process with a merged environment and a log file,
 * and learns its exit status by polling waitpid. XServer builds on Child: it asks the server to
 * report its own display number over a pipe, then connects and caches the first screen's root
 * window. A nested server first starts a host server and points the inner one at it through
 * DISPLAY. The free functions query the window tree, properties, shapes and pixels over a caller's
 * connection, several of them polling with Eventually because the window manager and the program
 * react in their own time.
 */
#include "tests/x11/xfixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

// The parent's environment, copied into every child before the caller's additions are applied.
extern char** environ;

namespace buzzmote::x11test {

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::string& log) {
  // A map keeps one entry per name, so an addition replaces an inherited value instead of
  // duplicating it; the child sees its variables sorted by name.
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    std::size_t eq = kv.find('=');
    // Entries without an '=' are dropped.
    if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env)
    all[k] = v;
  std::vector<std::string> envText;
  for (const auto& [k, v] : all)
    envText.push_back(k + "=" + v);
  // These pointers point into envText and argCopy, which must stay unchanged until posix_spawnp
  // returns; both live to the end of the constructor.
  std::vector<char*> envp, args;
  for (auto& s : envText)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  // A copy, because the spawn call wants non-const char pointers and argv is const.
  std::vector<std::string> argCopy = argv;
  for (auto& s : argCopy)
    args.push_back(s.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdin reads from /dev/null and its stdout appends to the log, created with mode
  // 0644 if missing.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in order, so fd 2 becomes a copy of the log opened on fd 1 just above.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawnp searches PATH for args[0]; on failure pid_ stays -1, so Running reports false and
  // Wait returns nullopt at once.
  if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

// SIGKILL and a reap of up to 5 s, so no running process or zombie outlives the object.
Child::~Child() {
  if (Running()) {
    Signal(SIGKILL);
    Wait(std::chrono::seconds(5));
  }
}

// Reaps without blocking; once status_ is set, later calls return false without calling waitpid
// again. A waitpid error also reads as not running. Example: a child killed by SIGTERM (15) is
// recorded as 143.
bool Child::Running() {
  if (pid_ < 0 || status_) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return r == 0;
}

// Eventually polls Running every 50 ms; status_ is still empty when the child outlives the
// timeout.
std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  Eventually([&] { return !Running(); }, timeout);
  return status_;
}

// Only a child not yet reaped is signalled, so a pid that the system has reused is never hit.
void Child::Signal(int signo) {
  if (Running()) kill(pid_, signo);
}

// Tries each directory on PATH for an executable file of that name, falling back to
// "/usr/bin:/bin" when PATH is unset.
bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Example: 1280 by 800 gives the options "-screen", "0", "1280x800x24".
XServer::XServer(int width, int height)
    : XServer(std::vector<std::string>{
          "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24"}) {}

XServer::XServer(const std::vector<std::string>& screens) {
  // Without the program nothing starts and Ok() stays false; the REQUIRE_ macros then tell a skip
  // from a failure.
  if (!HaveProgram("Xvfb")) return;
  std::vector<std::string> argv{"Xvfb"};
  argv.insert(argv.end(), screens.begin(), screens.end());
  Open(argv);
}

XServer::XServer(const Nested& nested) {
  if (!HaveProgram("Xvfb") || !HaveProgram("Xephyr")) return;
  // host_ is declared before server_, so it is destroyed only after the destructor body has
  // stopped the nested server.
  host_ = std::make_unique<XServer>(nested.hostWidth, nested.hostHeight);
  if (!host_->Ok()) return;
  std::vector<std::string> argv{"Xephyr"};
  argv.insert(argv.end(), nested.options.begin(), nested.options.end());
  // DISPLAY sends the nested server's window to the host server.
  Open(argv, {{"DISPLAY", host_->Display()}});
}

void XServer::Open(std::vector<std::string> argv, const std::map<std::string, std::string>& env) {
  // The server picks a free display itself and names it on a pipe once it
  // takes connections: no two tests running at once can pick the same one.
  int fds[2];
  // O_CLOEXEC keeps the read end out of the child; only the write end is made inheritable below.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  fcntl(fds[1], F_SETFD, 0);  // the server's end is inherited
  // The option goes right after the program name. Example: {"Xvfb", "-screen", ...} becomes
  // {"Xvfb", "-displayfd", "7", "-screen", ..., "-nolisten", "tcp", "-noreset"}.
  argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
  argv.insert(argv.end(), {"-nolisten", "tcp", "-noreset"});
  server_ = std::make_unique<Child>(argv, env);
  // With the parent's copy of the write end closed, read returns 0 as soon as the server exits
  // without writing, instead of poll waiting out its 10 s.
  close(fds[1]);
  std::string number;
  // Each poll waits up to 10 s for more bytes; the loop ends at a newline, end of file, a read
  // error or a timeout.
  for (pollfd p{fds[0], POLLIN, 0}; poll(&p, 1, 10000) > 0;) {
    char buf[16];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  close(fds[0]);
  // Trailing newline and spaces are stripped: "42\n" becomes display ":42".
  while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
    number.pop_back();
  // Resetting server_ runs Child's destructor, which kills the server that never named a display.
  if (number.empty()) {
    server_.reset();
    return;
  }
  display_ = ":" + number;
  // xcb_connect hands back a connection in an error state rather than null, and that one must
  // still be disconnected.
  xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    server_.reset();
    return;
  }
  connection_ = c;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

// The connection closes first; after SIGTERM and up to 5 s, Child's destructor sends SIGKILL if
// the server is still running.
XServer::~XServer() {
  if (connection_) xcb_disconnect(connection_);
  if (server_) {
    server_->Signal(SIGTERM);
    server_->Wait(std::chrono::seconds(5));
  }
}

void XServer::SetResources(const std::string& text) {
  // The atom is created if it does not exist yet; the property is replaced whole as 8-bit STRING
  // data.
  auto* atom = xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, std::strlen("RESOURCE_MANAGER"), "RESOURCE_MANAGER"),
      nullptr);
  if (atom)
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom->atom, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
  free(atom);
  // A request with a reply is answered only after every earlier request, so this round trip makes
  // sure the property is set before returning.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void XServer::PaintRoot(std::uint32_t rgb) {
  // A compositing manager paints the root from the pixmap that desktop
  // setters name in _XROOTPMAP_ID; the plain server uses the background.
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  // An 8 by 8 pixmap at the root's depth, filled with the colour and tiled over the root as its
  // background.
  xcb_create_pixmap(connection_, screen->root_depth, pixmap, root_, 8, 8);
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc, pixmap, XCB_GC_FOREGROUND, &rgb);
  const xcb_rectangle_t all{0, 0, 8, 8};
  xcb_poly_fill_rectangle(connection_, pixmap, gc, 1, &all);
  xcb_free_gc(connection_, gc);
  xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXMAP, &pixmap);
  for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID"}) {
    auto* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    if (atom)
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom->atom, XCB_ATOM_PIXMAP,
                          32, 1, &pixmap);
    free(atom);
  }
  // A width and height of 0 clear the whole root, repainting it with the new background.
  xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
  xcb_flush(connection_);
}

std::optional<WindowFacts> Facts(xcb_connection_t* c, xcb_window_t window) {
  // All three requests are sent before any reply is awaited, so the facts cost one round trip; the
  // name is read up to 256 32-bit units.
  auto nameCookie = xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256);
  auto attrCookie = xcb_get_window_attributes(c, window);
  auto geoCookie = xcb_get_geometry(c, window);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> name(
      xcb_get_property_reply(c, nameCookie, nullptr), free);
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attr(
      xcb_get_window_attributes_reply(c, attrCookie, nullptr), free);
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geo(
      xcb_get_geometry_reply(c, geoCookie, nullptr), free);
  // A window destroyed in the meantime gives no attributes or geometry, and so nullopt; a missing
  // name only leaves the name empty.
  if (!attr || !geo) return std::nullopt;
  WindowFacts f;
  f.id = window;
  if (name)
    f.name.assign(static_cast<const char*>(xcb_get_property_value(name.get())),
                  xcb_get_property_value_length(name.get()));
  f.x = geo->x;
  f.y = geo->y;
  f.width = geo->width;
  f.height = geo->height;
  f.depth = geo->depth;
  f.overrideRedirect = attr->override_redirect;
  // Viewable, not just mapped: a mapped window under an unmapped parent reads as false.
  f.mapped = attr->map_state == XCB_MAP_STATE_VIEWABLE;
  return f;
}

// The children in stacking order, bottom first as the server lists them; empty when the query
// fails.
std::vector<xcb_window_t> Children(xcb_connection_t* c, xcb_window_t window) {
  std::vector<xcb_window_t> out;
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  if (!tree) return out;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  out.assign(kids, kids + xcb_query_tree_children_length(tree));
  free(tree);
  return out;
}

std::vector<WindowFacts> Windows(xcb_connection_t* c, xcb_window_t root,
                                 const std::string& prefix) {
  std::vector<WindowFacts> out;
  for (xcb_window_t w : Children(c, root)) {
    auto f = Facts(c, w);
    // An empty prefix matches every window whose facts could be read.
    if (f && f->name.compare(0, prefix.size(), prefix) == 0) out.push_back(*f);
  }
  return out;
}

std::vector<std::uint8_t> ShapeMask(xcb_connection_t* c, xcb_window_t window, int kind, int width,
                                    int height) {
  // A failed query leaves the mask all zero.
  std::vector<std::uint8_t> mask(std::size_t(width) * height, 0);
  auto* reply = xcb_shape_get_rectangles_reply(
      c, xcb_shape_get_rectangles(c, window, static_cast<xcb_shape_kind_t>(kind)), nullptr);
  if (!reply) return mask;
  const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
  // Each rectangle is clipped to the mask: x = -2 with width 5 fills columns 0 to 2.
  for (int i = 0, n = xcb_shape_get_rectangles_rectangles_length(reply); i < n; ++i)
    for (int y = std::max(0, int(r[i].y)); y < std::min(height, r[i].y + r[i].height); ++y)
      for (int x = std::max(0, int(r[i].x)); x < std::min(width, r[i].x + r[i].width); ++x)
        mask[std::size_t(y) * width + x] = 1;
  free(reply);
  return mask;
}

std::vector<std::uint8_t> Image(xcb_connection_t* c, xcb_drawable_t drawable, int x, int y,
                                int width, int height) {
  auto* reply = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, ~0u), nullptr);
  if (!reply) return {};
  const std::uint8_t* data = xcb_get_image_data(reply);
  std::vector<std::uint8_t> out(data, data + xcb_get_image_data_length(reply));
  free(reply);
  return out;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  // only_if_exists is 0, so an unknown name is created; a failed request gives atom 0.
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : 0;
  free(r);
  return atom;
}

std::vector<std::uint32_t> Property(xcb_connection_t* c, xcb_window_t w, const char* name) {
  std::vector<std::uint32_t> out;
  auto* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, Atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
  if (r && r->format == 32) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  free(r);
  return out;
}

std::string TextProperty(xcb_connection_t* c, xcb_window_t w, const char* name) {
  std::string out;
  auto* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, Atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
  // Only 8-bit data is read; any other format gives an empty string.
  if (r && r->format == 8)
    out.assign(static_cast<const char*>(xcb_get_property_value(r)),
               xcb_get_property_value_length(r));
  free(r);
  return out;
}

bool Has(const std::vector<std::uint32_t>& atoms, xcb_atom_t atom) {
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// The window manager's frame around a client: its ancestor just below the root.
xcb_window_t MapOtherWindow(xcb_connection_t* c, xcb_window_t root, int x, int y, int w, int h) {
  // No override-redirect attribute is set, so a running window manager takes this window over and
  // frames it.
  const xcb_window_t other = xcb_generate_id(c);
  const std::uint32_t white = 0xffffff;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, other, root, static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                    static_cast<std::uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &white);
  xcb_map_window(c, other);
  xcb_flush(c);
  return other;
}

// Climbs parent by parent until the parent is the root; a window already at the top, or one whose
// query fails, is returned as it is.
xcb_window_t FrameOf(xcb_connection_t* c, xcb_window_t window) {
  for (;;) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) return window;
    const xcb_window_t parent = tree->parent, root = tree->root;
    free(tree);
    if (parent == root || parent == XCB_WINDOW_NONE) return window;
    window = parent;
  }
}

// Where `window` stands among the root's children, bottom to top.
int StackIndex(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  const auto kids = Children(c, root);
  auto it = std::find(kids.begin(), kids.end(), FrameOf(c, window));
  // -1 also when the frame found is not among the root's current children.
  return it == kids.end() ? -1 : static_cast<int>(it - kids.begin());
}

void Activate(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  // Zero-initialised, so every field and data word not set below is 0.
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = Atom(c, "_NET_ACTIVE_WINDOW");
  e.data.data32[0] = 2;  // from a pager: the manager obeys without second thoughts
  e.data.data32[1] = XCB_CURRENT_TIME;
  // Sent to the root with the substructure masks, so the client that selects substructure redirect
  // there, the window manager, receives it.
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(c);
}

std::unique_ptr<Child> StartWindowManager(XServer& x) {
  if (!HaveProgram("openbox")) return nullptr;
  auto wm = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"},
                                    std::map<std::string, std::string>{{"DISPLAY", x.Display()}});
  // The manager announces itself before it takes new windows: it is ready
  // once a window of ours gets a frame. One mapped too early stays bare, so
  // it is mapped again.
  xcb_connection_t* c = x.Connection();
  const xcb_window_t probe = xcb_generate_id(c);
  // A 50 by 50 probe window at the origin; each attempt maps it and gives the manager 1 s to frame
  // it, at most 10 times, stopping early if the manager exits.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, x.Root(), 0, 0, 50, 50, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  bool framed = false;
  for (int attempt = 0; attempt < 10 && !framed && wm->Running(); ++attempt) {
    xcb_map_window(c, probe);
    xcb_flush(c);
    framed = Eventually([&] { return FrameOf(c, probe) != probe; }, std::chrono::seconds(1));
    if (!framed) xcb_unmap_window(c, probe);
  }
  xcb_destroy_window(c, probe);
  xcb_flush(c);
  // Returning null destroys wm, and Child's destructor kills the manager.
  if (!framed) return nullptr;
  return wm;
}

std::string ReadFile(const std::string& path) {
  // A missing or unreadable file gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TempDir() {
  char pattern[] = "/tmp/buzzmote-x11-XXXXXX";
  // mkdtemp replaces the X's in place; when it fails, "/tmp" itself is returned.
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

// Windows of the program that are not flies and hang below `parent`, deepest first.
void ProgramWindows(xcb_connection_t* c, xcb_window_t parent, std::vector<WindowFacts>& out) {
  for (xcb_window_t w : Children(c, parent)) {
    // Recursing before the checks is what puts deeper windows before their parents.
    ProgramWindows(c, w, out);
    auto* cls = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    std::string text;
    if (cls)
      text.assign(static_cast<const char*>(xcb_get_property_value(cls)),
                  xcb_get_property_value_length(cls));
    free(cls);
    auto f = Facts(c, w);
    if (f && f->mapped && text.find("buzzmote") != std::string::npos &&
        f->name.rfind("frmPngFly", 0) != 0)
      out.push_back(*f);
  }
}

std::optional<TrayIconAt> FindTrayIcon(xcb_connection_t* c, xcb_window_t root) {
  using namespace std::chrono_literals;
  std::vector<WindowFacts> icons;
  // Each try rescans every top-level window that is not override-redirect, keeps program windows
  // at most 64 pixels wide, and succeeds when one remains; tries repeat for up to 10 s.
  const bool found = Eventually(
      [&] {
        icons.clear();
        for (xcb_window_t top : Children(c, root)) {
          auto f = Facts(c, top);
          if (f && !f->overrideRedirect) ProgramWindows(c, top, icons);
        }
        icons.erase(std::remove_if(icons.begin(), icons.end(),
                                   [](const WindowFacts& f) { return f.width > 64; }),
                    icons.end());
        return !icons.empty();
      },
      10s);
  if (!found) return std::nullopt;
  // The first match is used; its origin in root coordinates plus half its size gives the centre.
  // Example: a 24 by 24 icon at (1200, 5) gives (1212, 17).
  auto* pos = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, icons[0].id, root, 0, 0), nullptr);
  if (!pos) return std::nullopt;
  const TrayIconAt icon{icons[0].id, pos->dst_x + icons[0].width / 2,
                        pos->dst_y + icons[0].height / 2};
  free(pos);
  return icon;
}

// The tray icon's centre with its window id dropped.
std::optional<std::pair<int, int>> ProgramIconCentre(xcb_connection_t* c, xcb_window_t root) {
  const std::optional<TrayIconAt> icon = FindTrayIcon(c, root);
  if (!icon) return std::nullopt;
  return std::pair{icon->x, icon->y};
}

}  // namespace buzzmote::x11test
