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

}  // namespace setup::dialog_texts
