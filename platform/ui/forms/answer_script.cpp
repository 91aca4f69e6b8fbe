#include "platform/ui/forms/answer_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/forms/edit_mask.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"

namespace platform::ui::forms {

namespace {

struct Word {
  const char* word;
  int id;
};

constexpr Word kBoxWords[] = {{"ok", IDOK},         {"cancel", IDCANCEL},     {"abort", IDABORT},
                              {"retry", IDRETRY},   {"ignore", IDIGNORE},     {"yes", IDYES},
                              {"no", IDNO},         {"close", IDCLOSE},       {"help", IDHELP},
                              {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE}, {"notoall", IDNOTOALL},
                              {"yestoall", IDYESTOALL}};

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The first word of `rest` and what follows it (one blank or tab after the word is the separator; the rest is
// kept as it stands, so a typed text may begin with blanks).
std::pair<std::string, std::string_view> SplitWord(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && rest[i] != ' ' && rest[i] != '\t') ++i;
  std::string word(rest.substr(0, i));
  std::string_view after = i < rest.size() ? rest.substr(i + 1) : std::string_view();
  return {word, after};
}

[[noreturn]] void Fail(int line, const std::string& what) {
  throw AnswerScriptError("answer script line " + std::to_string(line) + ": " + what);
}

std::string Utf8(std::string_view ansi) { return platform::text::AnsiToUtf8(ansi); }

// "size W H": two positive whole numbers that an int holds, separated by blanks, nothing after them.
bool ParseSize(std::string_view value, int& w, int& h) {
  auto number = [&value](int& out) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
    if (ec != std::errc() || end == value.data()) return false;
    value.remove_prefix(static_cast<size_t>(end - value.data()));
    return out > 0;
  };
  if (!number(w)) return false;
  if (value.empty() || (value.front() != ' ' && value.front() != '\t')) return false;
  if (!number(h)) return false;
  return TrimBlanks(value).empty();
}

bool IsPasswordBox(const Component& c) {
  if (!c.has_property("PasswordChar")) return false;
  std::string p = c.text("PasswordChar");
  return !p.empty() && p != "#0" && p[0] != '\0';
}

}  // namespace

std::optional<int> MessageBoxAnswerId(std::string_view word) {
  for (const auto& w : kBoxWords)
    if (platform::text::AnsiSameText(word, w.word)) return w.id;
  return std::nullopt;
}

std::string MessageBoxAnswerWord(int id) {
  for (const auto& w : kBoxWords)
    if (w.id == id) {
      std::string s = w.word;
      s[0] = static_cast<char>(s[0] - 'a' + 'A');
      return s;
    }
  return std::to_string(id);
}

AnswerScript AnswerScript::parse(std::string_view text) {
  AnswerScript script;
  int line = 0;
  while (!text.empty()) {
    ++line;
    size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string_view body = raw;
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
    if (body.empty() || body.front() == '#') continue;
    auto [keyword, rest] = SplitWord(body);
    if (platform::text::AnsiSameText(keyword, "match")) {
      if (!platform::text::AnsiSameText(TrimBlanks(rest), "by-name")) Fail(line, "\"match\" takes \"by-name\"");
      script.by_name_ = true;
    } else if (platform::text::AnsiSameText(keyword, "form")) {
      std::string_view name = TrimBlanks(rest);
      if (name.empty()) Fail(line, "\"form\" needs a form name");
      script.forms_.push_back(FormAnswer{std::string(name), {}, line});
    } else if (platform::text::AnsiSameText(keyword, "box")) {
      auto id = MessageBoxAnswerId(TrimBlanks(rest));
      if (!id) Fail(line, "\"box\" needs a button word (ok, cancel, yes, no, abort, retry, ignore, ...)");
      script.boxes_.push_back(*id);
    } else {
      AnswerStep step;
      step.line = line;
      if (platform::text::AnsiSameText(keyword, "type")) {
        step.kind = AnswerStep::Kind::Type;
        auto [control, value] = SplitWord(rest);
        step.control = control;
        step.value = std::string(value);
      } else if (platform::text::AnsiSameText(keyword, "check")) {
        step.kind = AnswerStep::Kind::Check;
        step.control = std::string(TrimBlanks(rest));
      } else if (platform::text::AnsiSameText(keyword, "size")) {
        step.kind = AnswerStep::Kind::Size;
        step.control = "(form)";
        step.value = std::string(TrimBlanks(rest));
        int w = 0, h = 0;
        if (!ParseSize(step.value, w, h)) Fail(line, "\"size\" needs a width and a height in pixels");
      } else if (platform::text::AnsiSameText(keyword, "press")) {
        step.kind = AnswerStep::Kind::Press;
        step.control = std::string(TrimBlanks(rest));
      } else {
        Fail(line, "unknown keyword \"" + keyword + "\" (match, form, type, check, press, size, box)");
      }
      if (step.control.empty()) Fail(line, "\"" + keyword + "\" needs a control name");
      if (script.forms_.empty()) Fail(line, "\"" + keyword + "\" before the first \"form\" line");
      script.forms_.back().steps.push_back(std::move(step));
    }
  }
  return script;
}

AnswerScript AnswerScript::load(const std::filesystem::path& file) {
  const std::string shown = file.string();
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw AnswerScriptError("answer script " + shown + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw AnswerScriptError("answer script " + shown + ": not a regular file");
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0600) {
    ::close(fd);
    throw AnswerScriptError("answer script " + shown +
                            ": refused, it must belong to the user running the program and have mode 0600");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      throw AnswerScriptError("answer script " + shown + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return parse(text);
}

std::optional<AnswerScript> AnswerScript::fromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value) return std::nullopt;
  return load(value);
}

