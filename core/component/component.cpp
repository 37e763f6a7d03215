/*
 * Keeps each component on its owner's list from construction until its own destructor, so an owner
 * can delete what it owns while each child takes itself off that list. Names are checked for
 * uniqueness among one owner's components, ignoring ASCII case.
 */
#include "core/component/component.h"

#include <algorithm>

#include "core/component/error.h"

namespace buzzmote {

namespace {

bool SameText(std::string_view a, std::string_view b) {
  // Only A to Z fold; any other byte, UTF-8 included, must match exactly, and ranges::equal also
  // fails on different lengths.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

Component::Component(Component* owner) : owner_(owner) {
  if (owner_) owner_->Insert(this);
}

Component::~Component() {
  // Owned components go first, while this one is still on its owner's list.
  DestroyComponents();
  if (owner_) owner_->Remove(this);
}

void Component::DestroyComponents() {
  // Each one takes itself off the list as it goes.
  while (!components_.empty())
    delete components_.front();
}

void Component::SetName(std::string_view name) {
  // This early return compares exactly, so a change of case alone goes on: FindComponent then
  // finds this same component, which the other != this test allows. An empty name skips the check,
  // so any number of components may be unnamed.
  if (name == name_) return;
  if (owner_ && !name.empty()) {
    Component* other = owner_->FindComponent(name);
    if (other && other != this) {
      throw Error(Format("A component named %s already exists", name), "EComponentError");
    }
  }
  std::string old = std::move(name_);
  name_ = name;
  NameChanged(old);
}

Component* Component::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (Component* c : components_) {
    if (SameText(c->name_, name)) return c;
  }
  return nullptr;
}

void Component::Insert(Component* child) {
  components_.push_back(child);
}

void Component::Remove(Component* child) {
  std::erase(components_, child);
}

void Destroy(Component* component) {
  delete component;
}

}  // namespace buzzmote
