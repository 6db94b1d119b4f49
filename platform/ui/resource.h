// Dialog templates: our own text resource files (a small subset of the usual
// resource-script syntax) compiled into the program, parsed and checked at
// the first use.
//
//   NAME DIALOGEX x, y, width, height        (dialog units; the size may be
//   STYLE DS_MODALFRAME | WS_POPUP | ...      omitted: automatic layout)
//   CAPTION "Caption"
//   FONT 8, "MS Sans Serif"
//   BEGIN
//       DEFPUSHBUTTON "OK", IDOK, 150, 275, 50, 14
//       EDITTEXT 1003, 7, 7, 60, 12, ES_AUTOHSCROLL
//       CONTROL "", 1001, "SysListView32", LVS_REPORT | WS_BORDER, 7, 7, 246, 260
//       LTEXT "Name:", -1                      (no rectangle: laid out)
//   END
//
// Statements: PUSHBUTTON, DEFPUSHBUTTON, CHECKBOX, AUTOCHECKBOX, RADIOBUTTON,
// AUTORADIOBUTTON, GROUPBOX, LTEXT, RTEXT, CTEXT, EDITTEXT, LISTBOX,
// COMBOBOX, SCROLLBAR and CONTROL with a class name. Ids are numbers, IDOK,
// IDCANCEL or IDC_STATIC (-1). Styles are names of this module's constants
// or numbers joined by '|', with NOT to remove one. "//" and ";" start
// comments.
#pragma once

#include "platform/base/win32types.h"

#include <string>
#include <vector>

namespace qel::ui {

struct ControlTemplate {
    std::string className;  // "BUTTON", "EDIT", "SysListView32", ...
    std::string text;
    int id = -1;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    bool placed = false;                // false: the layout gave the rectangle
};

struct DialogTemplate {
    std::string name;
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    bool sized = false;
    int fontSize = 8;
    std::string fontFace = "MS Sans Serif";
    std::vector<ControlTemplate> controls;
};

// Menus:
//
//   NAME MENU
//   BEGIN
//       POPUP "&File"
//       BEGIN
//           MENUITEM "E&xit", 40001
//           MENUITEM SEPARATOR
//           MENUITEM "Grid", 3001, CHECKED, GRAYED
//       END
//   END
struct MenuItemTemplate {
    std::string text;
    int id = 0;
    UINT flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_DISABLED
    std::vector<MenuItemTemplate> items;  // of a pop-up
};
struct MenuTemplate {
    std::string name;
    std::vector<MenuItemTemplate> items;
};

// Parses one resource text (any number of dialogs and menus). On failure
// returns false with "<source>:<line>: message" in *error; nothing is added.
// Without a menu list the menus are parsed and dropped.
bool parseResourceText(const std::string& text, const std::string& source, std::vector<DialogTemplate>* out,
                       std::vector<MenuTemplate>* menus, std::string* error);
bool parseResourceText(const std::string& text, const std::string& source, std::vector<DialogTemplate>* out,
                       std::string* error);

// Checks a template: ids unique within the dialog (IDC_STATIC may repeat),
// every control inside the dialog's rectangle, known control kinds.
bool checkTemplate(const DialogTemplate& t, std::string* error);

// Gives every control without a rectangle one (and the dialog a size when it
// has none): labelled rows of a two-column form, push buttons in a row at the
// bottom right, list and tree views stretched to the width.
void layoutTemplate(DialogTemplate& t);

// The program's templates (compiled in) plus those added at run time.
// findTemplate is case-insensitive; a name of the form "#123" finds an
// integer resource. The compiled-in set is parsed at the first look-up; a
// fault there is reported on stderr and the faulty file is left out.
const DialogTemplate* findTemplate(const std::string& name);
// Adds templates from text (tests, tools); a template of an existing name
// replaces it. False with the parse error.
bool addTemplates(const std::string& text, const std::string& source, std::string* error);
std::vector<std::string> templateNames();
// The program's menus ("#102" for an integer resource), case-insensitive.
const MenuTemplate* findMenuTemplate(const std::string& name);
// Builds a menu resource into a menu made by the window module; false when
// the program has no such menu.
bool loadMenuResource(const std::string& name, HMENU menu);
// Boot step: menus made under a resource name (LoadMenuA, window classes)
// are filled from the program's menu resources.
void installMenuResources();
// The ids of the list that the template has no control for (a dialog
// procedure's test names the ids it uses; the template must have them all).
std::vector<int> missingIds(const std::string& templateName, const std::vector<int>& ids);
// Errors met while loading the compiled-in resources ("" when none).
std::string builtinResourceErrors();

// The compiled-in resource files (generated at build time from resources/).
struct EmbeddedResource {
    const char* path;
    const char* text;
};
const EmbeddedResource* embeddedResources(size_t* count);

// The numeric value of a style or id name known to the resource compiler;
// false when unknown.
bool resourceConstant(const std::string& name, long long* value);

}  // namespace qel::ui
