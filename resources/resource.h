// Resource ids of Quelvin: the icon, the main dialog template and its children.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_MAINDLG 129

#define IDC_PLACEHOLDER 1000
#define IDC_OPENFILE 1002
#define IDC_TESTTHREAD 1003
#define IDC_STOP 1004
#define IDC_SETFONTSIZE 1005
#define IDC_SINGTEST 1006
#define IDC_INSERTIMAGE 1007
#define IDC_SETURL 1008
#define IDC_GETRTF 1009
#define IDC_RTFPANE 1010
#define IDC_SETRTF 1011
#define IDC_OPENRTF 1012
#define ID_APP_ABOUT 0xE140
