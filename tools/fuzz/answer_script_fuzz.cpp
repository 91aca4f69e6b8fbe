// UI answer scripts. Input: the script. Promise: a script is read or refused with AnswerScriptError naming its
// line; every "size" step read holds two positive numbers that an int holds.
#include <cctype>
#include <charconv>
#include <climits>
#include <string_view>

#include "platform/ui/forms/answer_script.h"
#include "tools/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::ui::forms;
  const std::string text(reinterpret_cast<const char*>(data), size);
  AnswerScript script;
  try {
    script = AnswerScript::parse(text);
  } catch (const AnswerScriptError& e) {
    QEL_FUZZ_CHECK(std::string(e.what()).rfind("answer script line ", 0) == 0, e.what());
    return 0;
  }
  // The names of the script's "form" lines, in order: each takes its form.
  std::vector<std::string> names;
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    std::string_view line = std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() + 1 : nl + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.size() < 5 || (line[4] != ' ' && line[4] != '\t')) continue;
    std::string word(line.substr(0, 4));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word != "form") continue;
    line.remove_prefix(5);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    names.emplace_back(line);
  }
  for (const std::string& name : names) {
    std::optional<FormAnswer> form = script.take(name);
    QEL_FUZZ_CHECK(form.has_value(), "the form " + name + " of the script is not taken");
    for (const AnswerStep& step : form->steps) {
      if (step.kind != AnswerStep::Kind::Size) continue;
      long long w = 0, h = 0;
      const char* p = step.value.c_str();
      const char* end = p + step.value.size();
      auto r = std::from_chars(p, end, w);
      while (r.ptr < end && (*r.ptr == ' ' || *r.ptr == '\t')) ++r.ptr;
      std::from_chars(r.ptr, end, h);
      QEL_FUZZ_CHECK(w > 0 && h > 0 && w <= INT_MAX && h <= INT_MAX, "size " + step.value);
    }
  }
  QEL_FUZZ_CHECK(script.pendingForms() == 0, "forms left that no form line named");
  return 0;
}
