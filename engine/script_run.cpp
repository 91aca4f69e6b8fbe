#include "engine/script_run.h"

namespace engine {

const std::string& ScriptLists::Entry(const HashedStringList* list, std::size_t i) {
  static const std::string kEmpty;
  if (list == nullptr || i >= list->size()) return kEmpty;
  return (*list)[i];
}

std::string ScriptRun::Parameter(std::size_t k) const {
  if (Pointer < 1) return {};
  const std::size_t index = static_cast<std::size_t>(Pointer - 1);
  return GetCommandParameter(lists.parameters, ScriptLists::Entry(lists.keys, index), k);
}

Statement ScriptRun::Current() const {
  const std::size_t index = static_cast<std::size_t>(Pointer - 1);
  return Statement{index, ScriptLists::Entry(lists.commands, index), ScriptLists::Entry(lists.keys, index),
                   ScriptLists::Entry(lists.folders, index)};
}

}  // namespace engine
