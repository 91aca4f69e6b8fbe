// The designs of Plinth's dialogs as text forms (platform/ui/forms), built into the program. Sizes are the
// designs' twips at 15 twips a pixel; event properties name the handlers the form classes attach by name.
#pragma once

#include <string_view>

namespace configinstaller::forms {

inline constexpr std::string_view kFrmPlinth = R"(object frmPlinth: TForm
  Caption = ''
  ClientWidth = 429
  ClientHeight = 27
  BorderStyle = bsSingle
  BorderIcons = [biSystemMenu]
  Position = poScreenCenter
  object lblStatus: TLabel
    Left = 5
    Top = 5
    Width = 421
    Height = 16
    AutoSize = False
    Caption = ''
  end
end
)";

inline constexpr std::string_view kFrmError = R"(object frmError: TForm
  Caption = 'Application Error!'
  ClientWidth = 508
  ClientHeight = 171
  BorderStyle = bsSizeable
  BorderIcons = [biSystemMenu, biMinimize, biMaximize]
  Position = poScreenCenter
  OnResize = Form_Resize
  object Label1: TLabel
    Left = 6
    Top = 3
    Width = 44
    Height = 15
    AutoSize = False
    Caption = 'Number:'
  end
  object lblNumber: TStaticText
    Left = 73
    Top = 6
    Width = 81
    Height = 16
    AutoSize = False
    BorderStyle = sbsSingle
    Caption = ''
  end
  object Label2: TLabel
    Left = 6
    Top = 28
    Width = 40
    Height = 17
    AutoSize = False
    Caption = 'Source:'
  end
  object lblSource: TStaticText
    Left = 73
    Top = 28
    Width = 431
    Height = 32
    AutoSize = False
    BorderStyle = sbsSingle
    Caption = ''
  end
  object Label3: TLabel
    Left = 6
    Top = 62
    Width = 61
    Height = 15
    AutoSize = False
    Caption = 'Description:'
  end
  object txtDescription: TMemo
    Left = 73
    Top = 67
    Width = 429
    Height = 72
    ReadOnly = True
    ScrollBars = ssVertical
    Color = clMenu
    ParentColor = False
    TabOrder = 0
  end
  object cmdCopyToClipboard: TButton
    Left = 73
    Top = 146
    Width = 165
    Height = 20
    Caption = '&Copy to Clipboard'
    TabOrder = 1
    OnClick = cmdCopyToClipboard_Click
  end
  object cmdOk: TButton
    Left = 336
    Top = 146
    Width = 165
    Height = 20
    Caption = 'Ok'
    Default = True
    TabOrder = 2
    OnClick = cmdOk_Click
  end
end
)";

inline constexpr std::string_view kFrmSetDBLogin = R"(object frmSetDBLogin: TForm
  Caption = 'Set Database Login'
  ClientWidth = 255
  ClientHeight = 96
  BorderStyle = bsDialog
  BorderIcons = [biSystemMenu]
  Position = poScreenCenter
  object Label1: TLabel
    Left = 5
    Top = 5
    Width = 46
    Height = 16
    AutoSize = False
    Caption = 'Server:'
  end
  object txtServer: TEdit
    Left = 65
    Top = 5
    Width = 181
    Height = 19
    TabOrder = 0
  end
  object Label2: TLabel
    Left = 5
    Top = 25
    Width = 41
    Height = 16
    AutoSize = False
    Caption = 'Login:'
  end
  object txtLogin: TEdit
    Left = 65
    Top = 25
    Width = 181
    Height = 19
    TabOrder = 1
  end
  object Label3: TLabel
    Left = 5
    Top = 45
    Width = 51
    Height = 16
    AutoSize = False
    Caption = 'Password:'
  end
  object txtPassword: TEdit
    Left = 65
    Top = 45
    Width = 181
    Height = 19
    PasswordChar = '*'
    TabOrder = 2
  end
  object cmdTest: TButton
    Left = 105
    Top = 70
    Width = 66
    Height = 21
    Caption = '&Test'
    Default = True
    TabOrder = 3
    OnClick = cmdTest_Click
  end
  object cmdOk: TButton
    Left = 180
    Top = 70
    Width = 66
    Height = 21
    Caption = '&Ok'
    TabOrder = 4
    OnClick = cmdOk_Click
  end
end
)";

