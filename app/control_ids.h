// Ids of the application's dialogs, their controls and the pictures and
// strings they use, as the templates and the handlers name them.
#pragma once

// Dialog templates.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN_DIALOG = 102;
constexpr int IDD_LOADING_DIALOG = 156;
constexpr int IDD_PROGRESS_DIALOG = 157;
constexpr int IDD_DECODER_INFO = 164;

// The main window's controls.
constexpr int IDC_LIST_FILES = 1001;
constexpr int IDC_STATIC_USEDSPACE = 1002;
constexpr int IDC_BUTTON_ADDFILE = 1008;
constexpr int IDC_BTN_DELETE = 1009;
constexpr int IDC_BTN_MOVEUP = 1010;
constexpr int IDC_BTN_MOVEDOWN = 1011;
constexpr int IDC_BTN_PLAY = 1012;
constexpr int IDC_BTN_STOP = 1013;
constexpr int IDC_STATIC_POSITION = 1014;
constexpr int IDC_SLIDER_POSITION = 1015;
constexpr int IDC_BTN_ABOUT = 1016;
constexpr int IDC_BTN_HELP = 1017;
constexpr int IDC_BTN_HOME = 1018;
constexpr int IDC_BTN_ORDER = 1019;
constexpr int IDC_BTN_STARTCONVERT = 1021;
constexpr int IDC_RADIO_PAL = 1022;
constexpr int IDC_RADIO_NTSC = 1023;
constexpr int IDC_COMBO_ASPECT = 1024;
constexpr int IDC_EDIT_TEMPFOLDER = 1025;
constexpr int IDC_BTN_SELECT_TEMPFOLDER = 1026;
constexpr int IDC_COMBO_RECORDER = 1027;
constexpr int IDC_EDIT_LABEL = 1028;
constexpr int IDC_CHECK_BURN = 1029;
constexpr int IDC_CHECK_DELETETEMP = 1030;
constexpr int IDC_CHECK_SHUTDOWN = 1031;
constexpr int IDC_STATIC_SCREEN = 1032;
constexpr int IDC_PROGRESS_USEDSPACE = 1033;
constexpr int IDC_STATIC_OFFER = 1038;
constexpr int IDC_CHECK_LETTERBOX = 1042;

// The About box's controls.
constexpr int IDC_LINK_PRODUCT2 = 1035;
constexpr int IDC_LINK_PRODUCT3 = 1036;
constexpr int IDC_LINK_PRODUCT1 = 1037;
constexpr int IDC_LINK_ORDER = 1046;
constexpr int IDC_LINK_SUPPORT = 1047;
constexpr int IDC_LINK_HOMEPAGE = 1049;
constexpr int IDC_STATIC_VERSION = 1050;

// The decoder-information dialog's controls.
constexpr int IDC_LINK_DECODER = 1039;
constexpr int IDC_BTN_DECODER_OK = 1040;
constexpr int IDC_BTN_DECODER_CANCEL = 1041;
constexpr int IDC_STATIC_DECODER_DETAIL = 1043;

// The progress window's controls.
constexpr int IDC_PROGRESS_BAR = 1003;
constexpr int IDC_BTN_CANCEL = 1034;
constexpr int IDC_STATIC_STATUS = 1059;

// The loading dialog's text.
constexpr int IDC_STATIC_LOADING = 1058;

// Pictures: the window icon, the button faces and the hover cursor.
constexpr int IDR_MAINFRAME = 128;
constexpr int IDB_ABOUT_HOVER = 133, IDB_ABOUT_REST = 132, IDB_ABOUT_PRESSED = 134;
constexpr int IDB_ORDER_HOVER = 136, IDB_ORDER_REST = 135, IDB_ORDER_PRESSED = 137;
constexpr int IDB_HELP_HOVER = 139, IDB_HELP_REST = 138, IDB_HELP_PRESSED = 140;
constexpr int IDB_HOME_HOVER = 142, IDB_HOME_REST = 141, IDB_HOME_PRESSED = 143;
constexpr int IDB_PAUSE = 144;
constexpr int IDB_PLAY = 145;
constexpr int IDB_START_HOVER = 150, IDB_START_REST = 149, IDB_START_PRESSED = 151;
constexpr int IDI_ADDFILE = 152;
constexpr int IDI_DELETE = 153;
constexpr int IDI_MOVEDOWN = 154;
constexpr int IDI_MOVEUP = 155;
constexpr int IDC_CURSOR_HAND = 158;
constexpr int IDB_STOP = 160;
constexpr int IDI_FOLDER = 161;

// The system menu's About entry.
constexpr unsigned IDM_ABOUTBOX = 16;
