#include "platform/machine/profile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_support.h"

namespace platform::machine {
namespace {

TEST(Profile, DefaultIsWindows7Sp1On64BitWithA32BitEngine) {
  Profile p;
  EXPECT_EQ(displayProductName(p), "Windows 7 Professional");
  EXPECT_TRUE(runsUnderWow64(p));
  p.os.productType = ProductType::Server;
  EXPECT_EQ(displayProductName(p), "Windows Server 2008 R2 Enterprise");
  p.productName = "Custom";
  EXPECT_EQ(displayProductName(p), "Custom");
}

TEST(Profile, TextFormRoundTripsEveryField) {
  Profile p;
  p.os = {5, 2, 3790, 2, "Service Pack 2", 2, 0, ProductType::Server, 0x0112};
  p.machine64Bit = false;
  p.elevated = false;
  p.userName = "J\xC3\xBCrgen";  // UTF-8
  p.dotNetVersions = {"1.1", "2.0"};
  p.iisVersion = "";
  p.composition = true;
  EXPECT_EQ(parseProfile(formatProfile(p)), p);
  EXPECT_EQ(profileField(p, "os.suite_mask"), "0x0112");
  EXPECT_EQ(profileField(p, "dotnet.versions"), "1.1,2.0");
  // Missing keys keep their defaults; comments and CR LF are fine.
  EXPECT_EQ(parseProfile("# note\r\nos.build=9200\r\n").os.build, 9200u);
  EXPECT_EQ(parseProfile("").os.build, 7601u);
}

TEST(Profile, BadTextIsRefusedAndChangesNothing) {
  struct Case { const char* key; const char* value; };
  const Case cases[] = {
      {"os.major", "six"},         {"os.major", "-1"},           {"process.bits", "48"},
      {"machine.64bit", "maybe"},  {"os.product_type", "laptop"}, {"computer.name", "A-NAME-LONGER-THAN-15"},
      {"no.such.key", "1"},
  };
  for (const auto& c : cases) {
    Profile p;
    EXPECT_THROW(setProfileField(p, c.key, c.value), ProfileError) << c.key << "=" << c.value;
    EXPECT_EQ(p, Profile{}) << c.key;
  }
  Profile p;
  p.machine64Bit = false;
  EXPECT_THROW(setProfileField(p, "process.bits", "64"), ProfileError);  // no 64-bit process on a 32-bit machine
  EXPECT_THROW(parseProfile("os.major\n"), ProfileError);
}

TEST(Profile, CurrentProfileComesFromTheRootAndFollowsSaves) {
  TestMachine machine(Profile{}, false);
  EXPECT_EQ(currentProfile(), Profile{});  // no file yet: the defaults
  Profile p;
  p.languageId = 1031;
  setCurrentProfile(p);
  EXPECT_EQ(loadProfile(profilePath(machine.root())).languageId, 1031);
  {
    std::ofstream out(profilePath(machine.root()), std::ios::trunc);
    out << "os.major=banana\n";
  }
  EXPECT_THROW(loadProfile(profilePath(machine.root())), ProfileError);
}

// The shared view is what currentProfile() gives. A save (through either call) or another root gives the next
// view the new profile; a view already taken keeps the one it was taken from.
TEST(Profile, TheSharedViewFollowsSavesAndRootSwitches) {
  Profile first;
  first.computerName = "FIRST-PC";
  TestMachine machine(first);
  const auto held = currentProfileView();
  EXPECT_EQ(held->computerName, "FIRST-PC");
  EXPECT_EQ(*held, currentProfile());

  Profile saved = first;
  saved.languageId = 1031;
  setCurrentProfile(saved);
  EXPECT_EQ(currentProfileView()->languageId, 1031);
  EXPECT_EQ(held->languageId, 1033);

  Profile written = saved;
  written.userName = "Trainer";
  saveProfile(written, profilePath(machine.root()));
  EXPECT_EQ(currentProfileView()->userName, "Trainer");
  EXPECT_EQ(currentProfile().userName, "Trainer");
  {
    Profile other;
    other.computerName = "OTHER-PC";
    TestMachine second(other);
    EXPECT_EQ(currentProfileView()->computerName, "OTHER-PC");
    EXPECT_EQ(currentProfile().computerName, "OTHER-PC");
  }
  EXPECT_EQ(currentProfileView()->computerName, "FIRST-PC");
  EXPECT_EQ(currentProfileView()->userName, "Trainer");
}

// A root whose profile file cannot be read fails every call, rather than the first one only and then handing out
// the profile of the root used before.
TEST(Profile, ABadProfileFileKeepsFailingAfterARootSwitch) {
  Profile first;
  first.computerName = "FIRST-PC";
  TestMachine machine(first);
  EXPECT_EQ(currentProfile().computerName, "FIRST-PC");
  TestMachine second(Profile{}, false);
  std::ofstream(profilePath(second.root())) << "os.major=banana\n";
  EXPECT_THROW(currentProfileView(), ProfileError);
  EXPECT_THROW(currentProfileView(), ProfileError);
  EXPECT_THROW(machineProfile(), ProfileError);
}

}  // namespace
}  // namespace platform::machine