inline constexpr std::string_view kFrmSetOracleDBlogin = R"(object frmSetOracleDBlogin: TForm
  Caption = 'Oracle DB Login'
  ClientWidth = 285
  ClientHeight = 156
  BorderStyle = bsSizeable
  BorderIcons = [biSystemMenu]
  Position = poScreenCenter
  object Label1: TLabel
    Left = 14
    Top = 38
    Width = 46
    Height = 16
    AutoSize = False
    Caption = 'Server:'
  end
  object txtServer: TEdit
    Left = 74
    Top = 36
    Width = 181
    Height = 19
    TabOrder = 0
  end
  object title: TLabel
    Left = 30
    Top = 6
    Width = 251
    Height = 17
    AutoSize = False
    Alignment = taCenter
    Caption = 'Oracle DB Login'
    ParentFont = False
    Font.Name = 'MS Sans Serif'
    Font.Height = -13
    Font.Style = [fsBold]
  end
  object Label2: TLabel
    Left = 14
    Top = 66
    Width = 41
    Height = 16
    AutoSize = False
    Caption = 'Login:'
  end
  object txtLogin: TEdit
    Left = 74
    Top = 64
    Width = 181
    Height = 19
    TabOrder = 1
  end
  object Label3: TLabel
    Left = 14
    Top = 94
    Width = 51
    Height = 16
    AutoSize = False
    Caption = 'Password:'
  end
  object txtPassword: TEdit
    Left = 74
    Top = 92
    Width = 181
    Height = 19
    PasswordChar = '*'
    TabOrder = 2
  end
  object cmdTest: TButton
    Left = 122
    Top = 124
    Width = 66
    Height = 21
    Caption = '&Test'
    Default = True
    TabOrder = 3
    OnClick = cmdTest_Click
  end
  object cmdOk: TButton
    Left = 190
    Top = 124
    Width = 66
    Height = 21
    Caption = '&Ok'
    TabOrder = 4
    OnClick = cmdOk_Click
  end
end
)";

inline constexpr std::string_view kFrmSQLAdminLogin = R"(object frmSQLAdminLogin: TForm
  Caption = 'SQL Administrator Login'
  ClientWidth = 229
  ClientHeight = 200
  BorderStyle = bsDialog
  BorderIcons = [biSystemMenu]
  Position = poScreenCenter
  object Label1: TLabel
    Left = 5
    Top = 10
    Width = 211
    Height = 31
    AutoSize = False
    WordWrap = True
    Caption = 'Enter a SQL Login with administrative rights then hit continue.'
  end
  object Label4: TLabel
    Left = 5
    Top = 50
    Width = 56
    Height = 16
    AutoSize = False
    Caption = 'SQLServer:'
  end
  object txtServer: TEdit
    Left = 70
    Top = 45
    Width = 141
    Height = 21
    Text = 'localhost'
    TabOrder = 0
  end
  object optAuthenticationTypeNT: TRadioButton
    Left = 50
    Top = 75
    Width = 161
    Height = 16
    Caption = '&NT Authentication'
    TabOrder = 1
    OnClick = optAuthenticationTypeNT_Click
  end
  object optAuthenticationTypeSQL: TRadioButton
    Left = 50
    Top = 90
    Width = 161
    Height = 16
    Caption = '&SQL Server Authentication'
    Checked = True
    TabOrder = 2
    OnClick = optAuthenticationTypeSQL_Click
  end
  object Label2: TLabel
    Left = 10
    Top = 115
    Width = 51
    Height = 16
    AutoSize = False
    Caption = 'Login:'
  end
  object txtLogin: TEdit
    Left = 70
    Top = 110
    Width = 141
    Height = 21
    Text = 'sa'
    TabOrder = 3
  end
  object Label3: TLabel
    Left = 10
    Top = 140
    Width = 51
    Height = 16
    AutoSize = False
    Caption = 'Password:'
  end
  object txtPassword: TEdit
    Left = 70
    Top = 135
    Width = 141
    Height = 21
    PasswordChar = '*'
    TabOrder = 4
  end
  object cmdContinue: TButton
    Left = 135
    Top = 165
    Width = 81
    Height = 21
    Caption = '&Continue'
    Default = True
    TabOrder = 5
    OnClick = cmdContinue_Click
  end
  object cmdCancel: TButton
    Left = 45
    Top = 165
    Width = 81
    Height = 21
    Caption = 'Cancel'
    Cancel = True
    TabOrder = 6
    OnClick = cmdCancel_Click
  end
