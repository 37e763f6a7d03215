// x11_access_probe PID SECONDS: what a screen reader reads of the windows of
// process PID, through the accessibility bus of the session (libatspi, as
// screen readers use it). Waits up to SECONDS for the process to show a
// window there, then prints one line for each object under its windows,
// depth first:
//   DEPTH<TAB>ROLE<TAB>NAME<TAB>STATES<TAB>LABELLED-BY (names, split by |)
// STATES holds s (showing), v (visible), f (focusable), F (focused).
// Exit status 0 when the windows were read, 1 when none came in time.
#include <atspi/atspi.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string Take(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Tabs and line breaks would break the line format.
std::string Flat(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n') c = ' ';
  return text;
}

std::string States(AtspiAccessible* object) {
  std::string out;
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  if (!set) return out;
  const std::pair<AtspiStateType, char> wanted[] = {{ATSPI_STATE_SHOWING, 's'},
                                                    {ATSPI_STATE_VISIBLE, 'v'},
                                                    {ATSPI_STATE_FOCUSABLE, 'f'},
                                                    {ATSPI_STATE_FOCUSED, 'F'}};
  for (auto [state, letter] : wanted)
    if (atspi_state_set_contains(set, state)) out += letter;
  g_object_unref(set);
  return out;
}

std::string LabelledBy(AtspiAccessible* object) {
  std::string out;
  GArray* relations = atspi_accessible_get_relation_set(object, nullptr);
  if (!relations) return out;
  for (guint i = 0; i < relations->len; ++i) {
    AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
    if (atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY) {
      for (gint t = 0; t < atspi_relation_get_n_targets(relation); ++t) {
        AtspiAccessible* label = atspi_relation_get_target(relation, t);
        if (!label) continue;
        if (!out.empty()) out += '|';
        out += Take(atspi_accessible_get_name(label, nullptr));
        g_object_unref(label);
      }
    }
    g_object_unref(relation);
  }
  g_array_free(relations, TRUE);
  return out;
}

void Print(AtspiAccessible* object, int depth) {
  std::printf("%d\t%s\t%s\t%s\t%s\n", depth,
              Flat(Take(atspi_accessible_get_role_name(object, nullptr))).c_str(),
              Flat(Take(atspi_accessible_get_name(object, nullptr))).c_str(),
              States(object).c_str(), Flat(LabelledBy(object)).c_str());
  const gint n = atspi_accessible_get_child_count(object, nullptr);
  for (gint i = 0; i < n && depth < 20; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
    if (!child) continue;
    Print(child, depth + 1);
    g_object_unref(child);
  }
}

// The application of process `pid` with at least one window, or null.
AtspiAccessible* Application(int pid) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  const gint n = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < n && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (static_cast<int>(atspi_accessible_get_process_id(app, nullptr)) == pid &&
        atspi_accessible_get_child_count(app, nullptr) > 0) {
      found = app;
    } else {
      g_object_unref(app);
    }
  }
  g_object_unref(desktop);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: x11_access_probe PID SECONDS\n", stderr);
    return 2;
  }
  const int pid = std::atoi(argv[1]);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
  if (atspi_init() < 0) {
    std::fputs("x11_access_probe: no accessibility bus\n", stderr);
    return 1;
  }
  // Nothing is cached: each question goes to the program, as it is now.
  atspi_set_timeout(5000, 5000);
  AtspiAccessible* app = nullptr;
  while (!(app = Application(pid))) {
    if (std::chrono::steady_clock::now() > until) {
      std::fprintf(stderr, "x11_access_probe: no windows of process %d\n", pid);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
  const gint n = atspi_accessible_get_child_count(app, nullptr);
  for (gint i = 0; i < n; ++i) {
    AtspiAccessible* window = atspi_accessible_get_child_at_index(app, i, nullptr);
    if (!window) continue;
    Print(window, 0);
    g_object_unref(window);
  }
  g_object_unref(app);
  std::fflush(stdout);
  return 0;
}
