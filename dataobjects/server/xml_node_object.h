// XML nodes as automation objects, for late-bound callers of DOHelper: the object's default member and "xml" give
// the node's XML text, "text" its text.
#pragma once

#include "platform/com/variant.h"
#include "platform/xml/dom.h"

namespace dataobjects {

// The node as an object; Nothing for an empty node.
platform::com::Variant NodeObject(const platform::xml::Node& node);
// The node an object made by NodeObject holds; XML text is parsed into a new document; Empty, Null and Nothing
// give an empty node. Any other object raises 13 "Type mismatch".
platform::xml::Node NodeOfVariant(const platform::com::Variant& value);

}  // namespace dataobjects
