#include "setup/program_body.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "actions/msi/installer_runner.h"
#include "engine/engine_errors.h"
#include "engine/interpreter.h"
#include "engine/interpreter_texts.h"
#include "engine/process_exit.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/archive/archive_wrapper.h"
#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"
#include "platform/ui/message_box.h"
#include "setup/appended_data.h"
#include "setup/command_line.h"
#include "setup/compiled_script.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
namespace texts = engine::texts;
using engine::EngineContext;

std::string HostPath(const std::string& windows_path) {
  const auto host = pm::resolveWindowsPath(windows_path);
  if (!host) throw engine::EngineError("The path " + windows_path + " is not on this machine");
  return host->string();
}

void WriteCompatibilityMarks(const std::string& program_path) {
  try {
    const pm::Profile profile = pm::currentProfile();
    const auto& os = profile.os;
    pm::HKEY key = 0;
    if (os.major > 6 || (os.major == 6 && os.minor != 0)) {
      if (pm::RegCreateKeyEx(pm::HKEY_CLASSES_ROOT, "Applications\\" + engine::ExtractFileName(program_path), 0,
                             0xF003F, &key, nullptr) == 0) {
        const std::uint8_t empty = 0;
        pm::RegSetValueEx(key, "IsHostApp", pm::RegType::Sz, &empty, 1);
        pm::RegCloseKey(key);
      }
    } else if (os.major == 6 && os.minor == 0) {
      const char* persisted =
          "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";
      if (pm::RegCreateKeyEx(pm::HKEY_CURRENT_USER, persisted, 0, 0xF003F, &key, nullptr) == 0) {
        const std::uint32_t value = 32;
        pm::RegSetValueEx(key, program_path, pm::RegType::Dword, reinterpret_cast<const std::uint8_t*>(&value), 4);
        pm::RegCloseKey(key);
      }
    }
  } catch (const std::exception&) {
  }
}

// The language file travels appended to the archive library beside the program. It is written into a private
// folder of its own for the loader and removed again.
void LoadLanguageFromArchiveLibrary(EngineContext& context) {
  const std::string library = context.startup.program_folder + "qel.lib";
  const auto host = pm::resolveWindowsPath(library);
  if (!host || !engine::FileExistsAnsi(library)) return;
  std::optional<std::string> data;
  try {
    data = ReadAppendedData(host->string());
  } catch (const std::exception&) {
    return;
  }
  if (!data || data->empty()) return;
  const std::string folder = pm::CreatePrivateFolder(context.startup.temp_folder, "qel");
  if (folder.empty()) return;
  const std::string file = folder + "lang.loc";
  try {
    WriteFileAtomically(HostPath(file), *data);
    context.language().LoadLanguageFile(context, file);
  } catch (const std::exception&) {
  }
  engine::RemoveFolderTree(folder);
}

// Each support folder holds a record of the process that owns it: its id and start time, one line.
constexpr char kSupportOwnerFile[] = ".qel-owner";
constexpr char kNewSupportPrefix[] = ".qel-new-";

