// The numbers and texts the XML layer reports, in MSXML 3's terms, in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::xml::detail {

inline constexpr std::string_view kDomSource = "msxml3.dll";

inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005);
inline constexpr int32_t kEInvalidArg = static_cast<int32_t>(0x80070057);
inline constexpr int32_t kEAccessDenied = static_cast<int32_t>(0x80070005);
inline constexpr int32_t kEPathNotFound = static_cast<int32_t>(0x80070003);
inline constexpr int32_t kObjectNotFound = static_cast<int32_t>(0x800C0006);  // INET_E_OBJECT_NOT_FOUND

// Parser errors (XML_E_*). The reason texts below are MSXML's; each ends in CR LF as MSXML's reasons do.
inline constexpr int32_t msxmlCode(uint32_t code) { return static_cast<int32_t>(code); }
inline constexpr int32_t kXmlUndeclaredPrefix = msxmlCode(0xC00CE01D);
inline constexpr int32_t kXmlUndefinedEntity = msxmlCode(0xC00CE002);
inline constexpr int32_t kXmlMissingEquals = msxmlCode(0xC00CE501);
inline constexpr int32_t kXmlMissingQuote = msxmlCode(0xC00CE502);
inline constexpr int32_t kXmlCommentSyntax = msxmlCode(0xC00CE503);
inline constexpr int32_t kXmlBadStartNameChar = msxmlCode(0xC00CE504);
inline constexpr int32_t kXmlBadNameChar = msxmlCode(0xC00CE505);
inline constexpr int32_t kXmlBadCharInString = msxmlCode(0xC00CE506);
inline constexpr int32_t kXmlXmlDeclSyntax = msxmlCode(0xC00CE507);
inline constexpr int32_t kXmlBadCharData = msxmlCode(0xC00CE508);
inline constexpr int32_t kXmlMissingWhitespace = msxmlCode(0xC00CE509);
inline constexpr int32_t kXmlExpectingTagEnd = msxmlCode(0xC00CE50A);
inline constexpr int32_t kXmlMissingSemicolon = msxmlCode(0xC00CE50B);
inline constexpr int32_t kXmlInternalError = msxmlCode(0xC00CE50D);
inline constexpr int32_t kXmlUnexpectedEndTag = msxmlCode(0xC00CE552);
inline constexpr int32_t kXmlUnclosedTag = msxmlCode(0xC00CE553);
inline constexpr int32_t kXmlDuplicateAttribute = msxmlCode(0xC00CE554);
inline constexpr int32_t kXmlMultipleRoots = msxmlCode(0xC00CE555);
inline constexpr int32_t kXmlInvalidAtRootLevel = msxmlCode(0xC00CE556);
inline constexpr int32_t kXmlBadXmlDecl = msxmlCode(0xC00CE557);
inline constexpr int32_t kXmlMissingRoot = msxmlCode(0xC00CE558);
inline constexpr int32_t kXmlUnexpectedEof = msxmlCode(0xC00CE559);
inline constexpr int32_t kXmlUnclosedPi = msxmlCode(0xC00CE55D);
inline constexpr int32_t kXmlUnclosedComment = msxmlCode(0xC00CE561);
inline constexpr int32_t kXmlUnclosedCData = msxmlCode(0xC00CE564);
inline constexpr int32_t kXmlEndTagMismatch = msxmlCode(0xC00CE56D);
inline constexpr int32_t kXmlInvalidEncoding = msxmlCode(0xC00CE56E);
inline constexpr int32_t kXmlInvalidSwitch = msxmlCode(0xC00CE56F);
inline constexpr int32_t kXmlMultipleColons = msxmlCode(0xC00CE518);
inline constexpr int32_t kXmlDtdProhibited = msxmlCode(0xC00CE5A7);

inline constexpr std::string_view kReasonMissingRoot = "XML document must have a top level element.\r\n";
inline constexpr std::string_view kReasonMultipleRoots = "Only one top level element is allowed.\r\n";
inline constexpr std::string_view kReasonInvalidAtRootLevel = "Invalid at the top level of the document.\r\n";
inline constexpr std::string_view kReasonObjectNotFound = "The system cannot locate the object specified.\r\n";
inline constexpr std::string_view kReasonAccessDenied = "Access is denied.\r\n";

// DOM operation errors.
inline constexpr std::string_view kMsgAncestor = "Inserting a node or its ancestor under itself is not allowed.";
inline constexpr std::string_view kMsgNotAChild = "The parameter node is not a child of this node.";
inline constexpr std::string_view kMsgBadInsertType = "This operation cannot be performed with a node of type %s.";
inline constexpr std::string_view kMsgNoValue = "This operation cannot be performed with a node of type %s.";
inline constexpr std::string_view kMsgWrongDocument =
    "The node was created in another document and cannot be used here.";
inline constexpr std::string_view kMsgInvalidArg = "The parameter is incorrect.";
inline constexpr std::string_view kMsgUnknownProperty = "Property name is invalid.";
inline constexpr std::string_view kMsgBadSelectionLanguage = "Invalid value for SelectionLanguage property.";
inline constexpr std::string_view kMsgBadSelectionNamespaces = "SelectionNamespaces property value is invalid. Only well-formed xmlns attributes are allowed.";
inline constexpr std::string_view kMsgUndeclaredPrefix = "Reference to undeclared namespace prefix: '%s'.";
inline constexpr std::string_view kMsgBadQuery = "The query is not valid: %s.";
// The deepest nesting of brackets and parentheses a query may have (libxml2 compiles none deeper).
inline constexpr std::size_t kMaxQueryNesting = 499;
inline constexpr std::string_view kReasonNestedTooDeeply = "Expression nested too deeply (more than 499 levels)";
inline constexpr std::string_view kMsgBadName = "This name may not contain the '%s' character.";
inline constexpr std::string_view kMsgEmptyName = "An empty name is not allowed.";
inline constexpr std::string_view kMsgStylesheet = "The stylesheet could not be used: %s";
inline constexpr std::string_view kMsgTransform = "The transformation failed: %s";
inline constexpr std::string_view kMsgSave = "The document could not be saved: %s";

}  // namespace platform::xml::detail
