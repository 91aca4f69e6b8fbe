// Labels, static texts, edits, memos, rich edits and the status bar on screen.
#include "platform/ui/qt/form_view_impl.h"

#include "platform/ui/forms/edit_mask.h"

namespace platform::ui::qt {

using forms::Component;

namespace {

forms::EditMask MaskOf(const Component& c) {
  return c.is("TMaskEdit") ? forms::ParseEditMask(Prop(c, "EditMask")) : forms::EditMask{};
}

// Qt's input mask for an edit mask: the same positions in Qt's letters (its 9 is a required digit, N a letter or
// digit, X any character), Qt's own letters escaped where they are literals, the blank character after ";".
QString ToQtInputMask(const forms::EditMask& mask) {
  if (mask.empty()) return QString();
  QString out;
  int letterCase = 0;
  for (const forms::EditMask::Slot& slot : mask.positions) {
    if (slot.letterCase != letterCase) {
      out += slot.letterCase > 0 ? u'>' : slot.letterCase < 0 ? u'<' : u'!';
      letterCase = slot.letterCase;
    }
    static const char kQt[][2] = {{'0', '9'}, {'9', '0'}, {'#', '#'}, {'L', 'A'}, {'l', 'a'},
                                  {'A', 'N'}, {'a', 'n'}, {'C', 'X'}, {'c', 'x'}};
    if (slot.kind) {
      for (const auto& [ours, qt] : kQt)
        if (ours == slot.kind) out += QLatin1Char(qt);
      continue;
    }
    const QString literal = FromAnsi(std::string(1, slot.literal));
    if (QStringLiteral("AaNnXx90Dd#HhBb<>!\\;[]{}").contains(literal)) out += u'\\';
    out += literal;
  }
  return out + u';' + FromAnsi(std::string(1, mask.blank));
}

}  // namespace

QWidget* QtFormView::Impl::createText([[maybe_unused]] Component& c, Kind k, [[maybe_unused]] Peer* raw,
                                      QWidget* parent) {
  QWidget* w = nullptr;
  switch (k) {
    case Kind::Label: {
      auto* l = new QLabel(parent);
      l->setTextFormat(Qt::PlainText);
      w = l;
      break;
    }
    case Kind::Edit: {
      auto* e = new QLineEdit(parent);
      QObject::connect(e, &QLineEdit::textEdited, e, [this, raw, e](const QString& t) {
        // A masked edit's Text is what it shows, blanks as spaces, its literals kept when the mask saves them.
        const forms::EditMask mask = MaskOf(*raw->c);
        write(*raw, "Text", mask.empty() ? ToAnsi(t) : forms::TextOf(mask, ToAnsi(e->displayText())));
        fire(*raw, "OnChange");
      });
      w = e;
      break;
    }
    case Kind::Memo:
    case Kind::RichEdit: {
      QTextEdit* e = k == Kind::RichEdit ? new QTextEdit(parent) : nullptr;
      QPlainTextEdit* m = k == Kind::Memo ? new QPlainTextEdit(parent) : nullptr;
      QAbstractScrollArea* area = e ? static_cast<QAbstractScrollArea*>(e) : m;
      auto changed = [this, raw] {
        if (updating) return;
        QString t = raw->kind == Kind::RichEdit ? static_cast<QTextEdit*>(raw->w)->toPlainText()
                                                 : static_cast<QPlainTextEdit*>(raw->w)->toPlainText();
        {
          Writing guard(*raw);
          try {
            raw->c->set_strings("Lines", SplitLines(t));
          } catch (...) {
            if (!error) error = std::current_exception();
          }
        }
        fire(*raw, "OnChange");
      };
      if (e) QObject::connect(e, &QTextEdit::textChanged, e, changed);
      if (m) QObject::connect(m, &QPlainTextEdit::textChanged, m, changed);
      QScrollBar* bar = area->verticalScrollBar();
      auto check = [this, raw] { checkEnd(*raw); };
      QObject::connect(bar, &QScrollBar::valueChanged, area, check);
      QObject::connect(bar, &QScrollBar::rangeChanged, area, check);
      // A plain-text editor moved by the keyboard sets its scroll bar without a signal; it reports the move
      // as an update with a vertical delta once the text has moved.
      if (m)
        QObject::connect(m, &QPlainTextEdit::updateRequest, m, [check](const QRect&, int dy) {
          if (dy != 0) check();
        });
      w = area;
      break;
    }
    case Kind::StatusBar: {
      auto* l = new QLabel(parent);
      l->setFrameShape(QFrame::Panel);
      l->setFrameShadow(QFrame::Sunken);
      w = l;
      break;
    }
    default: break;
  }
  return w;
}

void QtFormView::Impl::syncText(Peer& p, const std::string& property) {
  Component& c = *p.c;
  bool all = property.empty();
  [[maybe_unused]] auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
  switch (p.kind) {
    case Kind::Label: {
      auto* l = static_cast<QLabel*>(p.w);
      if (is("Caption") || is("ShowAccelChar") || is("FocusControl")) {
        QString caption = Text(c, "Caption");
        bool accel = !c.has_property("ShowAccelChar") || Bool(c, "ShowAccelChar");
        // With a control to focus, Qt reads the & mark itself (Alt+letter moves the focus there).
        Peer* target = c.has_property("FocusControl") ? peer(c.reference("FocusControl")) : nullptr;
        l->setBuddy(accel && target ? target->w : nullptr);
        l->setText(accel && !target ? StripAccelerator(caption) : caption);
      }
      if (is("WordWrap")) l->setWordWrap(c.has_property("WordWrap") && Bool(c, "WordWrap"));
      if (is("Alignment") || is("Layout")) {
        std::string layout = Prop(c, "Layout");
        Qt::Alignment v = layout == "tlCenter" ? Qt::AlignVCenter : layout == "tlBottom" ? Qt::AlignBottom : Qt::AlignTop;
        l->setAlignment(Alignment(Prop(c, "Alignment"), v));
      }
      if (c.is("TCustomGlowLabel") && (is("Glow") || is("GlowSize") || is("Left") || is("Top") || is("Alignment") ||
                                         is("Layout")))
        syncGlow(p);
      if (c.has_property("Cursor") && Prop(c, "Cursor") == "crHandPoint") l->setCursor(Qt::PointingHandCursor);
      if (is("BorderStyle") && c.is("TStaticText")) {
        std::string b = Prop(c, "BorderStyle");
        l->setFrameStyle(b == "sbsSunken" ? (QFrame::Panel | QFrame::Sunken)
                         : b == "sbsSingle" ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
      }
      break;
    }
    case Kind::Edit: {
      auto* e = static_cast<QLineEdit*>(p.w);
      const forms::EditMask mask = MaskOf(c);
      if (is("EditMask") || (is("Text") && !mask.empty())) {
        // The mask decides the positions (Qt keeps them, the maximum length with them); the Text's input
        // characters go into their positions.
        const QString qtMask = ToQtInputMask(mask);
        if (e->inputMask() != qtMask) e->setInputMask(qtMask);
        if (!mask.empty()) {
          const std::string shown = forms::EditTextOf(mask, Prop(c, "Text"));
          QString input;
          for (std::size_t i = 0; i < shown.size() && i < mask.positions.size(); ++i)
            if (mask.positions[i].kind && shown[i] != mask.blank) input += FromAnsi(std::string(1, shown[i]));
          if (e->displayText() != FromAnsi(shown)) e->setText(input);
        }
      }
      if (is("Text") && mask.empty()) {
        QString t = Text(c, "Text");
        if (e->maxLength() < t.size()) e->setMaxLength(static_cast<int>(t.size()));
        if (e->text() != t) e->setText(t);
      }
      if (is("ReadOnly")) e->setReadOnly(Bool(c, "ReadOnly"));
      if ((is("MaxLength") || is("Text")) && mask.empty()) {
        // Qt cuts a longer text to the limit; the class library keeps it and only stops further typing.
        int limit = Int(c, "MaxLength") > 0 ? Int(c, "MaxLength") : 32767;
        e->setMaxLength(std::max(limit, static_cast<int>(e->text().size())));
      }
      if (is("PasswordChar")) {
        std::string pc = Prop(c, "PasswordChar");
        e->setEchoMode(pc.empty() || pc[0] == '\0' ? QLineEdit::Normal : QLineEdit::Password);
      }
      if (is("TextHint")) e->setPlaceholderText(Text(c, "TextHint"));
      break;
    }
    case Kind::Memo:
    case Kind::RichEdit: syncMemo(p, property); break;
    case Kind::StatusBar:
      if (is("SimpleText")) static_cast<QLabel*>(p.w)->setText(Text(c, "SimpleText"));
      break;
    default: break;
  }
}

void QtFormView::Impl::syncMemo(Peer& p, const std::string& property) {
  Component& c = *p.c;
  bool all = property.empty();
  auto is = [&](const char* name) { return all || platform::text::AnsiSameText(property, name); };
  auto* area = static_cast<QAbstractScrollArea*>(p.w);
  if (is("Lines") || is("PlainText")) {
    p.endReported = false;
    const auto& lines = c.strings("Lines");
    if (p.kind == Kind::RichEdit) {
      auto* e = static_cast<QTextEdit*>(p.w);
      std::string joined;
      for (const auto& l : lines) joined += l + "\r\n";
      if (LooksLikeRtf(joined) && !Bool(c, "PlainText")) {
        e->setHtml(QString::fromStdString(ConvertRtf(joined).html));
      } else if (e->toPlainText() != JoinLines(lines)) {
        e->setPlainText(JoinLines(lines));
      }
    } else {
      auto* m = static_cast<QPlainTextEdit*>(p.w);
      if (m->toPlainText() != JoinLines(lines)) m->setPlainText(JoinLines(lines));
    }
  }
  if (is("ReadOnly")) {
    bool ro = Bool(c, "ReadOnly");
    // A read-only memo still scrolls and selects with the keyboard, as the class library's does.
    Qt::TextInteractionFlags flags =
        ro ? (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard) : Qt::TextEditorInteraction;
    if (p.kind == Kind::RichEdit) {
      static_cast<QTextEdit*>(p.w)->setReadOnly(ro);
      static_cast<QTextEdit*>(p.w)->setTextInteractionFlags(flags);
    } else {
      static_cast<QPlainTextEdit*>(p.w)->setReadOnly(ro);
      static_cast<QPlainTextEdit*>(p.w)->setTextInteractionFlags(flags);
    }
  }
  if (is("WordWrap")) {
    bool wrap = Bool(c, "WordWrap");
    if (p.kind == Kind::RichEdit)
      static_cast<QTextEdit*>(p.w)->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    else
      static_cast<QPlainTextEdit*>(p.w)->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  }
  if (is("ScrollBars")) {
    std::string s = Prop(c, "ScrollBars");
    bool v = s == "ssVertical" || s == "ssBoth", h = s == "ssHorizontal" || s == "ssBoth";
    // A memo's scroll bars are there as the design says, disabled while the text needs none.
    area->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  }
}

void QtFormView::Impl::checkEnd(Peer& p) {
  if (updating || p.endReported || !endHandler) return;
  if (!Bool(*p.c, "ReadOnly")) return;
  if (!endInView(p)) return;
  p.endReported = true;
  try {
    endHandler(*p.c);
  } catch (...) {
    if (!error) error = std::current_exception();
  }
}

// The end of the text is in view when its last line lies inside the viewport (or nothing needs scrolling).
bool QtFormView::Impl::endInView(const Peer& p) const {
  auto* area = static_cast<QAbstractScrollArea*>(p.w);
  QScrollBar* bar = area->verticalScrollBar();
  if (bar->maximum() - bar->value() <= 0) return true;
  QRect end;
  if (p.kind == Kind::RichEdit) {
    auto* e = static_cast<QTextEdit*>(p.w);
    QTextCursor cursor(e->document());
    cursor.movePosition(QTextCursor::End);
    end = e->cursorRect(cursor);
  } else {
    auto* m = static_cast<QPlainTextEdit*>(p.w);
    QTextCursor cursor(m->document());
    cursor.movePosition(QTextCursor::End);
    end = m->cursorRect(cursor);
  }
  return end.bottom() <= area->viewport()->height();
}

bool QtFormView::endInView(const Component& memo) const {
  return impl_->endInView(impl_->require(memo, {Kind::Memo, Kind::RichEdit}));
}

}  // namespace platform::ui::qt
