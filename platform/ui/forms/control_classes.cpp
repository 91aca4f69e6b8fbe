#include "platform/ui/forms/control_classes.h"

#include <cstdint>
#include <set>
#include <stdexcept>

namespace platform::ui::forms {

ClassInfo::ClassInfo(std::string name, const ClassInfo* parent, bool is_control, ClassBehaviour behaviour)
    : name_(std::move(name)), parent_(parent), is_control_(is_control), behaviour_(behaviour) {}

bool ClassInfo::inherits_from(std::string_view class_name) const {
  for (const ClassInfo* c = this; c; c = c->parent_)
    if (iequals(c->name_, class_name)) return true;
  return false;
}

const PropertyDef* ClassInfo::find(std::string_view property_name) const {
  for (const ClassInfo* c = this; c; c = c->parent_) {
    auto it = c->own_.find(property_name);
    if (it != c->own_.end()) return &it->second;
  }
  return nullptr;
}

std::vector<const PropertyDef*> ClassInfo::all_properties() const {
  std::vector<const ClassInfo*> chain;
  for (const ClassInfo* c = this; c; c = c->parent_) chain.insert(chain.begin(), c);
  std::vector<const PropertyDef*> out;
  std::set<std::string, IdentLess> seen;
  for (const ClassInfo* c : chain)
    for (const auto& n : c->order_)
      if (seen.insert(n).second) out.push_back(find(n));
  return out;
}

void ClassInfo::add(PropertyDef def) {
  std::string key = def.name;
  if (own_.find(key) == own_.end()) order_.push_back(key);
  own_.insert_or_assign(key, std::move(def));
}

const ClassInfo* ClassRegistry::find(std::string_view class_name) const {
  auto it = classes_.find(class_name);
  return it == classes_.end() ? nullptr : it->second.get();
}

std::vector<std::string> ClassRegistry::class_names() const { return order_; }

ClassInfo& ClassRegistry::add(std::string name, std::string_view parent, std::string_view spec,
                              ClassBehaviour behaviour) {
  const ClassInfo* base = parent.empty() ? nullptr : find(parent);
  if (!parent.empty() && !base) throw std::logic_error("base class " + std::string(parent) + " not registered");
  if (base && behaviour == ClassBehaviour::Plain) behaviour = base->behaviour();
  bool control = iequals(name, "TControl") || (base && base->is_control());
  auto info = std::make_unique<ClassInfo>(name, base, control, behaviour);
  std::size_t i = 0;
  while (i < spec.size()) {
    while (i < spec.size() && spec[i] == ' ') ++i;
    std::size_t j = spec.find(' ', i);
    if (j == std::string_view::npos) j = spec.size();
    std::string_view item = spec.substr(i, j - i);
    i = j;
    if (item.empty()) continue;
    std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) throw std::logic_error("bad property spec " + std::string(item));
    PropertyDef def;
    def.name = std::string(item.substr(0, colon));
    std::string_view rest = item.substr(colon + 1);
    std::size_t eq = rest.find('=');
    std::string_view kind = rest.substr(0, eq);
    if (eq != std::string_view::npos) {
      def.default_text = std::string(rest.substr(eq + 1));
      for (auto& c : def.default_text)
        if (c == '~') c = ' ';
    }
    if (kind == "b") {
      def.kind = PropertyKind::Boolean;
      if (def.default_text.empty()) def.default_text = "False";
    } else if (kind == "i") {
      def.kind = PropertyKind::Integer;
      if (def.default_text.empty()) def.default_text = "0";
    } else if (kind == "c") {
      def.kind = PropertyKind::Color;
    } else if (kind == "e") {
      def.kind = PropertyKind::Enum;
    } else if (kind == "set") {
      def.kind = PropertyKind::Set;
      if (def.default_text.empty()) def.default_text = "[]";
    } else if (kind == "s") {
      def.kind = PropertyKind::String;
    } else if (kind == "l") {
      def.kind = PropertyKind::Strings;
    } else if (kind == "p") {
      def.kind = PropertyKind::Picture;
    } else if (kind.substr(0, 2) == "g:") {
      def.kind = PropertyKind::Graphic;
      def.graphic_class = std::string(kind.substr(2));
    } else if (kind == "r") {
      def.kind = PropertyKind::Component;
    } else if (kind == "ev") {
      def.kind = PropertyKind::Event;
    } else if (kind == "f") {
      def.kind = PropertyKind::Float;
      if (def.default_text.empty()) def.default_text = "0";
    } else if (kind == "x") {
      def.kind = PropertyKind::Raw;
    } else {
      throw std::logic_error("bad property kind " + std::string(item));
    }
    info->add(std::move(def));
  }
  ClassInfo& ref = *info;
  order_.push_back(name);
  classes_.insert_or_assign(std::move(name), std::move(info));
  return ref;
}

