#include "platform/ui/forms/fonts.h"

namespace platform::ui::forms {

const Component& FontSource(const Component& c) {
  const Component* x = &c;
  while (x->parent() && x->has_property("ParentFont") && x->boolean("ParentFont")) x = x->parent();
  return *x;
}

void TakeOwnFont(Component& c) {
  const Component& source = FontSource(c);
  if (&source == &c) return;
  for (const char* p : {"Font.Charset", "Font.Color", "Font.Height", "Font.Name", "Font.Pitch", "Font.Size",
                        "Font.Style"})
    if (c.has_property(p) && source.has_property(p)) c.set(p, *source.get(p));
  c.set_boolean("ParentFont", false);
}

}  // namespace platform::ui::forms
