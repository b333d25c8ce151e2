// The Windows SDK constants that the front end's decisions use. On Windows
// they come from the SDK itself; in the native build, where the decisions are
// tested, the same names are defined here with the SDK's values.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_TABSTOP 0x00010000L
#define BS_PUSHBUTTON 0x00000000L
#define BS_AUTOCHECKBOX 0x00000003L
#define SS_NOPREFIX 0x00000080L
#define WS_DISABLED 0x08000000L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define ES_MULTILINE 0x0004L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
#define WM_DESTROY 0x0002
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_CLOSE 0x0010
#define WM_CTLCOLORSTATIC 0x0138
#define BN_CLICKED 0
#define WM_KEYDOWN 0x0100
#define WM_DPICHANGED 0x02E0
#define VK_RETURN 0x0D
#define VK_TAB 0x09
#define VK_SHIFT 0x10
#define ERROR_MORE_DATA 234L
#define CBN_SELCHANGE 1
#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#endif