namespace {

// Property groups shared by many classes.
constexpr const char* kControl =
    "Left:i Top:i Width:i Height:i Align:e=alNone Anchors:set=[akLeft,akTop] Enabled:b=True Visible:b=True "
    "Hint:s ShowHint:b ParentShowHint:b=True Cursor:e=crDefault HelpContext:i HelpKeyword:s HelpType:e=htContext "
    "Constraints.MaxHeight:i Constraints.MaxWidth:i Constraints.MinHeight:i Constraints.MinWidth:i "
    "AlignWithMargins:b Margins.Left:i=3 Margins.Top:i=3 Margins.Right:i=3 Margins.Bottom:i=3 PopupMenu:r "
    "DragCursor:e=crDrag DragKind:e=dkDrag DragMode:e=dmManual BiDiMode:e=bdLeftToRight ParentBiDiMode:b=True "
    "Color:c=clBtnFace ParentColor:b=True ParentFont:b=True "
    "Font.Charset:e=DEFAULT_CHARSET Font.Color:c=clWindowText Font.Height:i=-11 Font.Name:s=MS~Sans~Serif "
    "Font.Style:set Font.Pitch:e=fpDefault Font.Size:i=8 Font.Quality:e=fqDefault "
    "OnClick:ev OnDblClick:ev OnMouseDown:ev OnMouseMove:ev OnMouseUp:ev OnMouseEnter:ev OnMouseLeave:ev "
    "OnDragDrop:ev OnDragOver:ev OnEndDrag:ev OnStartDrag:ev OnContextPopup:ev OnResize:ev";
constexpr const char* kWinControl =
    "TabOrder:i=-1 TabStop:b DoubleBuffered:b ParentDoubleBuffered:b=True Ctl3D:b=True ParentCtl3D:b=True "
    "ParentBackground:b ImeMode:e=imDontCare ImeName:s UseDockManager:b DockSite:b "
    "OnEnter:ev OnExit:ev OnKeyDown:ev OnKeyPress:ev OnKeyUp:ev OnMouseWheel:ev";
constexpr const char* kLabel =
    "Caption:s Alignment:e=taLeftJustify AutoSize:b=True Layout:e=tlTop WordWrap:b Transparent:b "
    "ShowAccelChar:b=True FocusControl:r EllipsisPosition:e=epNone Width:i=65 Height:i=17";
constexpr const char* kEdit =
    "Text:s MaxLength:i ReadOnly:b PasswordChar:s CharCase:e=ecNormal AutoSelect:b=True AutoSize:b=True "
    "BorderStyle:e=bsSingle HideSelection:b=True OEMConvert:b NumbersOnly:b TextHint:s Color:c=clWindow "
    "ParentColor:b TabStop:b=True Width:i=121 Height:i=21 OnChange:ev";
constexpr const char* kMemo =
    "Lines:l MaxLength:i ReadOnly:b ScrollBars:e=ssNone WordWrap:b=True WantReturns:b=True WantTabs:b "
    "Alignment:e=taLeftJustify HideSelection:b=True BorderStyle:e=bsSingle OEMConvert:b Color:c=clWindow "
    "ParentColor:b TabStop:b=True Width:i=185 Height:i=89 OnChange:ev";
constexpr const char* kListBox =
    "Items:l ItemIndex:i=-1 MultiSelect:b ExtendedSelect:b=True Sorted:b Style:e=lbStandard ItemHeight:i=16 "
    "Columns:i IntegralHeight:b BorderStyle:e=bsSingle Color:c=clWindow ParentColor:b TabStop:b=True "
    "TabWidth:i AutoComplete:b=True Width:i=121 Height:i=97 OnDrawItem:ev OnMeasureItem:ev";
constexpr const char* kComboBox =
    "Items:l ItemIndex:i=-1 Text:s Style:e=csDropDown Sorted:b DropDownCount:i=8 MaxLength:i "
    "CharCase:e=ecNormal ItemHeight:i=16 AutoComplete:b=True AutoDropDown:b AutoCloseUp:b Color:c=clWindow "
    "ParentColor:b TabStop:b=True Width:i=145 Height:i=21 OnChange:ev OnSelect:ev OnDropDown:ev OnCloseUp:ev "
    "OnDrawItem:ev OnMeasureItem:ev";
constexpr const char* kCheck =
    "Caption:s Checked:b Alignment:e=taRightJustify WordWrap:b TabStop:b=True Width:i=97 Height:i=17";
constexpr const char* kShell =
    "Path:s RootFolder:e Options:set HideSelection:b=True ReadOnly:b ShellTree:r ShellList:r ShellCombo:r "
    "Color:c=clWindow ParentColor:b TabStop:b=True OnChange:ev OnFolderChanged:ev";

ClassRegistry build_standard() {
  ClassRegistry r;
  r.add("TPersistent", "", "");
  r.add("TComponent", "TPersistent", "Name:s Tag:i Left:i Top:i");
  r.add("TControl", "TComponent", kControl);
  r.add("TGraphicControl", "TControl", "");
  r.add("TWinControl", "TControl", kWinControl);
  r.add("TCustomControl", "TWinControl", "");

  r.add("TForm", "TWinControl",
        "Caption:s ClientWidth:i=454 ClientHeight:i=185 BorderStyle:e=bsSizeable "
        "BorderIcons:set=[biSystemMenu,biMinimize,biMaximize] Position:e=poDesigned FormStyle:e=fsNormal "
        "WindowState:e=wsNormal OldCreateOrder:b PixelsPerInch:i=96 TextHeight:i=13 Scaled:b=True AutoScroll:b "
        "AutoSize:b KeyPreview:b Menu:r ActiveControl:r DefaultMonitor:e=dmActiveForm ScreenSnap:b SnapBuffer:i=10 "
        "AlphaBlend:b AlphaBlendValue:i=255 TransparentColor:b TransparentColorValue:c=clBlack "
        "BorderWidth:i ParentFont:b Visible:b Icon.Data:x Width:i=462 Height:i=215 DesignSize:x "
        "GlassFrame.Enabled:b GlassFrame.Left:i GlassFrame.Top:i GlassFrame.Right:i GlassFrame.Bottom:i "
        "GlassFrame.SheetOfGlass:b HorzScrollBar.Visible:b=True VertScrollBar.Visible:b=True "
        "HorzScrollBar.Range:i VertScrollBar.Range:i OnCreate:ev OnShow:ev OnHide:ev OnDestroy:ev OnPaint:ev "
        "OnCanResize:ev OnCloseQuery:ev OnClose:ev OnActivate:ev OnDeactivate:ev",
        ClassBehaviour::Form);
  // The wizard's host form publishes whether its window is the active one (the colour of its glass band).
  r.add("TPoolTemplate", "TForm", "WindowIsActive:b");

  r.add("TLabel", "TGraphicControl", kLabel);
  r.add("TCustomGlowLabel", "TGraphicControl", kLabel);
  r.add("TGlowLabel", "TCustomGlowLabel", "Glow:b GlowSize:i=10");
  r.add("TEdit", "TWinControl", kEdit);
  r.add("TMaskEdit", "TWinControl", std::string(kEdit).append(" EditMask:s").c_str());
  r.add("TMemo", "TWinControl", kMemo);
  r.add("TRichEdit", "TWinControl", std::string(kMemo).append(" PlainText:b HideScrollBars:b=True").c_str());
  r.add("TButton", "TWinControl",
        "Caption:s Default:b Cancel:b ModalResult:i WordWrap:b TabStop:b=True Width:i=75 Height:i=25");
  r.add("TBitBtn", "TButton",
        "Glyph:g:TBitmap Kind:e=bkCustom Layout:e=blGlyphLeft Margin:i=-1 NumGlyphs:i=1 Spacing:i=4 "
        "Style:e=bsAutoDetect");
  r.add("TAeroButton", "TButton", "");
  r.add("TSpeedButton", "TGraphicControl",
        "Caption:s Glyph:g:TBitmap Flat:b GroupIndex:i Down:b AllowAllUp:b Layout:e=blGlyphLeft "
        "Margin:i=-1 NumGlyphs:i=1 Spacing:i=4 Transparent:b=True Width:i=23 Height:i=22");
  r.add("TCheckBox", "TWinControl", std::string(kCheck).append(" State:e=cbUnchecked AllowGrayed:b").c_str());
  r.add("TRadioButton", "TWinControl", kCheck, ClassBehaviour::RadioButton);
  r.add("TRzCheckBox", "TWinControl",
        std::string(kCheck)
            .append(" State:e=cbUnchecked AllowGrayed:b HotTrack:b FrameColor:c=clBtnShadow "
                    "TextStyle:e=tsNone Transparent:b AutoSize:b=True")
            .c_str());
  r.add("TRzRadioButton", "TWinControl",
        std::string(kCheck).append(" HotTrack:b FrameColor:c=clBtnShadow TextStyle:e=tsNone Transparent:b "
                                   "AutoSize:b=True").c_str(),
        ClassBehaviour::RadioButton);
  r.add("TListBox", "TWinControl", std::string(kListBox).append(" OnClick:ev").c_str());
  r.add("TCheckListBox", "TWinControl",
        std::string(kListBox).append(" AllowGrayed:b Flat:b=True HeaderColor:c=clInfoText "
                                     "HeaderBackgroundColor:c=clInfoBk OnClickCheck:ev").c_str());
  r.add("TComboBox", "TWinControl", kComboBox);
  r.add("TGroupBox", "TWinControl", "Caption:s Width:i=185 Height:i=105");
  r.add("TPanel", "TCustomControl",
        "Caption:s Alignment:e=taCenter BevelInner:e=bvNone BevelOuter:e=bvRaised BevelWidth:i=1 "
        "BevelKind:e=bkNone BevelEdges:set=[beLeft,beTop,beRight,beBottom] BorderWidth:i BorderStyle:e=bsNone "
        "FullRepaint:b=True Locked:b ParentBackground:b=True VerticalAlignment:e=taVerticalCenter "
        "ShowCaption:b=True Width:i=185 Height:i=41");
  r.add("TFlashFrame", "TPanel",
        "AutoSize:b AutoRegisterFlash:b=True AutoScale:b=True Loop:b BevelOuter:e=bvNone");
  r.add("TImage", "TGraphicControl",
        "Picture:p AutoSize:b Center:b Stretch:b Proportional:b Transparent:b IncrementalDisplay:b "
        "Width:i=105 Height:i=105");
  r.add("TRzFormShape", "TImage", "");
  r.add("TShape", "TGraphicControl",
        "Brush.Color:c=clWhite Brush.Style:e=bsSolid Pen.Color:c=clBlack Pen.Mode:e=pmCopy "
        "Pen.Style:e=psSolid Pen.Width:i=1 Shape:e=stRectangle Width:i=65 Height:i=65");
  r.add("TBevel", "TGraphicControl", "Shape:e=bsBox Style:e=bsLowered Width:i=50 Height:i=50");
  r.add("TStaticText", "TWinControl",
        "Caption:s Alignment:e=taLeftJustify AutoSize:b=True BorderStyle:e=sbsNone ShowAccelChar:b=True "
        "Transparent:b=True FocusControl:r Width:i=4 Height:i=4");
  r.add("TGauge", "TGraphicControl",
        "Progress:i MinValue:i MaxValue:i=100 Kind:e=gkHorizontalBar ShowText:b=True BackColor:c=clWhite "
        "ForeColor:c=clBlack BorderStyle:e=bsSingle Width:i=100 Height:i=100");
  r.add("TPageControl", "TWinControl",
        "ActivePage:r MultiLine:b TabPosition:e=tpTop Style:e=tsTabs TabHeight:i TabWidth:i HotTrack:b "
        "Images:r RaggedRight:b ScrollOpposite:b TabStop:b=True Width:i=289 Height:i=193 OnChange:ev "
        "OnChanging:ev");
  r.add("TTabSheet", "TWinControl",
        "Caption:s PageIndex:i TabVisible:b=True ImageIndex:i Highlighted:b");
  r.add("TTrackBar", "TWinControl",
        "Position:i Min:i Max:i=10 Frequency:i=1 LineSize:i=1 PageSize:i=2 Orientation:e=trHorizontal "
        "TickMarks:e=tmBottomRight TickStyle:e=tsAuto SelStart:i SelEnd:i ThumbLength:i=20 SliderVisible:b=True "
        "ShowSelRange:b=True TabStop:b=True Width:i=150 Height:i=45 OnChange:ev");
  r.add("TProgressBar", "TWinControl",
        "Position:i Min:i Max:i=100 Step:i=10 Smooth:b Orientation:e=pbHorizontal Style:e=pbstNormal "
        "MarqueeInterval:i=10 BarColor:c=clDefault BackgroundColor:c=clDefault State:e=pbsNormal "
        "SmoothReverse:b Width:i=150 Height:i=17");
  r.add("TUpDown", "TWinControl",
        "Associate:r Min:i Max:i=100 Position:i Increment:i=1 Orientation:e=udVertical Wrap:b Thousands:b=True "
        "ArrowKeys:b=True AlignButton:e=udRight Width:i=17 Height:i=25 OnChanging:ev OnChangingEx:ev");
  r.add("TAnimate", "TWinControl",
        "Active:b CommonAVI:e=aviNone FileName:s Center:b=True Transparent:b=True Repetitions:i StartFrame:i=1 "
        "StopFrame:i Timers:b Width:i=100 Height:i=80 OnOpen:ev OnClose:ev OnStart:ev OnStop:ev");
  r.add("TTreeView", "TWinControl",
        "Items.NodeData:x Items.Data:x ReadOnly:b HideSelection:b=True ShowButtons:b=True ShowLines:b=True "
        "ShowRoot:b=True AutoExpand:b RowSelect:b Images:r StateImages:r Indent:i=19 ToolTips:b=True "
        "SortType:e=stNone MultiSelect:b HotTrack:b CheckBoxes:b BorderStyle:e=bsSingle Color:c=clWindow "
        "ParentColor:b TabStop:b=True Width:i=121 Height:i=97 OnChange:ev OnChanging:ev OnExpanding:ev "
        "OnExpanded:ev OnCollapsing:ev OnCollapsed:ev OnEditing:ev OnEdited:ev OnCustomDrawItem:ev");
  r.add("THTMLViewer", "TWinControl",
        "DefBackground:c=clWindow DefFontColor:c=clWindowText DefFontName:s=Times~New~Roman DefFontSize:i=12 "
        "DefHotSpotColor:c=clBlue DefPreFontName:s=Courier~New DefOverLinkColor:c=clBlue DefVisitedLinkColor:c=clPurple "
        "BorderStyle:e=htFocused HistoryMaxCount:i NoSelect:b ScrollBars:e=ssBoth ViewImages:b=True "
        "MarginHeight:i=5 MarginWidth:i=10 CharSet:e=DEFAULT_CHARSET ServerRoot:s PrintMarginBottom:f=2 "
        "PrintMarginLeft:f=2 PrintMarginRight:f=2 PrintMarginTop:f=2 PrintScale:f=1 htOptions:set "
        "ImageCacheCount:i=5 TabStop:b=True Width:i=150 Height:i=150 OnHotSpotClick:ev OnHotSpotCovered:ev "
        "OnMetaRefresh:ev OnImageRequest:ev OnFormSubmit:ev OnHistoryChange:ev");
  r.add("TFileListBox", "TWinControl",
        std::string(kListBox).append(" Directory:s FileEdit:r FileType:set=[ftNormal] Mask:s=*.* ShowGlyphs:b "
                                     "OnChange:ev OnClick:ev").c_str());
  r.add("TDirectoryListBox", "TWinControl",
        std::string(kListBox).append(" Directory:s DirLabel:r FileList:r OnChange:ev OnClick:ev").c_str());
  r.add("TDriveComboBox", "TWinControl",
        std::string(kComboBox).append(" Drive:s DirList:r TextCase:e=tcLowerCase OnClick:ev").c_str());
  r.add("TFilterComboBox", "TWinControl",
        std::string(kComboBox).append(" Filter:s FileList:r OnClick:ev").c_str());
  r.add("TPTShellTree", "TWinControl", std::string(kShell).append(" Width:i=121 Height:i=97").c_str());
  r.add("TPTShellList", "TWinControl",
        std::string(kShell).append(" ViewStyle:e=vsIcon Width:i=250 Height:i=150").c_str());
  r.add("TPTShellCombo", "TWinControl", std::string(kShell).append(" Width:i=145 Height:i=22").c_str());
  r.add("TRzBmpButton", "TWinControl",
        "Caption:s Bitmaps.Up:g:TBitmap Bitmaps.Down:g:TBitmap Bitmaps.Disabled:g:TBitmap "
        "Bitmaps.Hot:g:TBitmap ButtonSize:e=bszNeither GroupIndex:i Down:b AllowAllUp:b Flat:b "
        "ModalResult:i TabStop:b=True Width:i=75 Height:i=25");
  r.add("TVistaGlass", "TComponent",
        "GlassBottom:i GlassTop:i GlassLeft:i GlassRight:i GlassEnabled:b SheetofGlass:b");
  r.add("TAeroPngButton", "TCustomControl",
        "PngImage:g:TPngImage PngImageDisabled:g:TPngImage PngImageDown:g:TPngImage "
        "PngImageHot:g:TPngImage Action:r TabStop:b=True Width:i=36 Height:i=36");
  r.add("TAeroBackButton", "TAeroPngButton", "");
  r.add("TAeroPngImage", "TGraphicControl", "PngImage:g:TPngImage AutoSize:b Width:i=32 Height:i=32");

  // Non-visual components of dialog designs and of the wizard's hidden form.
  r.add("TTimer", "TComponent", "Enabled:b=True Interval:i=1000 OnTimer:ev", ClassBehaviour::Timer);
  r.add("TImageList", "TComponent",
        "Height:i=16 Width:i=16 BkColor:c=clNone BlendColor:c=clNone DrawingStyle:e=dsNormal "
        "ImageType:e=itImage Masked:b=True ShareImages:b AllocBy:i=4 ColorDepth:e=cdDeviceDependent "
        "Bitmap:x OnChange:ev");
  r.add("TPopupMenu", "TComponent",
        "Images:r AutoPopup:b=True AutoHotkeys:e=maAutomatic Alignment:e=paLeft TrackButton:e=tbRightButton "
        "OwnerDraw:b OnPopup:ev");
  r.add("TMenuItem", "TComponent",
        "Caption:s Checked:b Enabled:b=True Visible:b=True ImageIndex:i=-1 RadioItem:b GroupIndex:i ShortCut:i "
        "Default:b Hint:s AutoCheck:b OnClick:ev");
  r.add("TTrayIcon", "TComponent",
        "Animate:b AnimateInterval:i=1000 Hint:s BalloonHint:s BalloonTitle:s BalloonTimeout:i=3000 "
        "BalloonFlags:e=bfNone Icon.Data:x Icons:r IconIndex:i PopupMenu:r Visible:b OnClick:ev OnDblClick:ev "
        "OnAnimate:ev OnMouseMove:ev OnMouseDown:ev OnMouseUp:ev");
  r.add("TTaskScheduler", "TComponent", "Active:b AutoRefresh:b Duplicate:e=tdError OnBeforeTaskAdded:ev");
  r.add("TSxTrayIcon", "TComponent",
        "Icon:p Active:b ShowDesignTime:b PopupMenu:r Tip:s InfoText:s InfoTitle:s InfoTimeout:i=10000 "
        "InfoFlags:e=niifNone UseOwnInfo:b FadeEffect:b=True OnClick:ev OnDblClick:ev OnMouseMove:ev "
        "OnMouseDown:ev OnMouseUp:ev OnBalloonShow:ev OnBalloonHide:ev OnBalloonTimeout:ev OnBalloonUserClick:ev "
        "OnFail:ev");
  r.add("TStatusBar", "TWinControl",
        "Panels:x SimplePanel:b SimpleText:s SizeGrip:b=True AutoHint:b UseSystemFont:b=True Align:e=alBottom "
        "Width:i=19 Height:i=19 OnDrawPanel:ev OnHint:ev");
  r.add("TRFDesigner", "TComponent", "ClearBeforeLoad:b=True ShowNonVisual:b=True");
  r.add("TShellResources", "TComponent", "");
  return r;
}

struct NamedColor {
  const char* name;
  std::int64_t value;
};

// Standard colours and the system colours (0xFF000000 | COLOR_* index), as the class library names them.
constexpr NamedColor kColors[] = {
    {"clBlack", 0x000000},       {"clMaroon", 0x000080},        {"clGreen", 0x008000},
    {"clOlive", 0x008080},       {"clNavy", 0x800000},          {"clPurple", 0x800080},
    {"clTeal", 0x808000},        {"clGray", 0x808080},          {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},         {"clLime", 0x00FF00},          {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},        {"clFuchsia", 0xFF00FF},       {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},       {"clMoneyGreen", 0xC0DCC0},    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},       {"clMedGray", 0xA4A0A0},       {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},   {"clScrollBar", -16777216},    {"clBackground", -16777215},
    {"clActiveCaption", -16777214}, {"clInactiveCaption", -16777213}, {"clMenu", -16777212},
    {"clWindow", -16777211},     {"clWindowFrame", -16777210},  {"clMenuText", -16777209},
    {"clWindowText", -16777208}, {"clCaptionText", -16777207},  {"clActiveBorder", -16777206},
    {"clInactiveBorder", -16777205}, {"clAppWorkSpace", -16777204}, {"clHighlight", -16777203},
    {"clHighlightText", -16777202}, {"clBtnFace", -16777201},   {"clBtnShadow", -16777200},
    {"clGrayText", -16777199},   {"clBtnText", -16777198},      {"clInactiveCaptionText", -16777197},
    {"clBtnHighlight", -16777196}, {"cl3DDkShadow", -16777195}, {"cl3DLight", -16777194},
    {"clInfoText", -16777193},   {"clInfoBk", -16777192},       {"clHotLight", -16777190},
    {"clGradientActiveCaption", -16777189}, {"clGradientInactiveCaption", -16777188},
    {"clMenuHighlight", -16777187}, {"clMenuBar", -16777186},
};

}  // namespace