end
)";

inline constexpr std::string_view kFrmRunSQLBatch = R"(object frmRunSQLBatch: TForm
  Caption = 'Running SQL Batch...'
  ClientWidth = 312
  ClientHeight = 73
  BorderStyle = bsDialog
  BorderIcons = []
  Position = poScreenCenter
  object lblStatus: TLabel
    Left = 5
    Top = 10
    Width = 301
    Height = 16
    AutoSize = False
    Caption = 'Running SQL Batch....'
  end
  object pbProgressBar: TProgressBar
    Left = 5
    Top = 35
    Width = 301
    Height = 16
    TabOrder = 0
  end
  object lblPercentComplete: TLabel
    Left = 5
    Top = 55
    Width = 301
    Height = 16
    AutoSize = False
    Caption = '0%'
  end
end
)";

inline constexpr std::string_view kFrmSQLInstaller = R"(object frmSQLInstaller: TForm
  Caption = 'Installing/Upgrading Database.'
  ClientWidth = 310
  ClientHeight = 73
  BorderStyle = bsDialog
  BorderIcons = []
  Position = poScreenCenter
  object lblStatus: TLabel
    Left = 5
    Top = 5
    Width = 301
    Height = 16
    AutoSize = False
    Caption = 'Running SQL Batch....'
  end
  object pbProgressBar: TProgressBar
    Left = 5
    Top = 30
    Width = 301
    Height = 16
    TabOrder = 0
  end
  object lblPercentComplete: TLabel
    Left = 5
    Top = 50
    Width = 301
    Height = 16
    AutoSize = False
    Caption = '0%'
  end
end
)";

inline constexpr std::string_view kFrmLinkedServerLogin = R"(object frmLinkedServerLogin: TForm
  Caption = 'Set Linked Server Login'
  ClientWidth = 374
  ClientHeight = 454
  BorderStyle = bsDialog
  BorderIcons = [biSystemMenu]
  Position = poScreenCenter
  object lblMessage: TLabel
    Left = 4
    Top = 4
    Width = 363
    Height = 339
    AutoSize = False
    WordWrap = True
    Caption = 'lblMessage'
  end
  object lblLocalSQLLogin: TLabel
    Left = 8
    Top = 352
    Width = 189
    Height = 15
    AutoSize = False
    Caption = 'SQL Server Login used by Applications:'
  end
  object txtLocalSQLLogin: TEdit
    Left = 200
    Top = 348
    Width = 163
    Height = 19
    TabOrder = 0
  end
  object Label1: TLabel
    Left = 8
    Top = 376
    Width = 189
    Height = 15
    AutoSize = False
    Caption = 'Login on Linked Server:'
  end
  object txtRemoteLogin: TEdit
    Left = 200
    Top = 372
    Width = 163
    Height = 19
    TabOrder = 1
  end
  object Label2: TLabel
    Left = 8
    Top = 400
    Width = 189
    Height = 15
    AutoSize = False
    Caption = 'Password on Linked Server:'
  end
  object txtRemotePassword: TEdit
    Left = 200
    Top = 396
    Width = 163
    Height = 19
    PasswordChar = '*'
    TabOrder = 2
  end
  object cmdOk: TButton
    Left = 294
    Top = 424
    Width = 69
    Height = 19
    Caption = '&Ok'
    Default = True
    TabOrder = 3
    OnClick = cmdOk_Click
  end
  object cmdCancel: TButton
    Left = 212
    Top = 424
    Width = 69
    Height = 19
    Caption = '&Cancel'
    TabOrder = 4
    OnClick = cmdCancel_Click
  end
end
)";

