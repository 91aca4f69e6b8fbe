// Exact texts of the dialog engine: file names, condition-line separators, markers, variable names and the
// published handler names of the dialog host.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace setup::dialog_texts {

// A dialog's design file is "<name>.dfm"; its display conditions lie beside it in "<name>.dfm.qelf".
inline constexpr char kConditionFileSuffix[] = ".qelf";

// Condition lines: IF (C1.P1 OP V1)  THEN  C2.P2 := V2;
inline constexpr std::size_t kConditionPrefixLength = 4;  // "IF (", skipped unread
inline constexpr char kNotEqual[] = " <> ";
inline constexpr char kEqual[] = " = ";
inline constexpr char kThen[] = ")  THEN  ";
inline constexpr char kAssign[] = " := ";
inline constexpr char kDot[] = ".";
inline constexpr char kEnd[] = ";";

// Stands for "no new text" while information texts are computed.
inline constexpr char kVoidText[] = "$VOSKVOID$";

// The engine's start-up resets the cancel request.
inline constexpr char kCancelledVariable[] = "VOSK_IsCancelled";
inline constexpr char kReasonShowDesign[] = "ShowDesign";

// The host form's own resource: its class, caption and the components it owns.
inline constexpr char kHostFormClass[] = "TPoolTemplate";
inline constexpr char kHostFormCaption[] = "PoolTemplate";
inline constexpr char kDesignerName[] = "Designer";
inline constexpr char kDesignerClass[] = "TRFDesigner";
inline constexpr char kShellResourcesName[] = "ShellResources";
inline constexpr char kShellResourcesClass[] = "TShellResources";
inline constexpr char kTimerClass[] = "TTimer";

// Handlers of the host form's timers.
inline constexpr char kProgressTimerHandler[] = "Timer1Timer";
inline constexpr char kMetaTimerHandler[] = "MetaTimerTimer";

// Every published method of the dialog host: the only names a design's event properties may give.
inline constexpr std::string_view kPublishedHandlers[] = {
    "FormCreate", "FormShow", "FormDestroy", "FormPaint", "FormCanResize", "FormCloseQuery",
    "FormMouseDown", "Timer1Timer", "MetaTimerTimer", "Button1Click", "AeroButton1Click",
    "AeroBackButton1Click", "AeroPngButton1Click", "RzBmpButton1Click", "BitBtn1Click", "SpeedButton1Click",
    "Label1Click", "GlowLabel1Click", "Image1Click", "Shape1MouseUp", "Edit1Change", "MaskEdit1Change",
    "MaskEdit1KeyUp", "Memo1Change", "RichEdit1Change", "CheckBox1Click", "RadioButton1Click",
    "ListBox1Click", "ComboBox1Change", "ComboBox1Click", "TrackBar1Change", "CheckListBox1Click",
    "CheckListBox1ClickCheck", "TreeView1Change", "TreeView1MouseUp", "TreeView1KeyUp",
    "FileListBox1Change", "DirectoryListBox1Change", "DriveComboBox1Change", "PTShellTree1Change",
    "PTShellList1Change", "PTShellList1FolderChanged", "PTShellCombo1Change", "htmlLite1HotSpotClick",
    "htmlLite1MetaRefresh"};
static_assert(std::size(kPublishedHandlers) == 45);

// The wizard on screen: binding, display and the host form's handlers.
inline constexpr char kSkipComponent[] = "cmpFormDesigner";  // left out of binding
inline constexpr char kTargetDirReference[] = "$TARGETDIR$";
inline constexpr char kTargetDirVariable[] = "TARGETDIR";
inline constexpr char kProgressReference[] = "$PROGRESS$";
inline constexpr char kProgressVariable[] = "PROGRESS";
inline constexpr char kProgressTextReference[] = "$PROGRESSTEXT$";
inline constexpr char kNewlineToken[] = "$NEWLINE$";
inline constexpr char kMissingVariable[] = "$VOSKNX$";
inline constexpr char kUnableToPlayFlash[] = "Unable to play Flash movie";
// What an empty edit shows at binding, by Tag 1 to 4.
inline constexpr const char* kEditTagDefaults[] = {"$STARTMENU$", "$TARGETDIR$", "$USERNAME$", "$USERCOMPANY$"};
inline constexpr char kCancelQuestion[] = "Are you sure you want to cancel?";
inline constexpr char kProductWizard[] = "Quillon Wizard";
inline constexpr char kCancelledTrue[] = "TRUE";
inline constexpr char kReasonCustomDirectory[] = "SetCustomDirectoryEditText";
// Asked before a link of an HTML page starts a program.
inline constexpr char kStartProgramQuestion[] = "Do you want to start the program \"%s\"?";
inline constexpr char kFlashPlayerFile[] = "flash.ocx";
inline constexpr char kSmartShapeName[] = "VoskSmartShape";
// Language lists of the support folder: dialog column, control column "<title>.mtx", text column.
inline constexpr char kLanguageMapFile[] = "translations.Map";
inline constexpr char kLanguageTextPrefix[] = "translations.";
inline constexpr char kLanguageKeySuffix[] = ".mtx";
// The support-file fallbacks; LANG stands between the pieces.
inline constexpr char kReadmeTxtMissing[] =
    "Add a readme.%1.txt or readme.txt file to your project as a support file/creative to display it here.";
inline constexpr char kLicenseTxtMissing[] =
    "Add a license.%1.txt or license.txt file to your project as a support file/creative to display it here.";
inline constexpr char kReadmeRtfMissing[] =
    "Add a readme.%1.rtf or readme.rtf, or readme.%1.txt or readme.txt file to your project as a support "
    "file/creative to display it here.";
inline constexpr char kLicenseRtfMissing[] =
    "Add a license.%1.rtf or license.rtf, or license.%1.txt or license.txt file to your project as a support "
    "file/creative to display it here.";
inline constexpr char kIndexMissing[] =
    "Add an index.htm file to your project to display it here, along with any other additional support/linked "
    "files.";
inline constexpr char kMovieMissing[] = "Add a movie.swf file to your project to display it here.";

}  // namespace setup::dialog_texts
