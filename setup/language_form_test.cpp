#include "setup/language_form.h"

#include <gtest/gtest.h>

#include "engine/engine_context.h"
#include "platform/machine/test_support.h"
#include "platform/ui/dispatcher.h"

namespace setup {
namespace {

TEST(LanguageForm, ListsTheLanguagesKeepsThePreselectionAndCancelEndsTheChoice) {
  platform::machine::TestMachine machine;
  platform::ui::Dispatcher dispatcher;
  engine::EngineContext context;
  auto screen = std::make_shared<HeadlessEngineFormScreen>();
  screen->Queue({"", "BitBtn1", {}});
  screen->Queue({"", "BitBtn2", {}});
  auto form = MakeLanguageForm(screen, dispatcher);
  const std::vector<std::string> languages = {"English", "German", "French"};
  std::size_t chosen = 1;
  EXPECT_TRUE(form(context, languages, chosen));
  EXPECT_EQ(chosen, 1u);
  EXPECT_FALSE(form(context, languages, chosen));  // Cancel: the run ends
  EXPECT_TRUE(form(context, languages, chosen));   // nothing queued: the preselection, as a silent run takes it
  ASSERT_EQ(screen->shown().size(), 3u);
  EXPECT_EQ(screen->shown()[0].caption, "Select Setup Language");
  EXPECT_EQ(screen->shown()[1].result, kModalCancel);
}

}  // namespace
}  // namespace setup