const ClassRegistry& ClassRegistry::standard() {
  static const ClassRegistry registry = build_standard();
  return registry;
}

const std::vector<std::string>& dialog_host_classes() {
  static const std::vector<std::string> names = {
      "TLabel",        "TEdit",          "TMemo",          "TButton",        "TRzCheckBox",     "TRzRadioButton",
      "TListBox",      "TComboBox",      "TGroupBox",      "TPanel",         "TBitBtn",         "TSpeedButton",
      "TMaskEdit",     "TImage",         "TShape",         "TBevel",         "TStaticText",     "TGauge",
      "TPageControl",  "TTabSheet",      "TRichEdit",      "TTrackBar",      "TProgressBar",    "TUpDown",
      "TAnimate",      "TCheckListBox",  "TTreeView",      "THTMLViewer",    "TFileListBox",    "TDirectoryListBox",
      "TDriveComboBox", "TFilterComboBox", "TPTShellTree",  "TPTShellList",   "TPTShellCombo",   "TFlashFrame",
      "TRzFormShape",  "TRzBmpButton",   "TVistaGlass",    "TGlowLabel",     "TAeroButton",     "TAeroPngImage",
      "TAeroBackButton", "TAeroPngButton"};
  return names;
}

bool color_to_ident(std::int64_t value, std::string& name) {
  for (const auto& c : kColors)
    if (c.value == value) {
      name = c.name;
      return true;
    }
  return false;
}

bool ident_to_color(std::string_view name, std::int64_t& value) {
  for (const auto& c : kColors)
    if (iequals(c.name, name)) {
      value = c.value;
      return true;
    }
  return false;
}

}  // namespace platform::ui::forms
