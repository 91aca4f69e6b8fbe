#include "tools/qelc/command_reference.h"

#include <sstream>
#include <stdexcept>

#include "engine/statement_handlers.h"

namespace qelc {
namespace {

// What each built-in command does and what its parameters mean, in the order the engine reads them. One line
// a command: NAME || what it does || parameter 1 || parameter 2 ...; "# Family" lines open a group. The
// engine's own tables give the names and the parameter counts; the test of this file holds the two together.
constexpr std::string_view kReference = R"(
# Variables and text
Set Variable || Sets a variable to a value (expanded). A name ending in $VOSK$VOSK$TRUE (NAME$VOSK$VOSK$TRUE) also keeps the variable in the installer state, so a later run of the setup finds it again. || variable name, optionally with the persistence suffix || value
Localization Variable || Sets a variable to the text of the chosen language for this statement. || variable name || value
Get Environment || Reads an environment variable of the process. || environment variable name || result variable
Get Temporary File || Makes a new empty file in the temporary folder and names it. || result variable
Get File Version || Reads the version resource of a file (empty when it has none). || file || result variable
Does File/Folder Exist || Tests for a file or a folder; the result is TRUE or FALSE. || result variable || path || TRUE: test for a file; otherwise for a folder
Convert Path || Turns the path in a variable into its short (8.3) or long form. || variable (read and written) || TRUE: short form; otherwise the long form
Convert Case || Turns the text of a variable into upper or lower case. || variable (read and written) || TRUE: upper case; otherwise lower case
Replace String || Replaces text inside a variable. || variable (read and written) || text to find || replacement || TRUE: ignore case || TRUE: every occurrence; otherwise the first
Extract Path || Keeps one part of the path held in a variable. || variable (read and written) || part code 0 to 6 (drive, folder, name, extension and their combinations)
Parse String || Cuts a text in two at a delimiter or a count. || source text || delimiter, or a character count || variable for the left part (may be empty) || variable for the right part (may be empty) || mode 0 to 3: first or last delimiter, count from the left or the right || TRUE: trim both parts || TRUE: match the delimiter ignoring case
Mathematics || Integer arithmetic on signed 64-bit numbers. || operand A || operand B || operation: 0 A+B, 1 A-B, 2 A*B, 3 A div B, 4 A mod B, 5 and, 6 or, 7 xor, 8 shift left, 9 shift right, 10 not A, 11 character code of A, 12 character of code A, 13 seed the random numbers (A multiplier, B increment), 14 set the random state to A, 15 next random number below A || result variable (not needed for 13 and 14)
Evaluate Expression || Evaluates a Boolean expression of compared values, and, or, not and brackets; the result is TRUE, FALSE or ERROR. Variable references are quoted as they are expanded. || expression || result variable
Comment || Does nothing; a statement commented out in the source keeps its parameters here. || (any, not read)
Ignore || Does nothing, and the If and wizard scans pass over it. || (any, not read)
Label || The target of GoTo Label (`:NAME` in the source); does nothing itself. || label name
Code Folding Region || Does nothing (a region of the script author's editor). || region name || not read

# Control flow
If || Opens a block that runs when its condition holds; Else If, Else and End follow. || left operand: a variable name or a $NAME$ reference || operator code: 0 equals, 1 contains, 2 greater, 3 contains ignoring case, 4 equals ignoring case, 5 the variable named by the left operand exists, 6 greater as a dotted version; numbers compare as numbers || right operand (expanded) || TRUE: negate the result
Else If || A further branch of an If block, tested when no branch before it ran. || left operand || operator code, as If || right operand || TRUE: negate the result
Else || The branch of an If block that runs when no other did. ||
End || Closes an If block or a Wizard Loop. ||
While || Opens a loop that runs while its condition holds; Wend closes it. || left operand || operator code, as If || right operand || TRUE: negate the result
Wend || Closes a While loop. ||
Repeat || Opens a loop that runs until the condition of its Until holds. ||
Until || Closes a Repeat loop; the loop ends when the condition holds. || left operand || operator code, as If || right operand || TRUE: negate the result
Break || Leaves the innermost While or Repeat loop. ||
Continue || Goes on with the next turn of the innermost While or Repeat loop. ||
GoTo Label || Goes on at a label (outside any block). || label name
Wizard Loop || Opens the wizard: the Display Dialog statements up to its End are its pages, and Next and Back move between them; Cancel leaves it. ||

# Dialogs, messages and the end of the setup
Display Dialog || Shows a dialog design of the setup's resources (a wizard page inside a Wizard Loop). The result is NEXT, BACK, CANCEL, NOTMODAL or a custom button's text. || dialog design name (the form file <name>.dfm) || result variable (may be empty) || TRUE: modal || display condition: a variable (name or $NAME$ reference) that must be TRUE for the dialog to show (empty: always) || not read || TRUE: negate the display condition
Hide Dialog || Hides the dialog shown without waiting. ||
MessageBox || Shows a message box (not in silent runs); the result is the button's name (OK, CANCEL, ABORT, RETRY, IGNORE, YES, NO). || caption || text || icon: 0 information, 1 question, 2 warning, 3 error || buttons: 0 Abort Retry Ignore, 1 OK, 2 OK Cancel, 3 Retry Cancel, 4 Yes No, 5 Yes No Cancel || result variable (may be empty)
MessageBalloon || Shows a notice beside the setup's notification-area icon. || title || text || icon: 0 information, 1 question, 2 warning, 3 error || seconds to show it (10 to 30)
System Tray || Hides the wizard into the notification area or brings it back; the four are applied in order. || TRUE: hide the wizard || TRUE: show the tray icon || TRUE: restore the wizard || TRUE: remove the icon and restore the wizard
Terminate Install || Ends the setup at once (after asking the user in a wizard run). ||
Terminate with Exit Code || Ends the setup normally with an exit code of the script's choice. || exit code (decimal)
Reboot Computer || Ends the setup and restarts the machine. ||
Reboot and Resume || Ends the setup, restarts the machine and starts the setup again after the log-on. ||
Reboot and Login || Ends the setup, restarts the machine and logs the user on again. ||

# Installation (queued for Apply Changes, or run by the native engine)
Install Files || Installs the files of the file-table group named by the statement's @header into a folder. || file mask (for the setup's build) || option (for the setup's build) || target folder || TRUE: read-only || TRUE: hidden || TRUE: system || not read || not read || TRUE: register the file (a self-registering COM server) || TRUE: a shared file (counted, removed with its last product) || TRUE: permanent (never removed) || TRUE: only when the file is absent
Install Assembly || Installs the .NET assemblies of the file-table group named by the statement's @header, into the assembly cache or a folder. || file mask (for the setup's build) || TRUE: into the global assembly cache || target folder (when not into the cache) || TRUE: read-only || TRUE: hidden || TRUE: system || not read || not read || not read || not read || not read || not read
Create Folder || Makes a folder (removed with the product when empty). || folder
Write Registry || Writes a registry value. || option: 10 keeps the value at removal || root: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE, 3 HKEY_USERS, 4 HKEY_LOCAL_MACHINE when ALLUSERS is TRUE, else HKEY_CURRENT_USER || key path || value name (empty: the default value) || data || TRUE: a string value || TRUE: a 32-bit number; otherwise EXPANDSTRING, APPEND, PREPEND or BINARY
Create Shortcut || Makes a shortcut (.lnk). || target || shortcut name || folder of the shortcut || description || arguments || working folder || icon file, then '|' and TRUE to keep it from being highlighted as new || native engine options, then '|' and the application user model ID || icon index, then '|' and the pin letters (T taskbar, S Start menu)
Advertised Shortcut || A shortcut of the Windows Installer package that installs its feature when used (nothing in native mode). || target || shortcut name || folder of the shortcut || description || arguments || working folder || icon file, then '|' and TRUE to keep it from being highlighted as new || native engine options, then '|' and the application user model ID || icon index, then '|' and the pin letters
Create File Type || Registers a file type, its extensions and verbs. || file type name (ProgID) || program that opens the type || description || icon file || icon index || extensions (comma text) || verbs: comma text of verb, arguments, DDE message, DDE application, DDE topic
Advertised File Type || A file type of the Windows Installer package (no native form). || file type name || not read || description || not read || not read || not read || not read
Copy/Move Local Files || Copies or moves files of the machine. || source folder || file name or mask || destination folder || new name (a single file without wildcards) || TRUE: copy; otherwise move || '|' then TRUE: include sub-folders
Delete Files || Deletes files at installation or removal. || folder || file name or mask || delete mode 1 || delete mode 2 (one of the two must be TRUE)
Edit INI File || Writes, appends to or removes an entry of an INI file. || folder || file name || mode code || section || key || value
Set Environment || Sets a system or user environment variable, or adds a text before or after its value. || variable name || value || mode: 0 always, 1 only when the variable is absent || position: 0 before the old value, 1 after it, 2 in its place || TRUE: undo at removal || TRUE: the system's variable; otherwise the user's
Control Service || Starts, stops or removes a service. || service name || argument given when it starts || operation code: 0 start, 1 stop, 2 remove || TRUE: wait until it has changed its state
Install Service || Installs a service program of the file-table group named by the statement's @header. || file mask (for the setup's build) || folder of the service program || not read || service name || display name || description || 0: its own process; otherwise a shared process || TRUE: interactive || native engine options || services it depends on, separated by ~ || start: 0 automatic, 1 on demand, otherwise disabled || error control: 0 ignore, 1 normal, otherwise severe || account || password of the account || arguments appended to the program path
Install ODBC Driver || Installs an ODBC driver of the file-table group named by the statement's @header. || driver name || not read || not read || driver folder || not read || driver attributes ([NAME] expands like $NAME$)
Create ODBC DSN || Makes an ODBC data source. || data source name || driver name || TRUE: a system data source; otherwise a user data source || attributes ([NAME] expands like $NAME$)
Apply Changes || Runs what the install statements queued: the Windows Installer package, or the native engine's spooled actions; registers the product (engine cache, Uninstall entry). The result is COMPLETE, REBOOT, CANCEL or FAILED, with LASTERROR on a failure. || progress dialog name (empty: none) || result variable || TRUE: install, modify or repair || TRUE: remove (both FALSE: advertise)
Apply Patch || Applies the patch package (<package name>.msp beside the setup). || result variable
Is MSI Setup Installed || Asks the Windows Installer whether a product is installed; the result is TRUE or FALSE. || product code || result variable
Delete Registry || Deletes a registry value or key at once (in both modes). || root code, as Write Registry || key path || value name || TRUE: delete the whole key
Terminate Program || Closes the first top-level window whose title and class contain the texts. || part of the window title || part of the window class

# Setup instance and selections
Set 64 Bit Mode || Chooses the package platform; a later TRUE wins. || TRUE: 32-bit || TRUE: Itanium || TRUE: x64
Transform Instance || Makes this run a new instance of the product (new product code and cache) for a multi-instance setup. ||
Save Feature Selections || Writes the installer state (the persisted variables and the selections) to a file. || file
Load Feature Selections || Reads the selections of such a file back. || file

# Components
Define Component || Adds a component to the feature tree. || name || TRUE: selected || description
Delete Component || Takes a component out of the tree and the space count. || name
Set Component Visibility || Shows or hides a component in the tree. || name || TRUE: visible
Set Component Choice || Lets the user change a component's selection or not. || name || TRUE: the user may choose
Set Component State || Selects or deselects a component. || name || TRUE: selected
Get Component State || Whether a component is selected (TRUE or FALSE). || name || result variable
Set Component Space || Sets a component's size. || name || size in bytes
Get Component Space || A component's size, or with an empty name the space the selection needs. || name (may be empty) || result variable
Check Disk Space || The free space of a drive, or whether it has the space the selection needs. || result variable || path || TRUE: the free space in bytes; otherwise TRUE or FALSE for enough space

# Programs
Run Program || Starts a program. The result is its exit code, or the start's error. || program file || TRUE: run hidden || command-line parameters || TRUE: wait until it ends || result variable (may be empty)
Run Program As || Starts a program as another account, or as the desktop user ($VOSK_UAC$). || program file || working folder (may be empty) || command-line parameters || show mode: 0 normal, 1 hidden, 2 maximised, 3 minimised, 4 minimised without activation || user name, or $VOSK_UAC$ || password || domain || result variable (may be empty) || TRUE: wait until it ends || environment lines NAME=VALUE separated by $NEWLINE$
Run Light Mode Setup || Runs another compiled setup script with this engine. || compiled setup script file || result variable (may be empty) || command-line parameters || TRUE: wait until it ends
Extract 7Zip Archive || Extracts a 7-Zip archive into a folder. || archive file || target folder || result variable (may be empty) || archive password || TRUE: overwrite existing files || TRUE: extract without the folders of the archive

# Files, folders and text files
Delete Files Recursive || Deletes the files matching a mask in a folder and its sub-folders (never a drive root). || folder and file mask
Find All Files || Lists the files matching a mask. || folder and file mask || TRUE: search sub-folders || TRUE: list folders too || result variable
Get INI File Settings || Reads an INI file entry. || result variable || INI file || section || key
Check File Version || Compares a file's version with a version text or another file's; the result is TRUE when the file is newer. || result variable || file || TRUE: compare with another file || the other file || version text of up to four dotted numbers
Read from Text File || Reads a text file's next line (or with #READALL\ before the name, the whole file). || file || variable for the line || variable for the end-of-file flag (may be empty)
Write to Text File || Writes a line to a text file. || file || line || TRUE: insert at the top; otherwise append
Get Folder Location || A folder of the shell by code (ending in a backslash): 2 documents, 12 Start menu, 14 Start menu programs, 15 application data, 17 desktop, 19 profile, 20 program files, 23 system folder, 25 Windows folder, 27 web root, 28 local application data, and the others the shell knows (0 to 29). || result variable || folder code 0 to 29 || TRUE: the all-users folder

# XML files
Get XML File Settings || Reads an element's text or attribute. || result variable || XML file || element path || attribute name (empty: the element's text)
Edit XML File || Adds, changes or removes elements and attributes of an XML file. || XML file || encoding of a new document || output format: 0 none, 1 one node a line, 2 indented || element path || element text (empty: leave it) || attributes: comma text of name,value pairs || operation code || TRUE: every match || TRUE: keep white space || TRUE: back the file up first

