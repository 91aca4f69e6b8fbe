#include "actions/msi/installer_messages.h"

#include <cstdlib>
#include <mutex>

#include "platform/msi/installer.h"

namespace actions::msi {

namespace pm = platform::msi;

namespace {

MsiHandlerServices& services() {
  static MsiHandlerServices* s = new MsiHandlerServices;
  return *s;
}

int box(const std::string& text, unsigned flags) {
  const MsiHandlerServices& s = services();
  return s.showBox ? s.showBox(text, MsiHandler().caption, flags) : 0;
}

void taskbar(bool modal, bool error, bool restore) {
  if (services().taskbar) services().taskbar(modal, error, restore);
}

void applyProgress(MsiHandlerState& h, std::string_view message) {
  if (message.empty()) return;
  std::array<int64_t, 4> f = ParseProgressFields(message);
  switch (f[0]) {
    case 0:
      h.minimum = 0;
      if (f[1] != 0) h.total = f[1] < 0 ? -f[1] : f[1];
      h.position = 0;
      h.step = 0;
      if (f[2] == 0) h.direction = 1;
      else if (f[2] == 1) h.direction = -1;
      break;
    case 1:
      if (f[2] == 0) h.step = 0;
      else if (f[2] == 1) h.step = static_cast<int32_t>(f[1] & 0xFFFFFFFF);
      break;
    case 2: h.position += h.direction * f[1]; break;
    case 3: h.total += f[1] < 0 ? -f[1] : f[1]; break;
    default: break;
  }
}

}  // namespace

MsiHandlerState& MsiHandler() {
  static MsiHandlerState* state = new MsiHandlerState;
  return *state;
}

void SetMsiHandlerServices(MsiHandlerServices s) { services() = std::move(s); }

std::array<int64_t, 4> ParseProgressFields(std::string_view m) {
  std::array<int64_t, 4> fields{0, 0, 0, 0};
  size_t p = 0;
  for (int i = 0; i < 4; ++i) {
    if (p + 2 >= m.size() || m[p] < '1' || m[p] > '4' || m[p + 1] != ':' || m[p + 2] != ' ')
      break;
    p += 3;
    int64_t v = 0;
    bool digits = false;
    while (p < m.size() && m[p] >= '0' && m[p] <= '9') {
      v = v * 10 + (m[p] - '0');
      ++p;
      digits = true;
    }
    if (!digits) break;
    fields[i] = v;
    if (p < m.size()) ++p;  // the separating character
  }
  return fields;
}

int MsiExternalUIHandler(void* context, uint32_t messageType, const char* message) {
  MsiHandlerState& h = MsiHandler();
  std::string text = message ? message : "";
  uint32_t kind = messageType & 0xFF000000;
  unsigned flags = messageType & 0x00FFFFFF;
  const MsiHandlerServices& s = services();
  int answer = 0;
  switch (kind) {
    case pm::kMessageFatalExit:
      h.lastMessage = text;
      if (h.silent) {
        answer = 0;
      } else {
        taskbar(true, true, false);
        answer = box(s.fatalErrorText + "\r\r" + text, flags | 0x10);
        taskbar(false, false, false);
      }
      break;
    case pm::kMessageError:
      h.lastMessage = text;
      answer = h.silent ? 1 : box(s.errorText + "\r\r" + text, flags | 0x10);
      break;
    case pm::kMessageWarning:
      if (h.silent) {
        answer = 1;
      } else {
        taskbar(true, false, false);
        answer = box(s.warningText + "\r\r" + text, flags | 0x30);
        taskbar(false, false, false);
      }
      break;
    case pm::kMessageUser:
      if (h.silent) {
        answer = 1;
      } else {
        taskbar(true, false, false);
        answer = box(text, flags | 0x20);
        taskbar(false, false, false);
      }
      break;
    case pm::kMessageInfo: answer = 1; break;
    case pm::kMessageResolveSource: answer = 0; break;
    case pm::kMessageOutOfDiskSpace:
      if (h.silent) {
        answer = 1;
      } else {
        taskbar(true, true, false);
        answer = box(s.outOfDiskSpaceText + "\r\r" + text, flags | 0x10);
        taskbar(false, false, false);
      }
      break;
    case pm::kMessageActionStart: {
      size_t dot = text.find('.');
      h.actionText = dot == std::string::npos ? text : text.substr(std::min(text.size(), dot + 2));
      answer = 1;
      break;
    }
    case pm::kMessageActionData:
      h.actionText = text;
      h.position += h.step;
      answer = 1;
      break;
    case pm::kMessageProgress:
      applyProgress(h, text);
      answer = 1;
      break;
    case pm::kMessageCommonData: case pm::kMessageInitialize: case pm::kMessageTerminate: case pm::kMessageShowDialog:
      answer = 1;
      break;
    default: answer = 0; break;
  }
  if (context) {
    auto* relay = static_cast<MsiProgressRelay*>(context);
    if (*relay && !(*relay)(h.actionText, h.position, h.total, h.minimum)) answer = 2;
  }
  return answer;
}

}  // namespace actions::msi
