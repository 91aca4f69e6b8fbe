#include "dataobjects/server/xml_node_object.h"

#include "dataobjects/shared/mod_xml.h"
#include "platform/com/object.h"

namespace dataobjects {

using platform::com::Variant;
using platform::xml::Node;

namespace {

class INodeHolder : public platform::com::IDispatch {
 public:
  static constexpr platform::com::Guid iid = platform::com::Guid::literal("{3D7B5E21-8C4A-4F19-B6D2-7E0A9C1F4B63}");
  virtual Node node() const = 0;

 protected:
  ~INodeHolder() = default;
};

class NodeHolder : public platform::com::DispatchObject<NodeHolder, INodeHolder> {
 public:
  explicit NodeHolder(Node n) : node_(std::move(n)) {}
  Node node() const override { return node_; }
  static const platform::com::DispatchMap<NodeHolder>& dispatchMap() {
    static const auto map = platform::com::DispatchMap<NodeHolder>()
                                .getter("", [](NodeHolder& h, std::vector<Variant>&) { return Variant(h.node_.xml()); })
                                .getter("xml", [](NodeHolder& h, std::vector<Variant>&) { return Variant(h.node_.xml()); })
                                .getter("text", [](NodeHolder& h, std::vector<Variant>&) {
                                  return Variant(h.node_.text());
                                });
    return map;
  }
 private:
  Node node_;
};

}  // namespace

Variant NodeObject(const Node& node) {
  if (!node) return Variant(platform::com::ComPtr<platform::com::IUnknown>());
  return Variant(platform::com::query<platform::com::IUnknown>(platform::com::makeObject<NodeHolder>(node)));
}

Node NodeOfVariant(const Variant& value) {
  if (platform::com::IsEmpty(value) || platform::com::IsNull(value)) return Node();
  if (!value.isObject()) return modXML::CreateXMLDoc(platform::com::CStr(value));
  platform::com::ComPtr<platform::com::IUnknown> object = value.object();
  if (!object) return Node();
  platform::com::ComPtr<INodeHolder> holder = platform::com::query<INodeHolder>(object);
  if (!holder) throw platform::com::ComError(platform::com::vb::kTypeMismatch);
  return holder->node();
}

}  // namespace dataobjects
