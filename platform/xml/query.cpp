// Queries: XPath 1.0 through libxml2, shaped as MSXML 3's default selection language.
//
// In the default language ("XSLPattern") prefixes resolve through the namespace declarations of the document
// itself (those in scope at the context node first, then any in the document, first in document order), then the
// SelectionNamespaces property; and the relational operators < <= > >= compare strings as text. XPath 1.0 would
// convert both sides to numbers, so every relational comparison is rewritten into a call of the function
// _qelrel(left, right, 'op'), which compares as MSXML does: as numbers when one side is a number (or a boolean),
// as text otherwise (strings and node values). With SelectionLanguage "XPath" queries run as plain XPath 1.0 with
// the SelectionNamespaces prefixes only, as MSXML 3 does.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <optional>
#include <cctype>
#include <cmath>
#include <functional>

#include "platform/xml/internal.h"
#include "platform/xml/messages.h"

namespace platform::xml::detail {

namespace {

enum class Kind { Literal, Number, Name, OpName, OpSym, LParen, RParen, LBrack, RBrack, Comma, At, AxisSep, Dot, Var, Other };

struct Token {
  Kind kind;
  std::size_t begin, end;
  std::string text;
};

bool nameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool nameChar(unsigned char c) { return nameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }

bool operatorContext(const std::vector<Token>& toks) {
  if (toks.empty()) return false;
  switch (toks.back().kind) {
    case Kind::At:
    case Kind::AxisSep:
    case Kind::LParen:
    case Kind::LBrack:
    case Kind::Comma:
    case Kind::OpName:
    case Kind::OpSym: return false;
    default: return true;
  }
}

// Splits a query into XPath tokens; false when it cannot (the query then goes to libxml2 unchanged).
bool tokenize(std::string_view q, std::vector<Token>& toks) {
  std::size_t i = 0;
  auto add = [&](Kind k, std::size_t b, std::size_t e) { toks.push_back({k, b, e, std::string(q.substr(b, e - b))}); };
  while (i < q.size()) {
    unsigned char c = static_cast<unsigned char>(q[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    std::size_t b = i;
    if (c == '\'' || c == '"') {
      std::size_t close = q.find(static_cast<char>(c), i + 1);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      add(Kind::Literal, b, i);
    } else if (std::isdigit(c) || (c == '.' && i + 1 < q.size() && std::isdigit(static_cast<unsigned char>(q[i + 1])))) {
      while (i < q.size() && (std::isdigit(static_cast<unsigned char>(q[i])) || q[i] == '.')) ++i;
      add(Kind::Number, b, i);
    } else if (c == '.') {
      i += (i + 1 < q.size() && q[i + 1] == '.') ? 2 : 1;
      add(Kind::Dot, b, i);
    } else if (c == '@') {
      add(Kind::At, b, ++i);
    } else if (c == ',') {
      add(Kind::Comma, b, ++i);
    } else if (c == '(') {
      add(Kind::LParen, b, ++i);
    } else if (c == ')') {
      add(Kind::RParen, b, ++i);
    } else if (c == '[') {
      add(Kind::LBrack, b, ++i);
    } else if (c == ']') {
      add(Kind::RBrack, b, ++i);
    } else if (c == ':' && i + 1 < q.size() && q[i + 1] == ':') {
      i += 2;
      add(Kind::AxisSep, b, i);
    } else if (c == '/') {
      i += (i + 1 < q.size() && q[i + 1] == '/') ? 2 : 1;
      add(Kind::OpSym, b, i);
    } else if (c == '|' || c == '+' || c == '-' || c == '=') {
      add(Kind::OpSym, b, ++i);
    } else if (c == '!' && i + 1 < q.size() && q[i + 1] == '=') {
      i += 2;
      add(Kind::OpSym, b, i);
    } else if (c == '<' || c == '>') {
      i += (i + 1 < q.size() && q[i + 1] == '=') ? 2 : 1;
      add(Kind::OpSym, b, i);
    } else if (c == '*') {
      add(operatorContext(toks) ? Kind::OpSym : Kind::Name, b, ++i);
    } else if (c == '$') {
      ++i;
      while (i < q.size() && (nameChar(static_cast<unsigned char>(q[i])) || q[i] == ':')) ++i;
      add(Kind::Var, b, i);
    } else if (nameStart(c)) {
      while (i < q.size() && nameChar(static_cast<unsigned char>(q[i]))) ++i;
      if (i + 1 < q.size() && q[i] == ':' && q[i + 1] != ':') {
        if (q[i + 1] == '*') {
          i += 2;
        } else if (nameStart(static_cast<unsigned char>(q[i + 1]))) {
          ++i;
          while (i < q.size() && nameChar(static_cast<unsigned char>(q[i]))) ++i;
        }
      }
      std::string word(q.substr(b, i - b));
      bool op = operatorContext(toks) && (word == "and" || word == "or" || word == "mod" || word == "div");
      add(op ? Kind::OpName : Kind::Name, b, i);
    } else {
      add(Kind::Other, b, ++i);
    }
  }
  return true;
}

bool isRelational(const Token& t) {
  return t.kind == Kind::OpSym && (t.text == "<" || t.text == "<=" || t.text == ">" || t.text == ">=");
}
bool isBoundary(const Token& t) {
  return (t.kind == Kind::OpName && (t.text == "and" || t.text == "or")) ||
         (t.kind == Kind::OpSym && (t.text == "=" || t.text == "!="));
}
bool opens(const Token& t) { return t.kind == Kind::LParen || t.kind == Kind::LBrack; }
bool closes(const Token& t) { return t.kind == Kind::RParen || t.kind == Kind::RBrack; }

struct Edit {
  std::size_t pos;
  int order;  // 0 closing insert, 1 replacement, 2 opening insert
  std::size_t erase;
  std::string text;
};

struct Translator {
  const std::vector<Token>& t;
  std::vector<Edit> edits;
  bool ok = true;
  std::vector<std::size_t> match;  // for each opening bracket, the index of its closing one (t.size(): none)

  // Pairs the brackets in one pass.
  void pairBrackets() {
    match.assign(t.size(), t.size());
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (opens(t[i])) open.push_back(i);
      if (closes(t[i]) && !open.empty()) {
        match[open.back()] = i;
        open.pop_back();
      }
    }
  }

  // Index of the bracket closing the one at `open`, or t.size().
  std::size_t matching(std::size_t open) const { return match[open]; }

  void segment(std::size_t b, std::size_t e) {
    std::vector<std::size_t> ops;
    for (std::size_t i = b; i < e; ++i) {
      if (opens(t[i])) {
        i = matching(i);
        continue;
      }
      if (isRelational(t[i])) ops.push_back(i);
    }
    if (ops.empty()) return;
    std::size_t start = b;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      std::size_t next = k + 1 < ops.size() ? ops[k + 1] : e;
      if (ops[k] == start || ops[k] + 1 >= next) {
        ok = false;
        return;
      }
      start = ops[k] + 1;
    }
    std::string opening;
    for (std::size_t k = 0; k < ops.size(); ++k) opening += "_qelrel(";
    edits.push_back({t[b].begin, 2, 0, opening});
    for (std::size_t k = 0; k < ops.size(); ++k) {
      const Token& op = t[ops[k]];
      edits.push_back({op.begin, 1, op.end - op.begin, ","});
      std::size_t last = (k + 1 < ops.size() ? ops[k + 1] : e) - 1;
      edits.push_back({t[last].end, 0, 0, ", '" + op.text + "')"});
    }
  }

  // An expression (or a comma-separated argument list) between token indexes b and e.
  void expr(std::size_t b, std::size_t e) {
    std::size_t segStart = b;
    for (std::size_t i = b; i < e; ++i) {
      if (opens(t[i])) {
        std::size_t close = matching(i);
        if (close >= e) {
          ok = false;
          return;
        }
        expr(i + 1, close);
        i = close;
        continue;
      }
      if (isBoundary(t[i]) || t[i].kind == Kind::Comma) {
        if (segStart < i) segment(segStart, i);
        segStart = i + 1;
      }
    }
    if (segStart < e) segment(segStart, e);
  }
};

bool anyOf(xmlXPathObjectPtr set, const std::function<bool(const std::string&)>& test) {
  if (!set->nodesetval) return false;
  for (int i = 0; i < set->nodesetval->nodeNr; ++i) {
    xmlChar* s = xmlXPathCastNodeToString(set->nodesetval->nodeTab[i]);
    std::string v = toString(s);
    xmlFree(s);
    if (test(v)) return true;
  }
  return false;
}

bool compareNumbers(double a, double b, const std::string& op) {
  if (op == "<") return a < b;
  if (op == "<=") return a <= b;
  if (op == ">") return a > b;
  return a >= b;
}

bool compareText(const std::string& a, const std::string& b, const std::string& op) {
  int c = a.compare(b);
  if (op == "<") return c < 0;
  if (op == "<=") return c <= 0;
  if (op == ">") return c > 0;
  return c >= 0;
}

std::string mirrored(const std::string& op) {
  if (op == "<") return ">";
  if (op == "<=") return ">=";
  if (op == ">") return "<";
  return "<=";
}

bool isSet(xmlXPathObjectPtr o) { return o->type == XPATH_NODESET || o->type == XPATH_XSLT_TREE; }

bool compare(xmlXPathObjectPtr a, xmlXPathObjectPtr b, const std::string& op) {
  if (!isSet(a) && isSet(b)) return compare(b, a, mirrored(op));
  if (isSet(a)) {
    if (isSet(b))
      return anyOf(a, [&](const std::string& s) {
        return anyOf(b, [&](const std::string& u) { return compareText(s, u, op); });
      });
    switch (b->type) {
      case XPATH_NUMBER:
        return anyOf(a, [&](const std::string& s) {
          return compareNumbers(xmlXPathCastStringToNumber(x(s)), b->floatval, op);
        });
      case XPATH_STRING: {
        std::string u = toString(b->stringval);
        return anyOf(a, [&](const std::string& s) { return compareText(s, u, op); });
      }
      default:
        return compareNumbers(xmlXPathCastToBoolean(a) ? 1 : 0, xmlXPathCastToBoolean(b) ? 1 : 0, op);
    }
  }
  if (a->type == XPATH_STRING && b->type == XPATH_STRING)
    return compareText(toString(a->stringval), toString(b->stringval), op);
  return compareNumbers(xmlXPathCastToNumber(a), xmlXPathCastToNumber(b), op);
}

void relationalFunction(xmlXPathParserContextPtr ctxt, int nargs) {
  if (nargs != 3) {
    xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
    return;
  }
  xmlXPathObjectPtr op = valuePop(ctxt);
  xmlXPathObjectPtr b = valuePop(ctxt);
  xmlXPathObjectPtr a = valuePop(ctxt);
  bool result = false;
  if (op && a && b) result = compare(a, b, toString(op->stringval));
  xmlXPathFreeObject(op);
  xmlXPathFreeObject(a);
  xmlXPathFreeObject(b);
  valuePush(ctxt, xmlXPathNewBoolean(result ? 1 : 0));
}

struct QueryError {
  bool have = false;
  int code = 0;
  std::string message;
};

void collectXPathError(void* data, xmlErrorPtr err) {
  auto* e = static_cast<QueryError*>(data);
  if (e->have || !err) return;
  e->have = true;
  e->code = err->code;
  e->message = toString(reinterpret_cast<const xmlChar*>(err->message));
  while (!e->message.empty() && std::isspace(static_cast<unsigned char>(e->message.back()))) e->message.pop_back();
}

// Prefix declarations of the whole document, first in document order winning (cached per document version).
std::vector<std::pair<std::string, std::string>> documentNamespaces(DocImpl& d) {
  std::lock_guard lock(d.cacheMutex);
  uint64_t v = d.nsVersion.load();
  if (d.nsCacheVersion != v) {
    d.nsCache.clear();
    std::vector<xmlNodePtr> stack{reinterpret_cast<xmlNodePtr>(d.doc)};
    while (!stack.empty()) {
      xmlNodePtr n = stack.back();
      stack.pop_back();
      if (n->type == XML_ELEMENT_NODE)
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
          if (!ns->prefix) continue;
          std::string p = toString(ns->prefix);
          bool seen = false;
          for (auto& [q, u] : d.nsCache) seen = seen || q == p;
          if (!seen) d.nsCache.emplace_back(p, toString(ns->href));
        }
      // Push children in reverse so that the first child is visited first.
      std::vector<xmlNodePtr> kids;
      for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) kids.push_back(c);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    d.nsCacheVersion = v;
  }
  return d.nsCache;
}

// The deepest nesting of brackets and parentheses outside string literals.
std::size_t nestingDepth(std::string_view q) {
  std::size_t depth = 0, deepest = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    const char c = q[i];
    if (c == '\'' || c == '"') {
      std::size_t close = q.find(c, i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '(' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

// The SelectionNamespaces text as prefix and URI pairs; false when it is not a list of xmlns:p='uri'.
bool parseSelectionNamespaces(std::string_view text, std::vector<std::pair<std::string, std::string>>& out) {
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  skip();
  while (i < text.size()) {
    if (text.substr(i, 5) != "xmlns") return false;
    i += 5;
    std::string prefix;
    if (i < text.size() && text[i] == ':') {
      ++i;
      std::size_t b = i;
      while (i < text.size() && nameChar(static_cast<unsigned char>(text[i]))) ++i;
      prefix = std::string(text.substr(b, i - b));
      if (prefix.empty()) return false;
    }
    skip();
    if (i >= text.size() || text[i] != '=') return false;
    ++i;
    skip();
    if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) return false;
    char quote = text[i++];
    std::size_t close = text.find(quote, i);
    if (close == std::string_view::npos) return false;
    out.emplace_back(prefix, std::string(text.substr(i, close - i)));
    i = close + 1;
    skip();
  }
  return true;
}

std::string translateRelational(std::string_view query) {
  std::vector<Token> toks;
  if (!tokenize(query, toks)) return std::string(query);
  Translator tr{toks, {}, true, {}};
  tr.pairBrackets();
  tr.expr(0, toks.size());
  if (!tr.ok || tr.edits.empty()) return std::string(query);
  std::stable_sort(tr.edits.begin(), tr.edits.end(),
                   [](const Edit& a, const Edit& b) { return a.pos != b.pos ? a.pos < b.pos : a.order < b.order; });
  std::string out;
  std::size_t at = 0;
  for (const Edit& e : tr.edits) {
    if (e.pos > at) {
      out.append(query.substr(at, e.pos - at));
      at = e.pos;
    }
    out += e.text;
    at += e.erase;
  }
  out.append(query.substr(at));
  return out;
}

// "@name" and "../@name" with a plain name, on an element: the attribute without namespace of that name (what
// the query selects), found without a query context. Parameter paths of the SQL catalog are of this form and
// are asked once per parameter and row. nullopt: not such a query, left to the general road; nullptr: the
// element has no such attribute.
std::optional<xmlAttrPtr> plainAttribute(xmlNodePtr context, std::string_view query) {
  xmlNodePtr element = context;
  if (query.substr(0, 3) == "../") {
    query.remove_prefix(3);
    element = context->type == XML_ELEMENT_NODE ? context->parent : nullptr;
  }
  if (!element || element->type != XML_ELEMENT_NODE || query.size() < 2 || query[0] != '@') return std::nullopt;
  std::string_view name = query.substr(1);
  auto start = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
  auto rest = [&](unsigned char c) { return start(c) || std::isdigit(c) || c == '-' || c == '.'; };
  if (!start(static_cast<unsigned char>(name[0]))) return std::nullopt;
  for (char c : name)
    if (!rest(static_cast<unsigned char>(c))) return std::nullopt;
  for (xmlAttrPtr a = element->properties; a; a = a->next)
    if (!a->ns && name == reinterpret_cast<const char*>(a->name)) return a;
  return nullptr;
}

std::vector<xmlNodePtr> evaluate(xmlNodePtr context, std::string_view query, bool firstOnly) {
  if (auto plain = plainAttribute(context, query))
    return *plain ? std::vector<xmlNodePtr>{reinterpret_cast<xmlNodePtr>(*plain)} : std::vector<xmlNodePtr>{};
  xmlDocPtr doc = context->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(context) : context->doc;
  DocImpl& d = *static_cast<DocImpl*>(doc->_private);

  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  if (!ctx) raise(kEFail, "Out of memory.");
  struct Free {
    xmlXPathContextPtr c;
    ~Free() { xmlXPathFreeContext(c); }
  } freeCtx{ctx};
  QueryError error;
  ctx->error = collectXPathError;
  ctx->userData = &error;
  ctx->node = context;

  std::vector<std::string> known;
  auto bind = [&](const std::string& prefix, const std::string& uri) {
    xmlXPathRegisterNs(ctx, x(prefix), x(uri));
    known.push_back(prefix);
  };
  if (!d.xpathLanguage) {
    for (auto& [p, u] : documentNamespaces(d)) bind(p, u);
    xmlNodePtr scope = context->type == XML_ATTRIBUTE_NODE ? context->parent : context;
    if (scope && scope->type == XML_ELEMENT_NODE) {
      // Nearest declaration wins: register from the outermost inwards.
      std::vector<xmlNodePtr> chain;
      for (xmlNodePtr n = scope; n && n->type == XML_ELEMENT_NODE; n = n->parent) chain.push_back(n);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (xmlNsPtr ns = (*it)->nsDef; ns; ns = ns->next)
          if (ns->prefix) bind(toString(ns->prefix), toString(ns->href));
    }
    xmlXPathRegisterFunc(ctx, reinterpret_cast<const xmlChar*>("_qelrel"), relationalFunction);
  }
  std::vector<std::pair<std::string, std::string>> selection;
  parseSelectionNamespaces(d.selectionNamespaces, selection);
  for (auto& [p, u] : selection)
    if (!p.empty()) bind(p, u);

  // libxml2 compiles no deeper query than this either; the rewrite below walks the nesting recursively.
  if (nestingDepth(query) > kMaxQueryNesting) raise(kEFail, fill(kMsgBadQuery, std::string(kReasonNestedTooDeeply)));
  std::string text = d.xpathLanguage ? std::string(query) : translateRelational(query);
  auto fail = [&]() -> std::vector<xmlNodePtr> {
    if (error.code == XML_XPATH_UNDEF_PREFIX_ERROR) {
      std::vector<Token> toks;
      tokenize(query, toks);
      for (const Token& t : toks) {
        std::size_t colon = t.text.find(':');
        if ((t.kind != Kind::Name && t.kind != Kind::Var) || colon == std::string::npos) continue;
        std::string prefix = t.text.substr(t.kind == Kind::Var ? 1 : 0, colon - (t.kind == Kind::Var ? 1 : 0));
        if (prefix != "xml" && std::find(known.begin(), known.end(), prefix) == known.end()) {
          std::string msg = fill(kMsgUndeclaredPrefix, prefix);
          raise(kEFail, msg);
        }
      }
    }
    std::string reason = error.message.empty() ? std::string("Invalid expression") : error.message;
    std::string msg = fill(kMsgBadQuery, reason);
    raise(kEFail, msg);
  };

  // Syntax errors are reported against the query as written.
  if (!d.xpathLanguage && text != query) {
    xmlXPathCompExprPtr check = xmlXPathCtxtCompile(ctx, x(std::string(query)));
    if (!check) return fail();
    xmlXPathFreeCompExpr(check);
  }
  xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, x(text));
  if (!comp) return fail();
  xmlXPathObjectPtr result = xmlXPathCompiledEval(comp, ctx);
  xmlXPathFreeCompExpr(comp);
  if (!result || error.have) {
    if (result) xmlXPathFreeObject(result);
    return fail();
  }
  std::vector<xmlNodePtr> nodes;
  if (result->type != XPATH_NODESET) {
    xmlXPathFreeObject(result);
    raise(kEFail, "Expression does not return a DOM node.");
  }
  if (result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = result->nodesetval->nodeTab[i];
      if (n->type == XML_NAMESPACE_DECL) continue;
      nodes.push_back(n);
      if (firstOnly) break;
    }
  }
  xmlXPathFreeObject(result);
  return nodes;
}

}  // namespace platform::xml::detail