inline constexpr std::string_view kFrmCreateAdminUser = R"(object frmCreateAdminUser: TForm
  Caption = 'Create Admin User'
  ClientWidth = 396
  ClientHeight = 182
  BorderStyle = bsDialog
  BorderIcons = [biSystemMenu]
  Position = poScreenCenter
  object Label1: TLabel
    Left = 8
    Top = 10
    Width = 195
    Height = 21
    AutoSize = False
    Caption = 'Network Login to be given Admin rights:'
  end
  object txtLogin: TEdit
    Left = 202
    Top = 8
    Width = 183
    Height = 19
    TabOrder = 0
  end
  object Label2: TLabel
    Left = 6
    Top = 56
    Width = 381
    Height = 71
    AutoSize = False
    WordWrap = True
    Caption = 'In order to administer user accounts for the Marrowby applications, you must have at least one admin user defined. Sign in with this account to the administration web site of this server (https://localhost/vessikwebservices) to assign permissions for users to access the site. This account can also give the Admin right to further user accounts.'
  end
  object cmdCreateAdminAccount: TButton
    Left = 308
    Top = 144
    Width = 79
    Height = 25
    Caption = '&Create'
    Default = True
    TabOrder = 1
    OnClick = cmdCreateAdminAccount_Click
  end
  object cmdCancel: TButton
    Left = 224
    Top = 144
    Width = 79
    Height = 25
    Caption = 'Cancel'
    Cancel = True
    TabOrder = 2
    OnClick = cmdCancel_Click
  end
end
)";

inline constexpr std::string_view kFrmConfigureMTSPackage = R"(object frmConfigureMTSPackage: TForm
  Caption = 'MTS Package Configuration Information'
  ClientWidth = 330
  ClientHeight = 205
  BorderStyle = bsDialog
  BorderIcons = [biSystemMenu]
  Position = poScreenCenter
  object fraPackageIdentity: TGroupBox
    Left = 6
    Top = 6
    Width = 318
    Height = 160
    Caption = 'Package Identity'
    object Label1: TLabel
      Left = 10
      Top = 22
      Width = 90
      Height = 16
      AutoSize = False
      Caption = 'Login:'
    end
    object txtLogin: TEdit
      Left = 110
      Top = 18
      Width = 196
      Height = 21
      Hint = 'Format is DOMAIN NAME\LOGIN.  Domain Name is case sensitive.'
      ShowHint = True
      TabOrder = 0
    end
    object Label2: TLabel
      Left = 10
      Top = 48
      Width = 90
      Height = 16
      AutoSize = False
      Caption = 'Password:'
    end
    object txtPassword: TEdit
      Left = 110
      Top = 44
      Width = 196
      Height = 21
      PasswordChar = '*'
      TabOrder = 1
    end
    object Label3: TLabel
      Left = 10
      Top = 74
      Width = 90
      Height = 16
      AutoSize = False
      Caption = 'Password:'
    end
    object Label4: TLabel
      Left = 10
      Top = 88
      Width = 90
      Height = 14
      AutoSize = False
      Caption = '(Confirm)'
    end
    object txtPasswordConfirm: TEdit
      Left = 110
      Top = 70
      Width = 196
      Height = 21
      PasswordChar = '*'
      TabOrder = 2
    end
    object lblMessage: TLabel
      Left = 10
      Top = 106
      Width = 296
      Height = 48
      AutoSize = False
      WordWrap = True
      Caption = 'Enter the NT Login and Password that the MTS package will run under.  NOTE: Login should be in the form DOMAIN\Login.'
    end
  end
  object cmdOk: TButton
    Left = 244
    Top = 174
    Width = 80
    Height = 23
    Caption = '&Ok'
    Default = True
    TabOrder = 3
    OnClick = cmdOk_Click
  end
end
)";

inline constexpr std::string_view kFrmConfigureMTSRole = R"(object frmConfigureMTSRole: TForm
  Caption = 'Configure MTS Role'
  ClientWidth = 330
  ClientHeight = 150
  BorderStyle = bsDialog
  BorderIcons = [biSystemMenu]
  Position = poScreenCenter
  object fraPackageRole: TGroupBox
    Left = 6
    Top = 6
    Width = 318
    Height = 106
    Caption = 'Package Role'
    object Label1: TLabel
      Left = 10
      Top = 22
      Width = 90
      Height = 16
      AutoSize = False
      Caption = 'NT Group:'
    end
    object txtGroup: TEdit
      Left = 110
      Top = 18
      Width = 196
      Height = 21
      TabOrder = 0
    end
    object lblMessage: TLabel
      Left = 10
      Top = 48
      Width = 296
      Height = 52
      AutoSize = False
      WordWrap = True
      Caption = 'Enter the name of the NT Group that will be given access to these MTS Components.  NOTE: All users that access the web site will need to be added to this group.'
    end
  end
  object cmdOk: TButton
    Left = 244
    Top = 120
    Width = 80
    Height = 23
    Caption = '&Ok'
    Default = True
    TabOrder = 1
    OnClick = cmdOk_Click
  end
end
)";

}  // namespace configinstaller::forms
