#include "platform/com/shared_property.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/error.h"

namespace platform::com {
namespace {

TEST(SharedPropertyTest, GroupsAndPropertiesAreCreatedOnce) {
  ComPtr<ISharedPropertyGroupManager> spm =
      CreateObjectAs<ISharedPropertyGroupManager>("MTxSPM.SharedPropertyGroupManager.1");
  LockMode iso = LockMode::SetGet;
  ReleaseMode rel = ReleaseMode::Process;
  bool exists = true;
  auto g = spm->CreatePropertyGroup("Tessaly", &iso, &rel, &exists);
  EXPECT_FALSE(exists);
  bool propExists = true;
  g->CreateProperty("ApplicationFileDoc", &propExists)->SetValue(Variant("doc"));
  EXPECT_FALSE(propExists);

  // A second manager sees the same group; its own modes stay in force.
  iso = LockMode::Method;
  rel = ReleaseMode::Standard;
  auto g2 = sharedPropertyGroupManager()->CreatePropertyGroup("Tessaly", &iso, &rel, &exists);
  EXPECT_TRUE(exists);
  EXPECT_EQ(iso, LockMode::SetGet);
  EXPECT_EQ(rel, ReleaseMode::Process);
  EXPECT_EQ(CStr(g2->CreateProperty("ApplicationFileDoc", &propExists)->Value()), "doc");
  EXPECT_TRUE(propExists);
  EXPECT_TRUE(g2->CreateProperty("Absent", &propExists)->Value().isEmpty());
  EXPECT_FALSE(propExists);

  // Positions and names are separate.
  g2->CreatePropertyByPosition(0, &propExists)->SetValue(Variant(int32_t{7}));
  EXPECT_EQ(CLng(g->PropertyByPosition(0)->Value()), 7);
  EXPECT_THROW(g->PropertyByPosition(1), ComError);
  EXPECT_THROW(g->Property("Nope"), ComError);
  EXPECT_THROW(spm->Group("NoSuchGroup"), ComError);
}

TEST(SharedPropertyTest, StandardGroupsGoWithTheirLastReference) {
  auto spm = sharedPropertyGroupManager();
  LockMode iso = LockMode::SetGet;
  ReleaseMode rel = ReleaseMode::Standard;
  bool exists;
  {
    auto g = spm->CreatePropertyGroup("Transient", &iso, &rel, &exists);
    g->CreateProperty("p", &exists)->SetValue(Variant(1));
    EXPECT_NO_THROW(spm->Group("Transient"));
  }
  EXPECT_THROW(spm->Group("Transient"), ComError);
  {
    // A method-locked group whose last reference goes inside the call stays locked, and alive, to its end.
    ContextCall call(nullptr);
    iso = LockMode::Method;
    spm->CreatePropertyGroup("Transient", &iso, &rel, &exists)->CreateProperty("p", &exists)->SetValue(Variant(2));
  }
  EXPECT_THROW(spm->Group("Transient"), ComError);
  rel = ReleaseMode::Process;
  { spm->CreatePropertyGroup("Kept", &iso, &rel, &exists); }
  EXPECT_NO_THROW(spm->Group("Kept"));
}

TEST(SharedPropertyTest, LateBoundCallsWriteBackTheOutArguments) {
  ComPtr<IDispatch> spm = query<IDispatch>(CreateObject("mtxspm.sharedpropertygroupmanager.1"));
  std::vector<Variant> args{Variant("LateBound"), Variant(int32_t{0}), Variant(int32_t{1}), Variant(true)};
  Variant group = spm->Invoke("CreatePropertyGroup", InvokeKind::Method, args);
  EXPECT_FALSE(CBool(args[3]));
  std::vector<Variant> pargs{Variant("Name"), Variant(true)};
  ComPtr<IDispatch> prop = query<IDispatch>(query<IDispatch>(group.object())->Invoke("CreateProperty", InvokeKind::Method, pargs).object());
  EXPECT_FALSE(CBool(pargs[1]));
  std::vector<Variant> value{Variant("v")};
  prop->Invoke("Value", InvokeKind::PropertyPut, value);
  std::vector<Variant> none;
  EXPECT_EQ(CStr(prop->Invoke("value", InvokeKind::PropertyGet, none)), "v");
}

TEST(SharedPropertyTest, ConcurrentThreadsSeeEveryUpdate) {
  // Each thread creates the same group and property and appends to a counter kept in it; LockMethod groups
  // hold the lock for the thread's whole call, so read-modify-write steps do not interleave.
  auto spm = sharedPropertyGroupManager();
  constexpr int kThreads = 8, kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ContextCall call(nullptr);
        LockMode iso = LockMode::Method;
        ReleaseMode rel = ReleaseMode::Process;
        bool exists;
        auto g = spm->CreatePropertyGroup("Counter", &iso, &rel, &exists);
        auto p = g->CreateProperty("n", &exists);
        Variant v = p->Value();
        p->SetValue(Variant(CLng(v) + 1));
      }
    });
  }
  for (auto& t : threads) t.join();
  bool exists;
  LockMode iso = LockMode::SetGet;
  ReleaseMode rel = ReleaseMode::Process;
  EXPECT_EQ(CLng(spm->CreatePropertyGroup("Counter", &iso, &rel, &exists)->Property("n")->Value()),
            kThreads * kRounds);
  EXPECT_EQ(iso, LockMode::Method);
}

}  // namespace
}  // namespace platform::com
