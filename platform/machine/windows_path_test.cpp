#include "platform/machine/windows_path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "platform/machine/file_test_fixture.h"
#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"

namespace platform::machine {
namespace {

namespace fs = std::filesystem;

class WindowsPathTest : public testing::FileRootTest {
 protected:
  void SetUp() override {
    FileRootTest::SetUp();
    mkdir("drives/C/Windows/System32/drivers/etc");
    mkdir("drives/C/Windows/System32/catroot");
    mkdir("drives/C/Windows/SysWOW64");
    mkdir("drives/C/Program Files/Common Files");
    mkdir("drives/C/Program Files (x86)");
    mkdir("drives/C/Users/Administrator/Documents");
    mkdir("drives/C/Caf\xC3\xA9");  // "Café"
    ns = std::make_shared<FileNamespace>(root, NamespaceSettings{"C:\\Windows", true});
    ns->setCurrentDirectory("C:\\Users\\Administrator");
  }
  std::shared_ptr<FileNamespace> ns;
};

TEST_F(WindowsPathTest, ResolvesPathFormsAgainstTheDisk) {
  struct Case {
    const char* windows;
    const char* host;  // relative to the root
  } cases[] = {
      {"C:\\Windows\\System32\\kernel32.dll", "drives/C/Windows/SysWOW64/kernel32.dll"},
      {"c:/windows/system32/drivers/etc/hosts", "drives/C/Windows/System32/drivers/etc/hosts"},
      {"C:\\WINDOWS\\SYSTEM32\\CATROOT\\x.cat", "drives/C/Windows/System32/catroot/x.cat"},
      {"C:\\Windows\\Sysnative\\cmd.exe", "drives/C/Windows/System32/cmd.exe"},
      {"C:\\program files\\COMMON FILES\\", "drives/C/Program Files/Common Files"},
      {"C:\\Program Files\\..\\Users\\.\\Administrator", "drives/C/Users/Administrator"},
      {"C:\\..\\..\\boot.ini", "drives/C/boot.ini"},
      {"C:\\Users\\NewFolder\\New File.TXT", "drives/C/Users/NewFolder/New File.TXT"},
      {"C:\\Users\\Administrator\\Documents...\\a.txt  ", "drives/C/Users/Administrator/Documents/a.txt"},
      {"C:\\PROGRA~1\\COMMON~1", "drives/C/Program Files/Common Files"},
      {"C:\\PROGRA~2", "drives/C/Program Files (x86)"},
      {"C:\\CAF\xC9", "drives/C/Caf\xC3\xA9"},  // upper-case E acute in Windows-1252
      {"\\\\filesrv\\PUBLIC\\setup\\x.msi", "unc/FILESRV/Public/setup/x.msi"},
      {"\\\\?\\C:\\Windows", "drives/C/Windows"},
      {"\\\\?\\UNC\\FileSrv\\Public", "unc/FILESRV/Public"},
      {"\\??\\C:\\Users", "drives/C/Users"},
      {"Documents\\report.doc", "drives/C/Users/Administrator/Documents/report.doc"},
      {"..\\..\\Windows", "drives/C/Windows"},
      {"C:notes.txt", "drives/C/Users/Administrator/notes.txt"},
      {"E:notes.txt", "drives/E/notes.txt"},
      {"\\autoexec.bat", "drives/C/autoexec.bat"},
      {"d:\\", "drives/D"},
  };
  for (const auto& c : cases) {
    uint32_t error = 0;
    auto r = ns->resolve(c.windows, &error);
    ASSERT_TRUE(r) << c.windows << " error " << error;
    EXPECT_EQ(r->host, root / c.host) << c.windows;
  }
}

TEST_F(WindowsPathTest, RefusesInvalidAndEscapingPaths) {
  fs::create_directory_symlink("/etc", root / "drives/C/escape");
  fs::create_directory_symlink(root / "drives/E", root / "drives/C/inside");
  struct Case {
    const char* windows;
    uint32_t error;
  } cases[] = {
      {"", kErrorPathNotFound},
      {"Q:\\data", kErrorPathNotFound},
      {"C:\\a<b", kErrorInvalidName},
      {"C:\\dir\\what?.txt", kErrorInvalidName},
      {"C:\\x\\CON", kErrorInvalidName},
      {"C:\\nul.txt", kErrorInvalidName},
      {"C:\\a|b", kErrorInvalidName},
      {"\\\\nosuch\\share\\x", kErrorBadNetPath},
      {"\\\\filesrv\\nosuch\\x", kErrorBadNetName},
      {"\\\\filesrv", kErrorBadNetPath},
      {"\\\\.\\PhysicalDrive0", kErrorInvalidName},
      {"C:\\escape\\passwd", kErrorAccessDenied},
      {"C:\\escape", kErrorAccessDenied},
  };
  for (const auto& c : cases) {
    uint32_t error = 0;
    EXPECT_FALSE(ns->resolve(c.windows, &error)) << c.windows;
    EXPECT_EQ(error, c.error) << c.windows;
  }
  std::string longPath = "C:\\" + std::string(300, 'a');
  uint32_t error = 0;
  EXPECT_FALSE(ns->resolve(longPath, &error));
  EXPECT_EQ(error, kErrorFilenameTooLong);
  // A link that stays inside the root is followed.
  auto r = ns->resolve("C:\\inside\\x.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->host, root / "drives/C/inside/x.txt");
}

TEST_F(WindowsPathTest, ReportsExistenceAndTheVisibleSpelling) {
  auto r = ns->resolve("c:\\windows\\system32\\new.dll");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->exists);
  EXPECT_TRUE(r->parentExists);
  EXPECT_EQ(r->windows.text(), "C:\\Windows\\SysWOW64\\new.dll");
  EXPECT_EQ(r->visible, "C:\\Windows\\system32\\new.dll");  // redirection stays invisible

  r = ns->resolve("C:\\missing\\deeper\\file");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->exists);
  EXPECT_FALSE(r->parentExists);

