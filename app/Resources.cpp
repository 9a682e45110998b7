/*
 * Describes the program's dialogs, string and icon as constant template records and bundles them
 * into one resource table for the window layer. Both dialog templates share one font description.
 * The About box lists four controls and the request window none. The dialog and string arrays are
 * file-scope constants, while the table and its icon array are function-local statics made on the
 * first call of ZelkarResources, which is also when the icon images are built.
 */
#include "app/Resources.h"

#include "app/Resource.h"
#include "app/ZelkarIcon.h"

namespace {

constexpr WORD kFontPointSize = 8;
constexpr WORD kFontWeight = 0;
constexpr BYTE kFontItalic = 0;
constexpr BYTE kFontCharSet = 1;
constexpr LPCSTR kFontFace = "MS Shell Dlg";

// DS_SETFONT makes the template's font fields count; the static_asserts pin the combined style
// bits, so any change in a flag's value fails the build.
constexpr DWORD kRequestWindowStyle = WS_POPUP | WS_VISIBLE | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS;
static_assert(kRequestWindowStyle == 0x90080048);
static_assert(WS_EX_APPWINDOW == 0x00040000);

constexpr DWORD kAboutBoxStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
static_assert(kAboutBoxStyle == 0x80C800C8);

// The three static controls carry id -1, which nothing looks up; only the button carries IDOK, the
// id that ends the modal box, and the icon control names icon 128 through MAKEINTRESOURCEA.
const DLGITEMTEMPLATEDATA kAboutBoxItems[] = {
    {WC_STATIC, -1, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 14, 14, 21, 20,
     MAKEINTRESOURCEA(IDR_MAINFRAME)},
    {WC_STATIC, -1, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_NOPREFIX, 0, 42, 14, 114, 8,
     "Zelkar, Version 1.0"},
    {WC_STATIC, -1, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 0, 42, 26, 114, 8,
     "Video thumbnails for Parvela"},
    {WC_BUTTON, IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 113, 41,
     50, 14, "OK"},
};

const DLGTEMPLATEDATA kAboutBox = {
    .style = kAboutBoxStyle,
    .exStyle = 0,
    .x = 0,
    .y = 0,
    .cx = 170,
    .cy = 62,
    .menu = nullptr,
    .windowClass = nullptr,
    .caption = "About Zelkar",
    .pointSize = kFontPointSize,
    .weight = kFontWeight,
    .italic = kFontItalic,
    .charSet = kFontCharSet,
    .typeFace = kFontFace,
    .items = kAboutBoxItems,
};

// Tiny and without controls: InitInstance shrinks it to 0 x 0 and hides it right after creation,
// since it only has to exist to receive requests.
const DLGTEMPLATEDATA kRequestWindow = {
    .style = kRequestWindowStyle,
    .exStyle = WS_EX_APPWINDOW,
    .x = 0,
    .y = 0,
    .cx = 5,
    .cy = 5,
    .menu = nullptr,
    .windowClass = nullptr,
    .caption = "",
    .pointSize = kFontPointSize,
    .weight = kFontWeight,
    .italic = kFontItalic,
    .charSet = kFontCharSet,
    .typeFace = kFontFace,
    .items = {},
};

const STRINGRESOURCE kStrings[] = {
    {IDS_ABOUTBOX, "&About Zelkar..."},
};

// CDialog(IDD_ABOUTBOX) and CDialog(IDD_ZELKAR_DIALOG) name these entries by identifier.
const DIALOGRESOURCE kDialogs[] = {
    {IDD_ABOUTBOX, &kAboutBox},
    {IDD_ZELKAR_DIALOG, &kRequestWindow},
};

}  // namespace

const DLGTEMPLATEDATA& AboutBoxTemplate() {
    return kAboutBox;
}

const DLGTEMPLATEDATA& RequestWindowTemplate() {
    return kRequestWindow;
}

// Function-local statics: the icon images are built on the first call, and the spans in the table
// stay valid for the rest of the process.
const RESOURCETABLE& ZelkarResources() {
    static const ICONRESOURCE icons[] = {{IDR_MAINFRAME, ZelkarIconImages()}};
    static const RESOURCETABLE table = {kStrings, icons, kDialogs};
    return table;
}
