// Components: named parts with an owner, who destroys what it owns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace buzzmote {

class Component {
 public:
  explicit Component(Component* owner);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Component* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // Names are unique among one owner's components, compared without case.
  void SetName(std::string_view name);

  // What this component owns, in the order it was made.
  const std::vector<Component*>& Components() const { return components_; }
  Component* FindComponent(std::string_view name) const;

 protected:
  // Destroys everything owned, in the order it was made. A derived class
  // whose owned parts need it alive calls this from its own destructor.
  void DestroyComponents();
  virtual void NameChanged(std::string_view oldName) { (void)oldName; }

 private:
  void Insert(Component* child);
  void Remove(Component* child);

  Component* owner_;
  std::string name_;
  std::vector<Component*> components_;
};

// Destroys a component together with everything it owns.
void Destroy(Component* component);

}  // namespace buzzmote