bool IsSupportFolderName(const std::string& name) {
  if (name.rfind(kNewSupportPrefix, 0) == 0) return true;
  return name.size() > 3 && name.rfind("qel", 0) == 0 &&
         name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// True only when the folder's owner record names a process that no longer runs. A folder without a readable
// record (made by someone else, or by an older engine) is never judged.
bool OwnerIsGone(const fs::path& folder) {
  const int fd = ::open((folder / kSupportOwnerFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[64];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  long long pid = 0;
  unsigned long long started = 0;
  if (std::sscanf(buf, "%lld %llu", &pid, &started) != 2 || pid <= 0 || started == 0) return false;
  return pm::hostProcessStartTime(static_cast<int>(pid)) != started;
}

// Support folders left by runs that ended without cleaning up (killed, or refused before the run) are emptied
// and removed; a folder whose owner still runs is never touched.
void RemoveStaleSupportFolders(const std::string& temp_folder) {
  const auto temp = pm::resolveWindowsPath(temp_folder);
  if (!temp) return;
  std::error_code ec;
  for (fs::directory_iterator it(*temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsSupportFolderName(name) || !it->is_directory(ec) || it->is_symlink(ec)) continue;
    if (OwnerIsGone(it->path())) engine::RemoveFolderTree(temp_folder + name);
  }
}

// temp folder + "qel" + N, the first free N, private (0700). The folder is made under a name of its own with its
// owner record inside and then given the number without replacing anything (RENAME_NOREPLACE), so a folder
// planted under the name is never used and no run ever sees a folder of another run without its record.
std::string CreateSupportFolder(const std::string& temp_folder) {
  RemoveStaleSupportFolders(temp_folder);
  const auto fail = [&](int e) -> std::string {
    throw engine::EngineError("The support folder cannot be created in " + temp_folder + ": " +
                              pm::SysErrorMessage(pm::win32ErrorOfErrno(e)));
  };
  const auto temp = pm::resolveWindowsPath(temp_folder);
  if (!temp) return fail(ENOENT);
  std::string fresh = (*temp / (std::string(kNewSupportPrefix) + "XXXXXX")).string();
  if (::mkdtemp(fresh.data()) == nullptr) return fail(errno);
  const std::string record =
      std::to_string(::getpid()) + " " + std::to_string(pm::hostProcessStartTime(::getpid())) + "\n";
  const std::string fresh_windows = temp_folder + fs::path(fresh).filename().string();
  const int fd = pm::openFileInRoot(fs::path(fresh) / kSupportOwnerFile, O_WRONLY | O_CREAT | O_EXCL, 0600);
  bool written = fd >= 0 && pm::writeAllBytes(fd, record);
  int error = errno;
  if (fd >= 0 && ::close(fd) != 0 && written) written = false, error = errno;
  if (!written) {
    engine::RemoveFolderTree(fresh_windows);
    return fail(error);
  }
  for (unsigned n = 1; n < 100000; ++n) {
    const std::string name = "qel" + std::to_string(n);
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, (*temp / name).c_str(), RENAME_NOREPLACE) == 0)
      return temp_folder + name + "\\";
    if (errno != EEXIST) break;
  }
  error = errno;
  engine::RemoveFolderTree(fresh_windows);
  return fail(error);
}

// The box of a start-up that ends early, owned by the preparing window while that is on screen.
void ShowStartupError(EngineContext& context, const std::string& text, const StartupWindows* windows) {
  if (engine::IsSilentMode()) return;
  platform::ui::ShowAnsiMessageBox(context.message_boxes(), text, context.language().GetWizardCaption(context),
                                   platform::ui::MB_ICONERROR | platform::ui::MB_OK,
                                   windows ? windows->PreparingWindowHandle() : 0);
}

// A fatal error of the start-up or the run: the box (owned by the preparing window when `windows` gives one), or
// in a silent run (which shows none) the reason on standard error and, unless `logged` says the log has it
// already, in the engine log.
void ReportFatalError(EngineContext& context, const std::string& text, const StartupWindows* windows,
                      bool logged = false) {
  if (!engine::IsSilentMode()) {
    ShowStartupError(context, text, windows);
    return;
  }
  if (!logged) context.WriteLog(text);
  std::fprintf(stderr, "qelstub: %s\n", platform::text::AnsiToUtf8(text).c_str());
}

void FillScriptInfo(EngineContext& context, CompiledScript& script) {
  auto& info = context.script;
  info.product_code = script.product_code;
  info.build_product_code = script.product_code;
  info.revision_code = script.revision_code;
  info.title = script.title;
  info.publisher = script.publisher;
  info.version = script.display_version;
  info.contact = script.contact;
  info.support_url = script.support_url;
  info.update_url = script.update_url;
  info.comments = script.comments;
  info.media_layout = script.media_layout;
  info.language_choice = script.language_choice;
  info.build_language = script.build_language;
  info.source_references = script.source_references;
  info.plugin_commands = engine::HashedStringList(script.plugin_commands);
  context.components.ComponentSizes = script.component_sizes;
  info.file_table = script.file_table;
  info.web_media = script.web_media;
  info.media_files = script.media_files;
  info.code_page = script.code_page;
  info.total_install_size = script.total_install_size;
  context.model = engine::StatementModel(script.command_headers, script.compiler_variables);
  context.model.SetSupportFolder(context.startup.support_folder);
  context.WizardTitle = script.title;
}

void CopyBesideProgram(EngineContext& context, const std::string& extension) {
  const std::string source = context.startup.program_folder + context.startup.base_name + extension;
  const std::string target = context.startup.support_folder + context.startup.base_name + extension;
  if (pm::CopyFile(source, target, false)) pm::SetFileAttributes(target, pm::kFileAttributeNormal);
}

void PreloadDialogs(EngineContext& context, const engine::ScriptLists& lists, StartupWindows* windows) {
  context.dialogs().InitDialogEngine(context, context.startup.support_folder);
  std::vector<std::size_t> dialogs;
  for (std::size_t i = 0; i < lists.size(); ++i)
    if ((*lists.commands)[i] == "Display Dialog" && !lists.IsCommented(i)) dialogs.push_back(i);
  if (windows) windows->StartProgress(static_cast<int>(dialogs.size()));
  for (std::size_t i : dialogs) {
    const std::string name = engine::GetCommandParameter(lists.parameters, engine::ScriptLists::Entry(lists.keys, i), 1);
    context.dialogs().LoadDialog(context, std::to_string(i), context.model.GetDialogDesignFile(name));
    if (windows) windows->Advance();
  }
}

void CleanUp(EngineContext& context) {
  context.WriteLog(texts::kLogCachedSupportDirOpen);
  const std::string& folder = context.startup.support_folder;
  if (!folder.empty() && engine::DirectoryExistsAnsi(folder)) engine::RemoveFolderTree(folder);
  context.WriteLog(texts::kLogCachedSupportDirClose);
  context.WriteLog(texts::kLogQuillonClose);
}

}  // namespace