# Registry and system
Read Registry || Reads a registry value. || result variable || root code, as Write Registry || key path || value name
Check Registry || Whether a registry key or value exists (TRUE or FALSE). || result variable || root code, as Write Registry || key path || value name
Get OS or SP Level || The Windows release's name, or the service pack number. || result variable || TRUE: the release's name; otherwise the service pack
Get System Settings || One of 90 questions about the machine by code (screen, memory, user rights, installed software...). || result variable || question code

# Accounts, shares and access
Create User || Makes a local user account. || user name || full name || comment || password || TRUE: the user cannot change the password || TRUE: the password never expires || TRUE: disabled || server (empty: this machine) || groups to add a new user to
Delete User || Removes a local user account. || user name || server
Create Group || Makes a local group. || group name || comment || server (empty: this machine)
Delete Group || Removes a local group. || group name || server
Create Share || Shares a folder on the network. || folder, then '|' and a server || share name || remark
Delete Share || Stops sharing a folder. || share name, then '|' and a server
Set Access Control || Changes the access list of a file or folder, share, registry key, service or printer. || object name || TRUE: the entry of Everyone || TRUE: the entry of the user running the setup || TRUE: the entry of Authenticated Users || TRUE: the entry of the account of parameter 6 || account name or SID || TRUE: grant read access || TRUE: grant full access || mode: change the chosen entries || mode: leave an empty list (no access) || mode: remove the list (everyone has access) || TRUE: a file or folder || TRUE: a share || TRUE: a registry key || TRUE: a service || TRUE: a printer
Create Media Center || Registers a program with Windows Media Center. || program to run || context || image file || application identifier (a GUID text) || title
Delete Media Center || Removes a Media Center registration. || application identifier
Create Games Explorer || Adds a game to the Games Explorer. || game definition binary || game install folder
Delete Games Explorer || Removes a game from the Games Explorer. || game definition binary

