#include "reports/mod_formatting.h"

#include "platform/com/error.h"
#include "platform/com/variant.h"
#include "platform/text/date_format.h"

namespace reports::modFormatting {

std::string ConvertXMLDateTime(std::string_view sDateTime, std::string_view sFormat) {
  int label = 100;
  return platform::com::withErrorSource("modFormatting.ConvertXMLDateTime", platform::com::kBlankSeparator, label,
                                        [&] {
                                          std::string text(sDateTime);
                                          for (char& c : text)
                                            if (c == 'T') c = ' ';
                                          label = 102;
                                          text = text.substr(0, 19);
                                          label = 104;
                                          auto value = platform::text::ParseIsoDateTime(text);
                                          if (!value) throw platform::com::ComError(platform::com::vb::kTypeMismatch);
                                          return platform::text::FormatDateTime(*value, sFormat);
                                        });
}

std::string FormatDateText(std::string_view sText, std::string_view sFormat) {
  if (sText.empty()) return {};
  platform::com::Variant v{std::string(sText)};
  if (!platform::com::IsDate(v)) return std::string(sText);
  return platform::text::FormatDateTime(platform::com::CDate(v).value, sFormat);
}

std::string DateRuleB(std::string_view sText) { return FormatDateText(sText.substr(0, 10), "YYYYMMDD"); }

}  // namespace reports::modFormatting
