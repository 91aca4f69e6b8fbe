#include "engine/system/progress_relay.h"

#include "engine/engine_context.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/text/number_text.h"

namespace engine {
namespace {

std::int64_t ReadNumber(const TVariableManager& store, std::string_view name) {
  return platform::text::StrToInt64Def(store.GetVariable(name), 0);
}

}  // namespace

ProgressValues ReadRelayValues() {
  const TVariableManager& store = GlobalVariables();
  ProgressValues v;
  v.text = store.GetVariable("VOSK_thProgressText");
  v.position = ReadNumber(store, "VOSK_thProgress");
  v.max = ReadNumber(store, "VOSK_thMax");
  v.min = ReadNumber(store, "VOSK_thMin");
  return v;
}

void SetThreadProgress(std::string_view text, std::int64_t position, std::int64_t max, std::int64_t min) {
  TVariableManager& store = GlobalVariables();
  store.WriteVariable("VOSK_LastDelegateTick", std::to_string(GetTickCount()));
  std::string own_text;
  if (text == kRelayFromVariables) {
    const ProgressValues v = ReadRelayValues();
    own_text = v.text;
    text = own_text;
    position = v.position;
    max = v.max;
    min = v.min;
  }
  if (position != kRelayKeepNumbers) {
    store.WriteVariable("VOSK_thMax", std::to_string(max));
    store.WriteVariable("VOSK_thMin", std::to_string(min));
    store.WriteVariable("VOSK_thProgress", std::to_string(position));
  }
  if (text != kRelayKeepText) store.WriteVariable("VOSK_thProgressText", text);
}

bool UpdateDialogProgress(EngineContext& context, std::string_view text, bool store_cancelled, std::int64_t position,
                          std::int64_t max, std::int64_t min) {
  TVariableManager& store = GlobalVariables();
  const bool cancelled = ScriptTextToBool(store.GetVariable("VOSK_IsCancelled"));
  if (store_cancelled) store.WriteVariable("VOSK_thCancelled", BoolToScriptText(cancelled));
  if (IsSilentMode()) return cancelled;
  ProgressValues values{std::string(text), position, max, min};
  if (text == kRelayFromVariables) values = ReadRelayValues();
  context.dialogs().ShowProgress(context, values);
  return cancelled;
}

}  // namespace engine