# Processes, services and restore points
Check Process || Whether a program of the machine runs (TRUE or FALSE). || executable file name || result variable
Terminate Process || Ends the processes of a program. || executable file name || result variable (may be empty)
Check Service || A service's state. || service name || machine name (empty: this machine) || result variable
System Restore || Begins or ends a system restore point. || TRUE: begin; otherwise end || not read || result variable (begin) || description (begin) || restore point type code (begin) || sequence number (end) || TRUE: remove the point after ending it
Schedule Task || Adds or replaces a task of the Task Scheduler. || task name || computer (empty: this one) || TRUE: at system start || TRUE: at log-on || TRUE: on a schedule || day: a day name or "every day" || start time, as 12:00 AM || TRUE: only while connected to the Internet || TRUE: interactive, then '|' and TRUE: only while the user is logged on || program to run || working folder || command-line parameters || account || password
Delete Scheduled Task || Removes a task of the Task Scheduler. || task name || computer (empty: this one)

# .NET and library registration
Register Library || Registers or unregisters a self-registering COM server or a type library (.tlb). || file || TRUE: register; otherwise unregister || result variable (may be empty)
Generate Native Images || Compiles an assembly with the .NET native image generator. || assembly path, then '|' and TRUE to install (empty: TRUE)
Run .NET Installer Class || Runs an assembly's installer classes. || assembly path || TRUE: install; otherwise uninstall
Register Assembly || Registers an assembly for COM. || assembly path or display name, then '|' register flag and '|' code-base flag
Remove Assemblies || Removes from the global assembly cache the assemblies the package lists. ||

