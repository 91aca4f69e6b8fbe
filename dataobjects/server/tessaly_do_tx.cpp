#include "dataobjects/server/tessaly_do_tx.h"

#include "dataobjects/mod_mts_app_do.h"
#include "dataobjects/server/do_helper.h"
#include "dataobjects/server/method_frame.h"
#include "dataobjects/server/server_texts.h"

namespace dataobjects {

using platform::com::MethodCall;
using Context = std::shared_ptr<platform::com::ObjectContext>;

TessalyDOTx::TessalyDOTx() { setProject(std::string(kLibraryName)); }

std::string TessalyDOTx::NonMOSQForSoldierUPD(const std::string& sXML) {
  MethodCall call(*this);
  return methodFrame("TessalyDOTx.NonMOSQForSoldierUPD", [&](const Context& ctx, int& label) {
    label = 102;
    // Made directly, not through the context, so that it works in this call's context.
    platform::com::ComPtr<DOHelper> helper = platform::com::makeObject<DOHelper>();
    label = 106;
    helper->Init(ctx, std::string(texts::kTessaly), sXML);
    label = 108;
    helper->Execute(std::string(texts::kNonMOSQUPD), std::string(texts::kSoldierRowPath));
    helper = nullptr;
    label = 109;
    std::string result = sXML;
    label = 110;
    return result;
  });
}

std::string TessalyDOTx::perNode(std::string_view method, const std::string& sXMLIn, std::string_view command,
                                 std::string_view path) {
  return methodFrame("TessalyDOTx." + std::string(method), [&](const Context& ctx, int& label) {
    label = 102;
    std::string text = modMTSAppDO::LoadAndExecuteMultipleXML(ctx, texts::kTessaly, sXMLIn, command, path);
    label = 104;
    return text;
  });
}

std::string TessalyDOTx::CreateMOSPAR(const std::string& sXMLIn) {
  MethodCall call(*this);
  return perNode("CreateMOSPAR", sXMLIn, "CreateMOSPARFromATRRSRow", "//ATRRSQualified");
}

std::string TessalyDOTx::Execute(const std::string& sXMLIn, const std::string& sSQLStatement,
                                 const std::string& sXPathQuery) {
  MethodCall call(*this);
  return perNode("Execute", sXMLIn, sSQLStatement, sXPathQuery);
}

std::string TessalyDOTx::NewImportBatch(const std::string& sXMLIn) {
  MethodCall call(*this);
  return perNode("NewImportBatch", sXMLIn, "ImportBatchesINS", "Batch");
}

std::string TessalyDOTx::ATRRSQualifiedUPD(const std::string& sXMLIn) {
  MethodCall call(*this);
  return perNode("ATRRSQualifiedUPD", sXMLIn, "ATRRSQualifiedUPD", "//ATRRSQualified");
}

std::string TessalyDOTx::CreateMOSConversionPAR(const std::string& sXMLIn) {
  MethodCall call(*this);
  return perNode("CreateMOSConversionPAR", sXMLIn, "CreatePARFromMOSConversion", "CreateMOSPARs/MOS");
}

const platform::com::DispatchMap<TessalyDOTx>& TessalyDOTx::dispatchMap() {
  using platform::com::argument;
  using platform::com::CStr;
  using platform::com::Variant;
  using Args = std::vector<Variant>;
  using OneText = std::string (TessalyDOTx::*)(const std::string&);
  static const auto map = [] {
    platform::com::DispatchMap<TessalyDOTx> m;
    const std::pair<const char*, OneText> methods[] = {
        {"NonMOSQForSoldierUPD", &TessalyDOTx::NonMOSQForSoldierUPD},
        {"CreateMOSPAR", &TessalyDOTx::CreateMOSPAR},
        {"NewImportBatch", &TessalyDOTx::NewImportBatch},
        {"ATRRSQualifiedUPD", &TessalyDOTx::ATRRSQualifiedUPD},
        {"CreateMOSConversionPAR", &TessalyDOTx::CreateMOSConversionPAR},
    };
    for (const auto& [name, method] : methods)
      m.method(name, [method](TessalyDOTx& self, Args& a) { return Variant((self.*method)(CStr(argument(a, 0)))); });
    m.method("Execute", [](TessalyDOTx& self, Args& a) {
      return Variant(self.Execute(CStr(argument(a, 0)), CStr(argument(a, 1)), CStr(argument(a, 2))));
    });
    return m;
  }();
  return map;
}

}  // namespace dataobjects