  r = ns->resolve("C:\\USERS\\administrator");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->exists && r->isDirectory);
  EXPECT_EQ(r->visible, "C:\\Users\\Administrator");
}

TEST_F(WindowsPathTest, RedirectionFollowsTheThreadAndTheProcessBitness) {
  void* old = nullptr;
  ASSERT_TRUE(Wow64DisableWow64FsRedirection(&old));
  EXPECT_EQ(ns->resolve("C:\\Windows\\System32\\x.dll")->host, root / "drives/C/Windows/System32/x.dll");
  // Another thread keeps its own setting.
  fs::path other;
  std::thread([&] { other = ns->resolve("C:\\Windows\\System32\\x.dll")->host; }).join();
  EXPECT_EQ(other, root / "drives/C/Windows/SysWOW64/x.dll");
  // Nested disable and revert restore the state step by step.
  void* inner = nullptr;
  ASSERT_TRUE(Wow64DisableWow64FsRedirection(&inner));
  ASSERT_TRUE(Wow64RevertWow64FsRedirection(inner));
  EXPECT_TRUE(fsRedirectionDisabledOnThisThread());
  ASSERT_TRUE(Wow64RevertWow64FsRedirection(old));
  EXPECT_FALSE(fsRedirectionDisabledOnThisThread());
  EXPECT_EQ(ns->resolve("C:\\Windows\\System32\\x.dll")->host, root / "drives/C/Windows/SysWOW64/x.dll");

  FileNamespace native(root, NamespaceSettings{"C:\\Windows", false});
  EXPECT_EQ(native.resolve("C:\\Windows\\System32\\x.dll")->host, root / "drives/C/Windows/System32/x.dll");
}

TEST_F(WindowsPathTest, CurrentDirectoryAndHostPathsRoundTrip) {
  uint32_t error = 0;
  EXPECT_FALSE(ns->setCurrentDirectory("C:\\nowhere", &error));
  EXPECT_EQ(error, kErrorFileNotFound);
  EXPECT_TRUE(ns->setCurrentDirectory("\\\\FILESRV\\Public"));
  EXPECT_EQ(ns->currentDirectory(), "\\\\FILESRV\\Public");
  EXPECT_EQ(ns->resolve("\\x.txt")->host, root / "unc/FILESRV/Public/x.txt");
  EXPECT_EQ(ns->windowsPathOf(root / "drives/C/Program Files"), "C:\\Program Files");
  EXPECT_EQ(ns->windowsPathOf(root / "drives/E"), "E:\\");
  EXPECT_EQ(ns->windowsPathOf(root / "unc/FILESRV/Public/a"), "\\\\FILESRV\\Public\\a");
  EXPECT_FALSE(ns->windowsPathOf("/etc/passwd"));
}

TEST_F(WindowsPathTest, DriveTableSurvivesSaveAndLoad) {
  DriveTable t = DriveTable::load(root);
  ASSERT_NE(t.find('e'), nullptr);
  EXPECT_EQ(t.find('D')->type, DriveType::CdRom);
  EXPECT_FALSE(t.set({'F', DriveType::Remote, "../outside", "", 0}));
  EXPECT_FALSE(t.set({'1', DriveType::Fixed, "drives/1", "", 0}));
  ASSERT_TRUE(t.set({'F', DriveType::Remote, "drives/F", "Net", 0xABCDEF01}));
  ASSERT_TRUE(t.save(root));
  DriveTable again = DriveTable::load(root);
  ASSERT_NE(again.find('F'), nullptr);
  EXPECT_EQ(again.find('F')->type, DriveType::Remote);
  EXPECT_EQ(again.find('F')->serial, 0xABCDEF01u);
  EXPECT_EQ(again.drives().size(), 4u);
}