# Web server
Get IIS Site List || The description of every web site, one a line. || result variable
Get IIS Site Index || A site's number by its description ("0": none). || site description || result variable
Get IIS Property || A property of a site or virtual folder (!ERROR! when it cannot be read). || TRUE: of the site; otherwise of the virtual folder || not read || site number, then '|' and the extended flag || virtual folder path || property name || result variable
Set IIS Property || Sets a property of a site or virtual folder. || TRUE: of the site; otherwise of the virtual folder || not read || site number, then '|' and the extended flag || virtual folder path || property name || value
Create IIS Site || Makes a web site. || site description || site number (not a number: the first free one) || IP address (empty: all) || host header || TCP port || SSL port || connection time-out in seconds || TRUE: keep-alive || TRUE: logging || TRUE: enable ASP || TRUE: enable *.exe || TRUE: unlimited connections || IIS 7 flag || maximum connections || server size (expected hits)
Create Virtual Folder || Makes a virtual folder of a site. || path under the site's root (empty: the root) || physical folder || TRUE: script source access || TRUE: read || TRUE: write || TRUE: directory browsing || TRUE: log visits || TRUE: index || application protection 0 to 3, then '|' and the application pool || execute permissions 0 to 2, then '|' and the ASP.NET version code || TRUE: default documents || default documents (comma list) || footer file || TRUE: anonymous authentication || TRUE: Windows authentication || TRUE: basic authentication || MIME map: extension=type, comma separated || site number
Delete IIS Site || Removes a web site. || site number
Delete Virtual Folder || Removes a virtual folder. || site number || virtual folder path
Control IIS Site || Starts, stops, pauses or continues a site. || site number || 0 start, 1 stop, 2 pause, 3 continue
IIS Anonymous User || The account IIS gives new sites for anonymous access. || result variable

