// Ids of the dialog templates, controls, icon and cursor. Shared by brantlow.rc
// (windres runs it through the C preprocessor) and the views: defines only.
#pragma once

#define IDD_BRANTLOW_DIALOG 102
#define IDD_INSTALL_COMPONENT 131
#define IDD_DOWNLOAD 132
#define IDD_LANGUAGE_SELECTOR 148
#define IDI_BRANTLOW 128
#define IDC_HAND_CURSOR 147

// Main dialog
#define IDC_INSTALL 1000
#define IDC_COMPONENTS_LIST 1001
#define IDC_MESSAGE 1003
#define IDC_BITMAP 1004
#define IDC_OSINFO 1005
#define IDC_SKIP 1007
#define IDC_OTHERINFO_LINK 1019

// Progress of a component or of the extraction
#define IDC_PROGRESS_STATUS 1008
#define IDC_BUSY 1018
#define IDC_PROGRESS_MESSAGE 1022

// Download
#define IDC_DOWNLOAD_CANCEL 1010
#define IDC_DOWNLOAD_PROGRESS 1011
#define IDC_DOWNLOAD_START 1012
#define IDC_DOWNLOAD_MESSAGE 1013
#define IDC_DOWNLOAD_STATUS 1014

// Language selector (the picture is IDC_BITMAP as in the main dialog)
#define IDC_LANGUAGES 1020
#define IDC_LANGUAGE_PROMPT 1023
