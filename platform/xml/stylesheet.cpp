// XSLT 1.0 through libxslt. Stylesheets are compiled once per document version and kept with their document.
// Transforms may read local files (xsl:import, document()) but never write files, create folders or use the
// network; the documents they read are parsed without DTD or entity loading.
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>

#include "platform/xml/internal.h"
#include "platform/xml/messages.h"

namespace platform::xml::detail {

namespace {

thread_local std::string* t_messages = nullptr;

void collectMessage(void* ctx, const char* fmt, ...) {
  std::string* out = ctx ? static_cast<std::string*>(ctx) : t_messages;
  if (!out) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  *out += buf;
}

std::string firstLine(std::string s) {
  std::size_t nl = s.find('\n');
  if (nl != std::string::npos) s.resize(nl);
  return s.empty() ? std::string("unknown error") : s;
}

std::string withReason(std::string_view pattern, const std::string& reason) {
  std::string msg = fill(pattern, reason);
  return msg;
}

// The XML declaration is a node of ours; libxslt must not see it.
void dropDeclaration(xmlDocPtr doc) {
  for (xmlNodePtr c = doc->children; c;) {
    xmlNodePtr next = c->next;
    if (c->type == XML_PI_NODE && toString(c->name) == "xml") {
      xmlUnlinkNode(c);
      xmlFreeNode(c);
    }
    c = next;
  }
}

xsltStylesheetPtr compiled(xmlNodePtr stylesheetNode) {
  xmlDocPtr styleDoc =
      stylesheetNode->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(stylesheetNode) : stylesheetNode->doc;
  DocImpl& d = *static_cast<DocImpl*>(styleDoc->_private);
  std::lock_guard lock(d.cacheMutex);
  uint64_t v = d.version.load();
  if (d.style && d.styleVersion == v) return d.style;
  xmlDocPtr copy = xmlCopyDoc(styleDoc, 1);
  if (!copy) raise(kEFail, withReason(kMsgStylesheet, "out of memory"));
  dropDeclaration(copy);
  if (!d.hostPath.empty()) {
    xmlFree(const_cast<xmlChar*>(copy->URL));
    copy->URL = xmlStrdup(x(d.hostPath));
  }
  std::string messages;
  t_messages = &messages;
  xsltStylesheetPtr style = xsltParseStylesheetDoc(copy);
  t_messages = nullptr;
  if (!style || style->errors > 0) {
    if (style)
      xsltFreeStylesheet(style);  // frees `copy` with it
    else
      xmlFreeDoc(copy);
    raise(kEFail, withReason(kMsgStylesheet, firstLine(messages)));
  }
  if (d.style) xsltFreeStylesheet(d.style);
  d.style = style;
  d.styleVersion = v;
  return style;
}

}  // namespace

Transform applyStylesheet(xmlNodePtr source, xmlNodePtr stylesheetNode) {
  initLibrary();
  static std::once_flag once;
  std::call_once(once, [] { xsltSetGenericErrorFunc(nullptr, collectMessage); });
  xsltStylesheetPtr style = compiled(stylesheetNode);

  // The transform reads a copy: libxslt may strip white space from its input or number its elements, and the
  // caller's tree (and the handles into it) must not change.
  xmlDocPtr input = nullptr;
  xmlDocPtr temporary = nullptr;
  if (source->type == XML_DOCUMENT_NODE) {
    temporary = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(source), 1);
    if (!temporary) raise(kEFail, withReason(kMsgTransform, "out of memory"));
    dropDeclaration(temporary);
    input = temporary;
  } else if (source->type == XML_ELEMENT_NODE) {
    temporary = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    xmlNodePtr copy = xmlDocCopyNode(source, temporary, 1);
    xmlDocSetRootElement(temporary, copy);
    input = temporary;
  } else {
    raise(kEFail, withReason(kMsgTransform, "only documents and elements can be transformed"));
  }
  struct Cleanup {
    xmlDocPtr doc;
    xsltTransformContextPtr ctxt = nullptr;
    ~Cleanup() {
      if (ctxt) xsltFreeTransformContext(ctxt);
      if (doc) xmlFreeDoc(doc);
    }
  } cleanup{temporary};

  xsltTransformContextPtr ctxt = xsltNewTransformContext(style, input);
  if (!ctxt) raise(kEFail, withReason(kMsgTransform, "out of memory"));
  cleanup.ctxt = ctxt;
  xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), ctxt);
  std::string messages;
  xsltSetTransformErrorFunc(ctxt, &messages, collectMessage);
  xmlDocPtr result = xsltApplyStylesheetUser(style, input, nullptr, nullptr, nullptr, ctxt);
  if (!result || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED) {
    if (result) xmlFreeDoc(result);
    raise(kEFail, withReason(kMsgTransform, firstLine(messages)));
  }
  return {result, style};
}

std::string resultToString(const Transform& t) {
  xmlChar* buf = nullptr;
  int len = 0;
  if (xsltSaveResultToString(&buf, &len, t.result, t.style) != 0) {
    xmlFree(buf);
    raise(kEFail, withReason(kMsgTransform, "the result could not be written"));
  }
  std::string out(reinterpret_cast<const char*>(buf ? buf : reinterpret_cast<const xmlChar*>("")),
                  static_cast<std::size_t>(len));
  xmlFree(buf);
  return out;
}

}  // namespace platform::xml::detail