# Web media
Web Media Block || Names the archive of a web media block and where it is downloaded from, for the statements that follow. || block name || download addresses, one a line || not read
)";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  for (std::size_t pos = 0;;) {
    const std::size_t bar = line.find("||", pos);
    fields.emplace_back(Trim(line.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos)));
    if (bar == std::string_view::npos) break;
    pos = bar + 2;
  }
  return fields;
}

// A table cell: Markdown reads '|' as a column break.
std::string Cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::vector<CommandDoc> CommandReference() {
  std::vector<CommandDoc> docs;
  std::string family;
  std::istringstream in{std::string(kReference)};
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line.starts_with("# ")) {
      family = line.substr(2);
      continue;
    }
    std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 2) throw std::logic_error("command reference line without a description: " + line);
    CommandDoc doc;
    doc.family = family;
    doc.name = fields[0];
    doc.summary = fields[1];
    for (std::size_t i = 2; i < fields.size(); ++i)
      if (!fields[i].empty()) doc.parameters.push_back(fields[i]);
    docs.push_back(std::move(doc));
  }
  return docs;
}

std::string CommandReferenceMarkdown() {
  std::ostringstream out;
  out << "# Setup script commands\n\n"
         "Generated by `qelc --commands` from the engine's command table (names and parameter counts) and the\n"
         "descriptions beside it in tools/qelc/command_reference.cpp; a test keeps this file equal to that output.\n"
         "Every built-in command is listed with its parameters in the order a statement gives them; the compiler\n"
         "refuses a statement with another number of parameters (and a name that is not here or under [plugins]).\n"
         "Texts are expanded ($NAME$ is the value of NAME) unless a parameter names a variable. TRUE and FALSE are\n"
         "written as such; a result variable is created when it does not exist.\n";
  std::string family;
  for (const CommandDoc& doc : CommandReference()) {
    if (doc.family != family) {
      family = doc.family;
      out << "\n## " << family << "\n\n| command | parameters | what it does |\n|---|---|---|\n";
    }
    const auto count = engine::BuiltinParameterCount(doc.name);
    std::string parameters;
    if (doc.parameters.empty() || (count && *count == 0)) {
      parameters = "none";
    } else {
      for (std::size_t i = 0; i < doc.parameters.size(); ++i)
        parameters += (i ? "<br>" : "") + std::to_string(i + 1) + " " + doc.parameters[i];
    }
    out << "| " << Cell(doc.name) << " | " << Cell(parameters) << " | " << Cell(doc.summary) << " |\n";
  }
  return out.str();
}

}  // namespace qelc