int RunSetupProgram(const ProgramStart& start, EngineContext& context) {
  const auto program = pm::currentFileNamespace()->windowsPathOf(start.host_program);
  if (!program) return kExitNotOnMachine;
  // The running program's image, held as the loader holds it: it can be renamed but not written or deleted
  // until the process ends (a removal run from the engine cache moves the cache aside for that reason).
  pm::HoldImage(*program);
  std::vector<std::string> arguments{*program};
  arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
  engine::SetProgramArguments(arguments);
  auto& s = context.startup;

  WriteCompatibilityMarks(*program);
  s.support_folder.clear();
  s.program_path = *program;
  s.program_folder = engine::IncludeBackslash(engine::ExtractFilePath(*program));
  s.base_name = engine::ExtractFileNameNoExt(*program);
  s.temp_folder = engine::IncludeBackslash(pm::GetTempPath());
  engine::ForceDirectoriesAnsi(s.temp_folder);
  // What a killed installer run left in the temporary folder (its hand-over file holds every script variable).
  actions::msi::RemoveStaleHandOverFiles(s.temp_folder);
  LoadLanguageFromArchiveLibrary(context);
  const std::string resource_archive = s.program_folder + s.base_name + ".res";

  const CommandLine line =
      ParseCommandLine(arguments, start.command_line.empty() ? pm::joinCommandLine(arguments) : start.command_line);
  s.command_line_tail = line.tail;
  s.silent = line.silent;
  s.quiet_start = line.quiet_start;
  s.log_file = line.log_file;
  s.group_policy_path = line.group_policy_path;
  s.self_extractor_path = line.self_extractor_path;
  s.setup_source_folder = line.setup_source_folder;
  s.command_line_variables = line.variables;
  engine::SetSilentMode(s.silent);
  engine::SetCommandLineVariables(s.command_line_variables);
  if (context.log_path_sink) context.log_path_sink(s.log_file);

  context.WriteLog(texts::kLogQuillonOpen);
  context.WriteLog(texts::kLogSupportDirOpen);
  s.support_folder = CreateSupportFolder(s.temp_folder);
  context.WriteLog(texts::kLogSupportDirClose);
  context.WriteLog(texts::kLogSetupSplashOpen);
  std::unique_ptr<StartupWindows> windows;
  if (!s.silent && !s.quiet_start && start.startup_windows) windows = start.startup_windows();
  if (windows) windows->Show(s.program_folder + "setup.bmp", s.support_folder);

  std::optional<CompiledScript> script;
  try {
    context.WriteLog(texts::kLogStubSizeOpen);
    script = LoadSetupScript(start.host_program.string());
    if (!script) {
      ShowStartupError(context, texts::kForInternalUseOnly, windows.get());
      return kExitNoPayload;
    }
    context.WriteLog(texts::kLogStubSizeClose);
    context.WriteLog(texts::kLogStubDataOpen);
    context.WriteLog(texts::kLogStubDataClose);
    context.WriteLog(texts::kLogGlobalListsOpen);
    FillScriptInfo(context, *script);
    context.WriteLog(texts::kLogGlobalListsClose);

    context.WriteLog(texts::kLogExtractArchiveOpen);
    if (!engine::FileExistsAnsi(resource_archive)) {
      ReportFatalError(context, context.language().Message(texts::kResourceNotFound), windows.get());
      return kExitNoResourceArchive;
    }
    std::string error_text;
    if (!platform::archive::ExtractArchiveFiles(HostPath(resource_archive), "", HostPath(s.support_folder), true,
                                                true, error_text, nullptr)) {
      // A disk that cannot take the files is named: the exit code stays the archive's.
      std::string text = context.language().Message(texts::kResourceDecompressionFailure);
      if (error_text == platform::archive::ArchiveErrorCodeText(QEL_ERROR_DISK_FULL))
        text += ": " + pm::SysErrorMessage(pm::kErrorDiskFull);
      else if (error_text == platform::archive::ArchiveErrorCodeText(QEL_ERROR_WRITE))
        text += ": " + pm::SysErrorMessage(pm::kErrorAccessDenied);
      context.WriteLog(text);
      ReportFatalError(context, text, windows.get(), true);
      return kExitBadResourceArchive;
    }
    context.WriteLog(texts::kLogExtractArchiveClose);
    if (windows) windows->ReloadLogo();  // the archive may have brought its own logo

    context.WriteLog(texts::kLogResourcePathOpen);
    CopyBesideProgram(context, ".msi");
    CopyBesideProgram(context, ".msp");
    context.WriteLog(texts::kLogResourcePathClose);
    s.data_folder = s.program_folder + "data\\";
    s.data_folder_start = s.data_folder;

    engine::ParameterListContainer parameters{&script->parameters};
    const engine::ScriptLists lists{&script->commands, &script->keys, &script->comment_flags, &script->folders,
                                    parameters};
    context.WriteLog(texts::kLogDialogsOpen);
    PreloadDialogs(context, lists, windows.get());
    context.WriteLog(texts::kLogDialogsClose);
    if (windows) windows->Close();
    windows.reset();
    context.WriteLog(texts::kLogSetupSplashClose);
    context.WriteLog(texts::kLogRunScriptOpen);
    engine::RunScript(context, lists, nullptr, s.support_folder + s.base_name + ".msi");
    context.WriteLog(texts::kLogRunScriptClose);

    context.WriteLog(texts::kLogFreeOpen);
    script.reset();
    context.WriteLog(texts::kLogFreeClose);
  } catch (const engine::ProcessExit& exit) {
    return exit.code();
  } catch (const std::exception& error) {
    // A runtime error's box has no owner window.
    ReportFatalError(context, context.language().Message(texts::kRuntimeErrorInInstall) + error.what(), nullptr);
    context.ExitCode = kExitException;
  }
  CleanUp(context);
  return context.ExitCode;
}

}  // namespace setup