std::optional<FormAnswer> AnswerScript::take(std::string_view form) {
  auto next = forms_.begin();
  if (by_name_)
    while (next != forms_.end() && !platform::text::AnsiSameText(next->form, form)) ++next;
  if (next == forms_.end() || !platform::text::AnsiSameText(next->form, form)) return std::nullopt;
  FormAnswer answer = std::move(*next);
  forms_.erase(next);
  return answer;
}

std::string Transcript::Shown(const Component& control, std::string_view text) {
  if (IsPasswordBox(control) && !text.empty()) return "********";
  return std::string(text);
}

void Transcript::formShown(const Component& form) {
  if (!out_) return;
  *out_ << "form " << form.name() << " \"" << Utf8(form.text("Caption")) << "\"\n";
  for (Component* c : form.components()) {
    std::string text;
    if (c->is("TLabel") || c->is("TStaticText") || c->is("TRadioButton") || c->is("TCheckBox")) {
      // Labels still named as the designer names them (Label1, Label2 ...) are fixed captions.
      if (c->is("TLabel") && c->name().size() > 5 && c->name().compare(0, 5, "Label") == 0 &&
          c->name().find_first_not_of("0123456789", 5) == std::string::npos)
        continue;
      text = c->text("Caption");
      if (c->is("TRadioButton") || c->is("TCheckBox")) text = (c->boolean("Checked") ? "(x) " : "( ) ") + text;
    } else if (c->is("TEdit")) {
      text = c->text("Text");
    } else if (c->is("TMemo")) {
      for (const auto& l : c->strings("Lines")) text += (text.empty() ? "" : "\\n") + l;
    } else {
      continue;
    }
    if (text.empty()) continue;
    *out_ << "  " << c->name() << ": " << Utf8(Shown(*c, text)) << "\n";
  }
  out_->flush();
}

void Transcript::step(const Component& form, const AnswerStep& step) {
  if (!out_) return;
  Component* c = form.find_component(step.control);
  switch (step.kind) {
    case AnswerStep::Kind::Type:
      *out_ << "  type " << step.control << " " << (c ? Transcript::Shown(*c, step.value) : step.value) << "\n";
      break;
    case AnswerStep::Kind::Check:
      *out_ << "  check " << step.control << "\n";
      break;
    case AnswerStep::Kind::Press:
      *out_ << "  press " << step.control << "\n";
      break;
    case AnswerStep::Kind::Size:
      *out_ << "  size " << step.value << "\n";
      break;
  }
  out_->flush();
}

void Transcript::formClosed(const Component& form, std::string_view how) {
  if (!out_) return;
  *out_ << "  closed " << form.name() << " (" << how << ")\n";
  out_->flush();
}

void Transcript::box(std::string_view text, std::string_view caption, unsigned flags, int answer) {
  if (!out_) return;
  (void)flags;
  std::string shown(text);
  for (size_t p = 0; (p = shown.find("\r\n", p)) != std::string::npos;) shown.replace(p, 2, "\\n");
  for (size_t p = 0; (p = shown.find('\n', p)) != std::string::npos;) shown.replace(p, 1, "\\n");
  *out_ << "box \"" << caption << "\": " << shown << " -> " << MessageBoxAnswerWord(answer) << "\n";
  out_->flush();
}

void Transcript::note(std::string_view text) {
  if (!out_) return;
  *out_ << text << "\n";
  out_->flush();
}

void ApplyAnswerStep(Component& form, const AnswerStep& step) {
  if (step.kind == AnswerStep::Kind::Size) {
    int w = 0, h = 0;
    if (!ParseSize(step.value, w, h)) return;  // parse() let no such step through
    form.set_integer("ClientWidth", w);
    form.set_integer("ClientHeight", h);
    form.fire("OnResize");
    return;
  }
  Component* c = form.find_component(step.control);
  auto fail = [&](const std::string& why) {
    throw AnswerScriptError("answer script line " + std::to_string(step.line) + ": " + form.name() + "." +
                            step.control + " " + why);
  };
  if (!c) fail("does not exist");
  if (!c->boolean("Visible") || !c->boolean("Enabled")) fail("is hidden or disabled");
  switch (step.kind) {
    case AnswerStep::Kind::Type:
      if (!c->has_property("Text")) fail("takes no text");
      if (const EditMask mask = c->is("TMaskEdit") ? ParseEditMask(c->text("EditMask")) : EditMask{}; !mask.empty())
        c->set("Text", TextOf(mask, TypeInto(mask, platform::text::Utf8ToAnsi(step.value))));  // typed keys
      else
        c->set("Text", platform::text::Utf8ToAnsi(step.value));
      c->fire("OnChange");
      break;
    case AnswerStep::Kind::Check:
      if (!c->has_property("Checked")) fail("cannot be checked");
      c->set_boolean("Checked", true);
      c->fire("OnClick");
      break;
    case AnswerStep::Kind::Press:
      if (!c->is("TButton")) fail("is no button");
      c->fire("OnClick");
      break;
    case AnswerStep::Kind::Size:
      break;
  }
}

int TranscribingMessageBoxService::show(std::string_view text, std::string_view caption, unsigned flags) {
  int answer = inner_.show(text, caption, flags);
  transcript_.box(text, caption, flags, answer);
  return answer;
}

int TranscribingMessageBoxService::showOwned(std::intptr_t owner, std::string_view text, std::string_view caption,
                                             unsigned flags) {
  int answer = inner_.showOwned(owner, text, caption, flags);
  if (answer != 0) transcript_.box(text, caption, flags, answer);  // a box whose owner was gone was not shown
  return answer;
}

}  // namespace platform::ui::forms