// A drive's host folder follows the drive table the namespace is given: a drive moved to another folder, and one
// taken away, are seen at the next path on it.
TEST_F(WindowsPathTest, ADriveChangedOrRemovedIsSeenAtTheNextPath) {
  mkdir("drives/E/Setup");
  mkdir("drives/E2/Setup");
  EXPECT_EQ(ns->resolve("E:\\Setup")->host, root / "drives/E/Setup");
  DriveTable table = ns->drives();
  ASSERT_TRUE(table.set({'E', DriveType::Fixed, "drives/E2", "", 0}));
  ns->setDrives(table);
  EXPECT_EQ(ns->resolve("e:\\setup")->host, root / "drives/E2/Setup");
  EXPECT_EQ(ns->baseFolder(*ns->parse("E:\\")), root / "drives/E2");
  ASSERT_TRUE(table.remove('E'));
  ns->setDrives(table);
  uint32_t error = 0;
  EXPECT_FALSE(ns->resolve("E:\\Setup", &error));
  EXPECT_EQ(error, kErrorPathNotFound);
  EXPECT_EQ(ns->resolve("C:\\Windows")->host, root / "drives/C/Windows");
}

// A mapped drive: an absolute host folder outside the root. Its paths resolve into that folder and back, writers
// stay inside it, and a link in it that leads out is refused as a link out of the root is.
TEST_F(WindowsPathTest, AMappedDriveKeepsItsPathsInsideItsHostFolder) {
  const fs::path host = fs::weakly_canonical(root.parent_path()) / (root.filename().string() + "-mapped");
  fs::remove_all(host);
  fs::create_directories(host / "Setup");
  fs::create_directory_symlink("/etc", host / "escape");
  DriveTable table = ns->drives();
  EXPECT_FALSE(table.set({'G', DriveType::CdRom, host.string() + "/", "", 0}));
  EXPECT_FALSE(table.set({'G', DriveType::CdRom, host.string() + "/../x", "", 0}));
  EXPECT_FALSE(table.set({'G', DriveType::CdRom, "/" + host.string(), "", 0}));
  ASSERT_TRUE(table.set({'G', DriveType::CdRom, host.string(), "DISC", 7}));
  ns->setDrives(table);

  EXPECT_EQ(ns->resolve("g:\\setup\\setup.exe")->host, host / "Setup/setup.exe");
  EXPECT_EQ(ns->windowsPathOf(host / "Setup/setup.exe"), "G:\\Setup\\setup.exe");
  EXPECT_EQ(ns->windowsPathOf(host), "G:\\");
  EXPECT_EQ(ns->windowsPathOf(root / "drives/C/x"), "C:\\x");
  uint32_t error = 0;
  EXPECT_FALSE(ns->resolve("G:\\escape\\passwd", &error));
  EXPECT_EQ(error, kErrorAccessDenied);
  EXPECT_EQ(ns->containingRoot(host / "Setup/setup.log"), host);
  EXPECT_EQ(ns->containingRoot(root / "drives/C/x"), root);
  EXPECT_EQ(ns->containingRoot("/etc/passwd"), root);
  // Spellings that are not plain are judged by what they name.
  const std::string mapped = host.string();
  for (const auto& [spelled, inside] : std::vector<std::pair<std::string, fs::path>>{
           {mapped + "/Setup/", host},
           {mapped + "//Setup/./setup.log", host},
           {mapped + "/Setup/../../" + host.filename().string() + "-other/x", root},
           {mapped + "/..", root},
       })
    EXPECT_EQ(ns->containingRoot(spelled), inside) << spelled;
  // Writers put a mapped drive's files into its folder, and refuse a link there that leads out.
  setCurrentFileNamespace(ns);
  const int fd = openWindowsFileInRoot("G:\\Setup\\setup.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(fs::exists(host / "Setup/setup.log"));
  EXPECT_LT(openWindowsFileInRoot("G:\\escape\\passwd", O_WRONLY | O_APPEND, 0), 0);

  ASSERT_TRUE(table.save(root));
  EXPECT_EQ(DriveTable::load(root).find('G')->folder, host.string());
  fs::remove_all(host);
}

TEST_F(WindowsPathTest, ResolveWindowsPathUsesTheMachineRoot) {
  auto p = resolveWindowsPath("C:\\Program Files\\App\\app.exe");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, root / "drives/C/Program Files/App/app.exe");
  EXPECT_FALSE(resolveWindowsPath("C:\\bad\"name"));
}

}  // namespace
}  // namespace platform::machine
