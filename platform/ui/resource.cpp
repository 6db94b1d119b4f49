/*
 * Turns Win32-style resource text into dialog and menu templates and keeps them in one
 * process-wide registry that is searched by name without regard to case. Text runs through Lexer
 * and the recursive-descent Parser into plain templates; dialogs then get missing positions from
 * layoutTemplate and are tested by checkTemplate before they are stored. The registry fills itself
 * from the embedded resources on first use through ensureLoaded, and addTemplates can later add
 * entries or replace them. Stored menus become real menu items in fillMenu, and
 * installMenuResources offers that path to the window layer.
 */
#include "platform/ui/resource.h"

#include "platform/base/strings.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace qel::ui {
namespace {

struct NamedValue {
    const char* name;
    // Wide enough for both -1 (IDC_STATIC) and WS_POPUP (0x80000000) without either changing sign;
    // callers narrow it to int or DWORD.
    long long value;
};

// Style and id names the resource files may use.
const NamedValue kConstants[] = {
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6}, {"IDNO", 7},
    {"IDC_STATIC", -1},
    {"WS_OVERLAPPED", WS_OVERLAPPED}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD}, {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED}, {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS}, {"WS_CLIPCHILDREN", WS_CLIPCHILDREN},
    {"WS_CAPTION", WS_CAPTION}, {"WS_BORDER", WS_BORDER}, {"WS_DLGFRAME", WS_DLGFRAME},
    {"WS_VSCROLL", WS_VSCROLL}, {"WS_HSCROLL", WS_HSCROLL}, {"WS_SYSMENU", WS_SYSMENU},
    {"WS_THICKFRAME", WS_THICKFRAME}, {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP},
    {"WS_MINIMIZEBOX", WS_MINIMIZEBOX}, {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
    {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW}, {"WS_EX_TOPMOST", WS_EX_TOPMOST},
    {"DS_SETFONT", DS_SETFONT}, {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_SETFOREGROUND", DS_SETFOREGROUND},
    {"DS_3DLOOK", DS_3DLOOK}, {"DS_FIXEDSYS", DS_FIXEDSYS}, {"DS_CONTROL", DS_CONTROL}, {"DS_CENTER", DS_CENTER},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON}, {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON}, {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX}, {"BS_RADIOBUTTON", BS_RADIOBUTTON}, {"BS_3STATE", BS_3STATE},
    {"BS_AUTO3STATE", BS_AUTO3STATE}, {"BS_GROUPBOX", BS_GROUPBOX}, {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"BS_OWNERDRAW", BS_OWNERDRAW}, {"BS_LEFTTEXT", BS_LEFTTEXT}, {"BS_BITMAP", BS_BITMAP},
    {"BS_PUSHLIKE", BS_PUSHLIKE}, {"BS_NOTIFY", BS_NOTIFY},
    {"ES_LEFT", ES_LEFT}, {"ES_CENTER", ES_CENTER}, {"ES_RIGHT", ES_RIGHT}, {"ES_MULTILINE", ES_MULTILINE},
    {"ES_UPPERCASE", ES_UPPERCASE}, {"ES_LOWERCASE", ES_LOWERCASE}, {"ES_PASSWORD", ES_PASSWORD},
    {"ES_AUTOVSCROLL", ES_AUTOVSCROLL}, {"ES_AUTOHSCROLL", ES_AUTOHSCROLL}, {"ES_NOHIDESEL", ES_NOHIDESEL},
    {"ES_READONLY", ES_READONLY}, {"ES_WANTRETURN", ES_WANTRETURN}, {"ES_NUMBER", ES_NUMBER},
    {"SS_LEFT", SS_LEFT}, {"SS_CENTER", SS_CENTER}, {"SS_RIGHT", SS_RIGHT}, {"SS_NOTIFY", SS_NOTIFY},
    {"LBS_NOTIFY", LBS_NOTIFY}, {"LBS_SORT", LBS_SORT}, {"LBS_MULTIPLESEL", LBS_MULTIPLESEL},
    {"LBS_OWNERDRAWFIXED", LBS_OWNERDRAWFIXED}, {"LBS_OWNERDRAWVARIABLE", LBS_OWNERDRAWVARIABLE},
    {"LBS_HASSTRINGS", LBS_HASSTRINGS},
    {"LBS_NOINTEGRALHEIGHT", LBS_NOINTEGRALHEIGHT}, {"LBS_EXTENDEDSEL", LBS_EXTENDEDSEL},
    {"LBS_STANDARD", LBS_STANDARD},
    {"CBS_SIMPLE", CBS_SIMPLE}, {"CBS_DROPDOWN", CBS_DROPDOWN}, {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL}, {"CBS_SORT", CBS_SORT}, {"CBS_HASSTRINGS", CBS_HASSTRINGS},
    {"SBS_HORZ", SBS_HORZ}, {"SBS_VERT", SBS_VERT},
    {"UDS_WRAP", UDS_WRAP}, {"UDS_SETBUDDYINT", UDS_SETBUDDYINT}, {"UDS_ALIGNRIGHT", UDS_ALIGNRIGHT},
    {"UDS_AUTOBUDDY", UDS_AUTOBUDDY}, {"UDS_ARROWKEYS", UDS_ARROWKEYS}, {"UDS_HORZ", UDS_HORZ},
    {"UDS_NOTHOUSANDS", UDS_NOTHOUSANDS},
    {"LVS_ICON", LVS_ICON}, {"LVS_REPORT", LVS_REPORT}, {"LVS_SMALLICON", LVS_SMALLICON}, {"LVS_LIST", LVS_LIST},
    {"LVS_SINGLESEL", LVS_SINGLESEL}, {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
    {"LVS_SORTASCENDING", LVS_SORTASCENDING}, {"LVS_NOLABELWRAP", LVS_NOLABELWRAP},
    {"LVS_OWNERDATA", LVS_OWNERDATA}, {"LVS_NOCOLUMNHEADER", LVS_NOCOLUMNHEADER},
    {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
    {"TVS_HASBUTTONS", TVS_HASBUTTONS}, {"TVS_HASLINES", TVS_HASLINES}, {"TVS_LINESATROOT", TVS_LINESATROOT},
    {"TVS_SHOWSELALWAYS", TVS_SHOWSELALWAYS},
    {"TTS_ALWAYSTIP", TTS_ALWAYSTIP}, {"TTS_NOPREFIX", TTS_NOPREFIX},
};

// Control kinds the runtime knows (class names compared without case).
const char* const kKnownClasses[] = {"BUTTON",          "EDIT",          "STATIC",          "LISTBOX",
                                     "COMBOBOX",        "SCROLLBAR",     "msctls_updown32", "SysListView32",
                                     "SysTreeView32",   "SysTabControl32", "RichEdit20A",   "tooltips_class32",
                                     "msctls_trackbar32", "msctls_progress32"};

// Keywords, names and the braces { and } all arrive as Word; the parser tells them apart by their
// text.
enum class Tok { End, Word, Number, String, Comma, Pipe };

// number has a meaning only when kind is Number: Lexer::next clears text for each token but leaves
// number as an earlier token set it.
struct Token {
    Tok kind = Tok::End;
    std::string text;
    long long number = 0;
    int line = 1;
};

class Lexer {
public:
    Lexer(const std::string& text) : s_(text) {}
    // Reads one token into t, or returns false with *error set. At the end of the text it succeeds
    // with Tok::End, and does so again on further calls, so parser loops must test for End
    // themselves.
    bool next(Token* t, std::string* error) {
        skip();
        // Taken after skip(), so the token carries the line it starts on and not the line where
        // the previous token ended.
        t->line = line_;
        t->text.clear();
        if (i_ >= s_.size()) {
            t->kind = Tok::End;
            return true;
        }
        char c = s_[i_];
        if (c == ',') {
            ++i_;
            t->kind = Tok::Comma;
            return true;
        }
        if (c == '|') {
            ++i_;
            t->kind = Tok::Pipe;
            return true;
        }
        if (c == '"') {
            ++i_;
            t->kind = Tok::String;
            for (;;) {
                // A string may not run over a raw line break; a line break inside the text is
                // written as \n.
                if (i_ >= s_.size() || s_[i_] == '\n') {
                    *error = "unterminated string";
                    return false;
                }
                char d = s_[i_++];
                if (d == '"') {
                    if (i_ < s_.size() && s_[i_] == '"') {  // "" is one quote
                        t->text += '"';
                        ++i_;
                        continue;
                    }
                    return true;
                }
                if (d == '\\' && i_ < s_.size()) {
                    char e = s_[i_++];
                    if (e == 'n') t->text += '\n';
                    else if (e == 't') t->text += '\t';
                    else t->text += e;
                    continue;
                }
                t->text += d;
            }
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            size_t start = i_;
            if (c == '-') ++i_;
            while (i_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[i_]))) ++i_;
            // The whole run of letters and digits is taken before conversion, so "12ab" is
            // reported as one bad number instead of being split into 12 and a word.
            t->text = s_.substr(start, i_ - start);
            char* end = nullptr;
            // Base 0 lets the prefix choose the radix: 0x1F is 31, 010 is 8 and 10 is 10.
            t->number = std::strtoll(t->text.c_str(), &end, 0);
            if (!end || *end || t->text == "-") {
                *error = "bad number '" + t->text + "'";
                return false;
            }
            t->kind = Tok::Number;
            return true;
        }
        // A brace is a word of one character, so "{LTEXT" gives two tokens. A leading # is
        // accepted so that a name can be written as #5, which equals the name resourceName builds
        // from the plain number 5.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '{' || c == '}') {
            size_t start = i_++;
            if (c != '{' && c != '}')
                while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
            t->text = s_.substr(start, i_ - start);
            t->kind = Tok::Word;
            return true;
        }
        *error = std::string("unexpected character '") + c + "'";
        return false;
    }
    int line() const { return line_; }

private:
    // Skips blanks and comments, which run from ; or // to the end of the line. The comment loop
    // stops in front of the line break, so the next pass of the blank loop counts it and line_
    // stays right.
    void skip() {
        for (;;) {
            while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) {
                if (s_[i_] == '\n') ++line_;
                ++i_;
            }
            if (i_ < s_.size() && (s_[i_] == ';' || (s_[i_] == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/'))) {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
                continue;
            }
            return;
        }
    }
    // A reference, not a copy: the text must outlive the lexer and the Parser that contains it.
    const std::string& s_;
    size_t i_ = 0;
    int line_ = 1;
};

// A statement line: the tokens up to the next statement keyword are read by
// the parser through peek/take.
class Parser {
public:
    // text is only referred to (see Lexer), while source is copied and serves as the prefix of
    // error messages.
    Parser(const std::string& text, const std::string& source) : lex_(text), source_(source) {}

    // Each resource is a name followed by its kind. Anything that is not MENU or MENUEX goes to
    // dialog(), which rejects unknown kinds. Resources finished before an error have already been
    // pushed to the output vectors, which is why parseResourceText passes in local ones.
    bool run(std::vector<DialogTemplate>* out, std::vector<MenuTemplate>* menus, std::string* error) {
        // Loads the first token. From here on cur_ is the next token not yet consumed, and every
        // parsing method leaves it just behind what it has read.
        if (!advance()) return fail(error);
        while (cur_.kind != Tok::End) {
            std::string name;
            if (!resourceName(&name)) return fail(error);
            if (isWord("MENU") || isWord("MENUEX")) {
                MenuTemplate m;
                m.name = name;
                if (!menu(&m)) return fail(error);
                menus->push_back(std::move(m));
                continue;
            }
            DialogTemplate t;
            t.name = name;
            if (!dialog(&t)) return fail(error);
            out->push_back(std::move(t));
        }
        return true;
    }

private:
    // Builds "source:line: message" from the error recorded by error() or advance(). Line numbers
    // start at 1, so an errLine_ of 0 means that none was recorded and the current token's line is
    // used.
    bool fail(std::string* error) {
        *error = source_ + ":" + std::to_string(errLine_ ? errLine_ : cur_.line) + ": " + err_;
        return false;
    }
    // Moves cur_ on by one token. Lexer errors are recorded here in err_ and errLine_, so callers
    // just pass the false upwards.
    bool advance() {
        std::string e;
        if (!lex_.next(&cur_, &e)) {
            err_ = e;
            errLine_ = lex_.line();
            return false;
        }
        return true;
    }
    // Returns false in every case so that a caller can record the message and leave with a single
    // return statement.
    bool error(const std::string& message) {
        err_ = message;
        errLine_ = cur_.line;
        return false;
    }
    // Keywords match in any case, unlike the names in kConstants, which resourceConstant compares
    // exactly. A quoted string never matches, because its kind is String.
    bool isWord(const char* w) const { return cur_.kind == Tok::Word && qel::iequals(cur_.text, w); }
    bool comma() {
        if (cur_.kind != Tok::Comma) return error("',' expected");
        return advance();
    }
    bool optComma() {
        if (cur_.kind == Tok::Comma) return advance();
        return true;
    }
    bool string(std::string* s) {
        if (cur_.kind != Tok::String) return error("text in quotes expected");
        *s = cur_.text;
        return advance();
    }
    // Known names work wherever a number is expected, so IDOK gives 1 as a control id. The value
    // is narrowed to int.
    bool number(int* v) {
        long long n = 0;
        if (!value(&n)) return false;
        *v = static_cast<int>(n);
        return true;
    }
    // A number or a known name, optionally preceded by NOT.
    bool value(long long* v) {
        if (cur_.kind == Tok::Number) {
            *v = cur_.number;
            return advance();
        }
        if (cur_.kind == Tok::Word && resourceConstant(cur_.text, v)) return advance();
        if (cur_.kind == Tok::Word) return error("unknown name '" + cur_.text + "'");
        return error("number expected");
    }
    // style expression: term { '|' term }, term = [NOT] value
    bool style(DWORD* base) {
        for (;;) {
            bool negate = false;
            if (isWord("NOT")) {
                negate = true;
                if (!advance()) return false;
            }
            long long v = 0;
            if (!value(&v)) return false;
            // Terms change *base from left to right instead of building a new value, so the
            // defaults set by the caller survive unless NOT removes them. For a COMBOBOX
            // statement, which starts with CBS_DROPDOWNLIST (3), "NOT CBS_DROPDOWNLIST |
            // CBS_DROPDOWN" takes the type bits from 3 to 0 and then to 2; CBS_DROPDOWN alone
            // would leave them at 3.
            if (negate)
                *base &= ~static_cast<DWORD>(v);
            else
                *base |= static_cast<DWORD>(v);
            if (cur_.kind != Tok::Pipe) return true;
            if (!advance()) return false;
        }
    }
    bool atNumberish() const { return cur_.kind == Tok::Number; }
    bool isStatement() const {
        static const char* const kWords[] = {"PUSHBUTTON", "DEFPUSHBUTTON", "CHECKBOX", "AUTOCHECKBOX",
                                             "RADIOBUTTON", "AUTORADIOBUTTON", "GROUPBOX", "LTEXT", "RTEXT",
                                             "CTEXT", "EDITTEXT", "LISTBOX", "COMBOBOX", "SCROLLBAR",
                                             "CONTROL", "END", "}"};
        if (cur_.kind != Tok::Word) return false;
        for (const char* w : kWords)
            if (qel::iequals(cur_.text, w)) return true;
        return false;
    }
    // Optional ", x, y, cx, cy"; then optional ", style [, exstyle]".
    bool rectAndStyle(ControlTemplate* c, bool styleBeforeRect) {
        // No comma means that the statement ends here. The control then keeps placed unset, and
        // layoutTemplate chooses its rectangle later.
        if (cur_.kind != Tok::Comma) return true;
        if (!advance()) return false;
        if (styleBeforeRect) {  // CONTROL "text", id, class, style, x, y, cx, cy
            if (!style(&c->style)) return false;
            if (cur_.kind != Tok::Comma) return true;
            if (!advance()) return false;
        }
        // Once a rectangle is begun, all four numbers are required; a partial one is an error.
        if (!number(&c->x) || !comma() || !number(&c->y) || !comma() || !number(&c->cx) || !comma() ||
            !number(&c->cy))
            return false;
        // Tells layoutTemplate to leave this rectangle alone and to start its own rows below it.
        c->placed = true;
        if (cur_.kind != Tok::Comma) return true;
        if (!advance()) return false;
        if (!styleBeforeRect) {
            if (!style(&c->style)) return false;
            if (cur_.kind != Tok::Comma) return true;
            if (!advance()) return false;
        }
        // Reached in both orders once style and rectangle are read, so the last expression is the
        // extended style.
        return style(&c->exStyle);
    }
    // Without a rectangle, a style may still follow directly: "LTEXT "x", 5, , SS_RIGHT" is not
    // supported; write the style after a rectangle or use CONTROL.
    bool control(ControlTemplate* c) {
        // The keyword is saved before advance() overwrites cur_, and upper-cased so that the plain
        // comparisons with the kKinds words below work in any case.
        std::string kw = cur_.text;
        for (char& ch : kw) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (!advance()) return false;
        struct Kind {
            const char* word;
            const char* cls;
            DWORD style;
            bool hasText;
        };
        // For each short statement: the window class it creates, the style bits it adds, and
        // whether a quoted text comes before the id. EDITTEXT, LISTBOX, COMBOBOX and SCROLLBAR
        // have no text and start directly with the id.
        static const Kind kKinds[] = {
            {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, true},
            {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
            {"CHECKBOX", "BUTTON", BS_CHECKBOX | WS_TABSTOP, true},
            {"AUTOCHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, true},
            {"RADIOBUTTON", "BUTTON", BS_RADIOBUTTON, true},
            {"AUTORADIOBUTTON", "BUTTON", BS_AUTORADIOBUTTON, true},
            {"GROUPBOX", "BUTTON", BS_GROUPBOX, true},
            {"LTEXT", "STATIC", SS_LEFT | WS_GROUP, true},
            {"RTEXT", "STATIC", SS_RIGHT | WS_GROUP, true},
            {"CTEXT", "STATIC", SS_CENTER | WS_GROUP, true},
            {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
            {"LISTBOX", "LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, false},
            {"COMBOBOX", "COMBOBOX", CBS_DROPDOWNLIST | WS_TABSTOP, false},
            {"SCROLLBAR", "SCROLLBAR", SBS_HORZ, false},
        };
        // Common base for all controls. CONTROL adds nothing further of its own, so tab stops,
        // borders and the like must be spelled out in its style.
        c->style = WS_CHILD | WS_VISIBLE;
        if (kw == "CONTROL") {
            if (!string(&c->text) || !comma() || !number(&c->id) || !comma()) return false;
            // The class name is accepted as it stands here; whether it is a known class is decided
            // later by checkTemplate.
            if (cur_.kind == Tok::String) {
                c->className = cur_.text;
                if (!advance()) return false;
            } else if (cur_.kind == Tok::Word) {  // bare class word: BUTTON, EDIT...
                c->className = cur_.text;
                if (!advance()) return false;
            } else {
                return error("class name expected");
            }
            if (cur_.kind != Tok::Comma) return error("',' and a style expected after the class");
            return rectAndStyle(c, true);
        }
        for (const Kind& k : kKinds) {
            if (kw != k.word) continue;
            c->className = k.cls;
            // Added before rectAndStyle runs, so that a NOT term in the statement can still remove
            // one of these defaults, for example NOT WS_TABSTOP on a PUSHBUTTON.
            c->style |= k.style;
            if (k.hasText) {
                if (!string(&c->text) || !comma()) return false;
            }
            if (!number(&c->id)) return false;
            // For example, PUSHBUTTON "OK", IDOK, 10, 20, 50, 14 gives id 1 and a placed 50x14
            // control at (10, 20), while PUSHBUTTON "OK", IDOK stays unplaced.
            return rectAndStyle(c, false);
        }
        return error("unknown control statement '" + kw + "'");
    }
    bool resourceName(std::string* name) {
        // A numeric name is stored in decimal behind a #, so 16 and 0x10 both become "#16" and
        // lookups must use that form.
        if (cur_.kind == Tok::Number) {
            *name = "#" + std::to_string(cur_.number);
        } else if (cur_.kind == Tok::Word || cur_.kind == Tok::String) {
            *name = cur_.text;
        } else {
            return error("dialog or menu name expected");
        }
        return advance();
    }
    bool beginBlock() {
        if (!isWord("BEGIN") && !isWord("{")) return error("BEGIN expected");
        return advance();
    }
    bool atEndOfBlock() const { return isWord("END") || isWord("}"); }
    // MENUITEM and POPUP options: CHECKED, GRAYED, INACTIVE (MENUBREAK,
    // MENUBARBREAK and HELP are taken and ignored), with or without commas.
    bool menuOptions(UINT* flags) {
        for (;;) {
            // Commas are skipped wherever they stand. The loop ends at the first token that is
            // neither a comma nor an option, normally the next item or the end of the block, and
            // leaves it for menuItems.
            if (cur_.kind == Tok::Comma) {
                if (!advance()) return false;
                continue;
            }
            if (isWord("CHECKED"))
                *flags |= MF_CHECKED;
            else if (isWord("GRAYED"))
                *flags |= MF_GRAYED;
            else if (isWord("INACTIVE"))
                *flags |= MF_DISABLED;
            else if (!isWord("MENUBREAK") && !isWord("MENUBARBREAK") && !isWord("HELP"))
                return true;
            if (!advance()) return false;
        }
    }
    // Reads one BEGIN...END block and calls itself for each POPUP. The end of the text is tested
    // inside the loop, since atEndOfBlock() is false for it and a missing END would otherwise
    // surface as a misleading message.
    bool menuItems(std::vector<MenuItemTemplate>* items, int depth) {
        // The menu's own block has depth 0, so up to eight POPUP levels may lie below it; the
        // ninth is refused. This also bounds the recursion here and in fillMenu for parsed menus.
        if (depth > 8) return error("menus nested too deep");
        if (!beginBlock()) return false;
        while (!atEndOfBlock()) {
            if (cur_.kind == Tok::End) return error("END missing");
            MenuItemTemplate it;
            if (isWord("POPUP")) {
                if (!advance() || !string(&it.text) || !menuOptions(&it.flags)) return false;
                // Added after the options so that it joins them. fillMenu goes by this flag and
                // not by whether items is empty, so an empty POPUP still becomes a submenu.
                it.flags |= MF_POPUP;
                if (!menuItems(&it.items, depth + 1)) return false;
            } else if (isWord("MENUITEM")) {
                if (!advance()) return false;
                if (isWord("SEPARATOR")) {
                    it.flags = MF_SEPARATOR;
                    if (!advance()) return false;
                } else {
                    if (!string(&it.text) || !comma() || !number(&it.id) || !menuOptions(&it.flags)) return false;
                }
            } else {
                return error("POPUP or MENUITEM expected, found '" + cur_.text + "'");
            }
            items->push_back(std::move(it));
        }
        return advance();
    }
    bool menu(MenuTemplate* m) {
        if (!advance()) return false;
        return menuItems(&m->items, 0);
    }
    bool dialog(DialogTemplate* t) {
        if (!isWord("DIALOGEX") && !isWord("DIALOG")) return error("DIALOGEX expected after the name");
        if (!advance()) return false;
        // Applies when the dialog has no STYLE line.
        t->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        // Position and size are optional. Two numbers give a position alone; only with all four is
        // the dialog marked as sized, and otherwise layoutTemplate computes cx and cy from the
        // controls.
        if (atNumberish()) {
            if (!number(&t->x) || !comma() || !number(&t->y)) return false;
            if (cur_.kind == Tok::Comma) {
                if (!advance() || !number(&t->cx) || !comma() || !number(&t->cy)) return false;
                t->sized = true;
            }
        }
        for (;;) {
            if (isWord("STYLE")) {
                if (!advance()) return false;
                // STYLE replaces the default style instead of adding to it, and a second STYLE
                // line replaces the first. EXSTYLE has no such reset, so repeated EXSTYLE lines
                // add up.
                t->style = 0;
                if (!style(&t->style)) return false;
            } else if (isWord("EXSTYLE")) {
                if (!advance() || !style(&t->exStyle)) return false;
            } else if (isWord("CAPTION")) {
                if (!advance() || !string(&t->caption)) return false;
            } else if (isWord("FONT")) {
                if (!advance() || !number(&t->fontSize) || !comma() || !string(&t->fontFace)) return false;
                // The extra font values must still be valid numbers or known names, although they
                // are not kept.
                while (cur_.kind == Tok::Comma) {  // weight, italic, charset
                    long long ignored = 0;
                    if (!advance() || !value(&ignored)) return false;
                }
            } else {
                break;
            }
        }
        if (!isWord("BEGIN") && !isWord("{")) return error("BEGIN expected");
        if (!advance()) return false;
        while (!isWord("END") && !isWord("}")) {
            // Without this test a text that ends inside the block would be reported as an
            // unexpected statement with an empty name.
            if (cur_.kind == Tok::End) return error("END missing");
            if (!isStatement()) return error("control statement expected, found '" + cur_.text + "'");
            ControlTemplate c;
            if (!control(&c)) return false;
            t->controls.push_back(std::move(c));
        }
        return advance();
    }

    Lexer lex_;
    std::string source_;
    Token cur_;
    std::string err_;
    // 0 while no error has been recorded; see fail().
    int errLine_ = 0;
};

bool isKnownClass(const std::string& name) {
    for (const char* k : kKnownClasses)
        if (qel::iequals(name, k)) return true;
    return false;
}

// Entries are held through unique_ptr so that the addresses given out by findTemplate and
// findMenuTemplate stay valid when the vectors grow. Dialogs and menus are kept apart, so one of
// each may share a name.
struct Registry {
    bool loaded = false;
    std::string errors;
    std::vector<std::unique_ptr<DialogTemplate>> templates;
    std::vector<std::unique_ptr<MenuTemplate>> menus;
};

// Gives a key for std::set under which names differing only in case collide, in line with the
// iequals comparison used by insertMenu and the lookups.
std::string upperName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// A menu of the same name is overwritten in place: it keeps its position and address, so a pointer
// obtained earlier now shows the new content.
void insertMenu(Registry& r, MenuTemplate m) {
    for (auto& existing : r.menus)
        if (qel::iequals(existing->name, m.name)) {
            *existing = std::move(m);
            return;
        }
    r.menus.push_back(std::make_unique<MenuTemplate>(std::move(m)));
}

// Built on the first call, so it does not depend on the initialization order of globals in other
// source files.
Registry& registry() {
    static Registry r;
    return r;
}

// Stores the dialog with its layout done, so templates from the registry have complete rectangles.
// Replacement works in place, as in insertMenu.
void insert(Registry& r, DialogTemplate t) {
    layoutTemplate(t);
    for (auto& existing : r.templates)
        if (qel::iequals(existing->name, t.name)) {
            *existing = std::move(t);
            return;
        }
    r.templates.push_back(std::make_unique<DialogTemplate>(std::move(t)));
}

// All or nothing: a syntax error, a name used twice within this text or a failed check returns
// false before the registry is touched. A name that already exists in the registry is no error;
// the new entry replaces it.
bool addChecked(Registry& r, const std::string& text, const std::string& source, std::string* error) {
    std::vector<DialogTemplate> parsed;
    std::vector<MenuTemplate> menus;
    if (!parseResourceText(text, source, &parsed, &menus, error)) return false;
    std::set<std::string> menuNames;
    for (const MenuTemplate& m : menus)
        if (!menuNames.insert(upperName(m.name)).second) {
            *error = source + ": menu " + m.name + " defined twice";
            return false;
        }
    std::set<std::string> names;
    for (DialogTemplate& t : parsed) {
        std::string upper = t.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!names.insert(upper).second) {
            *error = source + ": dialog " + t.name + " defined twice";
            return false;
        }
        // The check needs final rectangles, so it runs on a laid-out copy. insert() later repeats
        // the same layout on the original and arrives at the same result.
        DialogTemplate laid = t;
        layoutTemplate(laid);
        std::string e;
        if (!checkTemplate(laid, &e)) {
            *error = source + ": " + e;
            return false;
        }
    }
    // Changes to the registry start here, after every menu and dialog has passed.
    for (MenuTemplate& m : menus) insertMenu(r, std::move(m));
    for (DialogTemplate& t : parsed) insert(r, std::move(t));
    return true;
}

// Loads the embedded resources once. Unlike addChecked it tolerates errors: a text that does not
// parse is skipped as a whole, a bad or repeated dialog or menu is skipped alone, and the rest
// stays usable. The messages are collected in r.errors.
void ensureLoaded() {
    Registry& r = registry();
    if (r.loaded) return;
    // Set before the work is done, so a load with errors is not tried again on the next lookup.
    r.loaded = true;
    size_t count = 0;
    const EmbeddedResource* all = embeddedResources(&count);
    // Shared by all embedded texts, so a name repeated in another text is caught too. The first
    // one is kept, where insert() alone would let the later one win.
    std::set<std::string> seen, seenMenus;
    for (size_t i = 0; i < count; ++i) {
        std::string error;
        std::vector<DialogTemplate> parsed;
        std::vector<MenuTemplate> menus;
        if (!parseResourceText(all[i].text, all[i].path, &parsed, &menus, &error)) {
            r.errors += error + "\n";
            continue;
        }
        for (MenuTemplate& m : menus) {
            if (!seenMenus.insert(upperName(m.name)).second)
                r.errors += std::string(all[i].path) + ": menu " + m.name + " defined twice\n";
            else
                insertMenu(r, std::move(m));
        }
        for (DialogTemplate& t : parsed) {
            std::string upper = t.name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            DialogTemplate laid = t;
            layoutTemplate(laid);
            std::string e;
            // The name is claimed before the geometry is checked, so a second dialog of that name
            // counts as a duplicate even if the first one was rejected.
            if (!seen.insert(upper).second) {
                r.errors += std::string(all[i].path) + ": dialog " + t.name + " defined twice\n";
            } else if (!checkTemplate(laid, &e)) {
                r.errors += std::string(all[i].path) + ": " + e + "\n";
            } else {
                insert(r, std::move(t));
            }
        }
    }
    if (!r.errors.empty()) std::fprintf(stderr, "dialog resources: %s", r.errors.c_str());
}

}  // namespace

// Exact, case-sensitive lookup. When the name is unknown, *value is left untouched and false is
// returned.
bool resourceConstant(const std::string& name, long long* value) {
    for (const NamedValue& n : kConstants)
        if (name == n.name) {
            *value = n.value;
            return true;
        }
    return false;
}

bool parseResourceText(const std::string& text, const std::string& source, std::vector<DialogTemplate>* out,
                       std::vector<MenuTemplate>* menus, std::string* error) {
    // Parsing goes into local vectors first, so on failure the caller's vectors are unchanged. On
    // success the results are appended to whatever they already hold.
    std::vector<DialogTemplate> parsed;
    std::vector<MenuTemplate> parsedMenus;
    Parser p(text, source);
    if (!p.run(&parsed, &parsedMenus, error)) return false;
    for (DialogTemplate& t : parsed) out->push_back(std::move(t));
    // menus may be null, as in the overload below; menus in the text must still parse but are then
    // dropped. error, by contrast, must be valid, since a failure writes to it.
    if (menus)
        for (MenuTemplate& m : parsedMenus) menus->push_back(std::move(m));
    return true;
}

bool parseResourceText(const std::string& text, const std::string& source, std::vector<DialogTemplate>* out,
                       std::string* error) {
    return parseResourceText(text, source, out, nullptr, error);
}

// Expects a template that layoutTemplate has completed, because the bounds test needs every
// rectangle and the dialog size. Stops at the first problem and describes it in *error.
bool checkTemplate(const DialogTemplate& t, std::string* error) {
    std::set<int> ids;
    for (const ControlTemplate& c : t.controls) {
        std::string where = "dialog " + t.name + ", control " + std::to_string(c.id);
        if (!isKnownClass(c.className)) {
            *error = where + ": unknown control class '" + c.className + "'";
            return false;
        }
        // The id -1 (IDC_STATIC) may repeat, since it marks controls that are not addressed
        // individually; any other id must be unique within the dialog.
        if (c.id != -1 && !ids.insert(c.id).second) {
            *error = where + ": id used twice";
            return false;
        }
        // A combo box's height includes its drop-down list, which may hang out.
        int shownHeight = qel::iequals(c.className, "COMBOBOX") ? std::min(c.cy, 14) : c.cy;
        // Touching the right or bottom edge is allowed. A combo box with y 80 and cy 100 in a
        // dialog 100 high passes, since only 14 of its height counts and 80 + 14 = 94.
        if (c.cx < 0 || c.cy < 0 || c.x < 0 || c.y < 0 || c.x + c.cx > t.cx || c.y + shownHeight > t.cy) {
            *error = where + ": lies outside the dialog (" + std::to_string(t.cx) + "x" + std::to_string(t.cy) + ")";
            return false;
        }
    }
    return true;
}

// Gives each unplaced control a rectangle, stacking rows downwards and collecting push buttons in
// one row at the bottom. An unsized dialog holding LTEXT, EDITTEXT and two push buttons becomes
// 200x48: label at (7, 9), field at (71, 7) and 122 wide, buttons at x 89 and 143 with y 27.
// Afterwards everything is placed and sized, so a second call changes nothing.
void layoutTemplate(DialogTemplate& t) {
    constexpr int kMargin = 7, kGap = 4, kRow = 14, kLabelW = 60, kButtonW = 50, kButtonH = 14;
    constexpr int kFormW = 200;
    int width = t.sized ? t.cx : kFormW;
    int innerW = width - 2 * kMargin;
    int y = kMargin;
    // Rows below already placed controls.
    for (const ControlTemplate& c : t.controls)
        if (c.placed) y = std::max(y, c.y + c.cy + kGap);
    // Points into t.controls, which is safe to do because the layout never adds or removes
    // controls.
    std::vector<ControlTemplate*> buttons;
    ControlTemplate* pendingLabel = nullptr;
    for (size_t i = 0; i < t.controls.size(); ++i) {
        ControlTemplate& c = t.controls[i];
        if (c.placed) continue;
        bool isButtonClass = qel::iequals(c.className, "BUTTON");
        // Masks off flags such as BS_LEFTTEXT and leaves the button type. Check boxes, radio
        // buttons and group boxes are no push buttons and therefore get a row of their own like
        // other controls.
        DWORD type = c.style & BS_TYPEMASK;
        bool push = isButtonClass && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW);
        if (push) {
            buttons.push_back(&c);
            continue;
        }
        bool label = qel::iequals(c.className, "STATIC");
        bool big = qel::iequals(c.className, "SysListView32") || qel::iequals(c.className, "SysTreeView32") ||
                   qel::iequals(c.className, "LISTBOX") || qel::iequals(c.className, "SysTabControl32") ||
                   (qel::iequals(c.className, "EDIT") && (c.style & ES_MULTILINE)) ||
                   qel::iequals(c.className, "RichEdit20A");
        // A label directly in front of an unplaced field shares that field's row. It gets its
        // rectangle here, but y does not move on until the field is placed.
        if (label && i + 1 < t.controls.size() && !t.controls[i + 1].placed && !big) {
            const ControlTemplate& n = t.controls[i + 1];
            bool nextIsField = qel::iequals(n.className, "EDIT") || qel::iequals(n.className, "COMBOBOX") ||
                               qel::iequals(n.className, "msctls_updown32") ||
                               qel::iequals(n.className, "SCROLLBAR");
            if (nextIsField) {
                c.x = kMargin;
                // Moves the 8-high label down by 2 so that its text sits about level with the
                // 12-high field: it covers y+2 to y+10 within y to y+12.
                c.y = y + 2;
                c.cx = kLabelW;
                c.cy = 8;
                pendingLabel = &c;
                continue;
            }
        }
        int h = big ? 80 : (label ? 8 : (qel::iequals(c.className, "SCROLLBAR") ? 10 : 12));
        if (qel::iequals(c.className, "COMBOBOX")) h = 12;
        if (pendingLabel) {
            // The field takes what the label leaves: with a width of 200 it starts at 7 + 60 + 4 =
            // 71, is 186 - 64 = 122 wide and ends at 193, the right margin.
            c.x = kMargin + kLabelW + kGap;
            c.cx = innerW - kLabelW - kGap;
            pendingLabel->placed = true;
            pendingLabel = nullptr;
        } else {
            c.x = kMargin;
            c.cx = innerW;
        }
        c.y = y;
        c.cy = h;
        c.placed = true;
        // Advance per row: a label standing alone takes 10, a normal control 14 + 2 = 16 and a big
        // one 80 + 2 = 82.
        y += std::max(h, label ? 10 : kRow) + (label ? 0 : 2);
    }
    if (pendingLabel) pendingLabel->placed = true;
    int buttonRow = y + kGap;
    // In a dialog of fixed size the buttons sit at the bottom edge, unless the rows above reach
    // further down. With cy 100 that is at least 100 - 7 - 14 = 79.
    if (t.sized && !buttons.empty()) buttonRow = std::max(buttonRow, t.cy - kMargin - kButtonH);
    // Width of the button row with its margins: three buttons need 3 * 54 - 4 + 14 = 172 and fit
    // into 200, while four need 226 and widen an unsized dialog. The rows placed above keep the
    // widths worked out from 200.
    int needW = static_cast<int>(buttons.size()) * (kButtonW + kGap) - kGap + 2 * kMargin;
    if (!t.sized) width = std::max(width, needW);
    int x = width - kMargin - kButtonW;
    // Runs from the last button to the first while x moves left, so the buttons keep their
    // declared order and the last one ends at the right margin.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        ControlTemplate& b = **it;
        b.x = std::max(kMargin, x);
        b.y = buttonRow;
        b.cx = kButtonW;
        b.cy = kButtonH;
        b.placed = true;
        x -= kButtonW + kGap;
    }
    if (!t.sized) {
        t.cx = width;
        // y already lies below every explicitly placed control, so the computed height covers
        // those as well.
        t.cy = (buttons.empty() ? y : buttonRow + kButtonH) + kMargin;
        t.sized = true;
    }
}

// Returns null for an unknown name. The registry owns the result; the pointer stays valid, but
// addTemplates may change what it points to.
const DialogTemplate* findTemplate(const std::string& name) {
    ensureLoaded();
    for (auto& t : registry().templates)
        if (qel::iequals(t->name, name)) return t.get();
    return nullptr;
}

bool addTemplates(const std::string& text, const std::string& source, std::string* error) {
    // The embedded resources must be in place first, so that the added text replaces them and is
    // not itself replaced by a later load.
    ensureLoaded();
    return addChecked(registry(), text, source, error);
}

const MenuTemplate* findMenuTemplate(const std::string& name) {
    ensureLoaded();
    for (auto& m : registry().menus)
        if (qel::iequals(m->name, name)) return m.get();
    return nullptr;
}

namespace {
// Appends the items in order and stops with false at the first failure; items appended before that
// remain in the menu.
bool fillMenu(HMENU menu, const std::vector<MenuItemTemplate>& items) {
    for (const MenuItemTemplate& it : items) {
        if (it.flags & MF_POPUP) {
            HMENU popup = CreatePopupMenu();
            // The submenu is filled before it is attached. For MF_POPUP items AppendMenuA takes
            // the submenu handle in the parameter that otherwise carries the command id.
            if (!fillMenu(popup, it.items) ||
                !AppendMenuA(menu, it.flags, reinterpret_cast<UINT_PTR>(popup), it.text.c_str()))
                return false;
        } else if (!AppendMenuA(menu, it.flags, static_cast<UINT_PTR>(static_cast<UINT>(it.id)),
                                (it.flags & MF_SEPARATOR) ? nullptr : it.text.c_str())) {
            return false;
        }
    }
    return true;
}
}  // namespace

// Returns false both when no menu has this name and when an item cannot be appended.
bool loadMenuResource(const std::string& name, HMENU menu) {
    const MenuTemplate* m = findMenuTemplate(name);
    return m && fillMenu(menu, m->items);
}

// Registers just the function pointer. The resources are not parsed here but on first use, because
// loadMenuResource reaches ensureLoaded through findMenuTemplate.
void installMenuResources() { qel::window::setMenuLoader(&loadMenuResource); }

// Lists dialogs only, not menus, in registry order and with the spelling used in the resource
// text.
std::vector<std::string> templateNames() {
    ensureLoaded();
    std::vector<std::string> out;
    for (auto& t : registry().templates) out.push_back(t->name);
    return out;
}

// Returns the ids that the dialog has no control for, in the order given and with repeats kept. If
// the dialog itself is unknown, all ids come back as missing.
std::vector<int> missingIds(const std::string& templateName, const std::vector<int>& ids) {
    const DialogTemplate* t = findTemplate(templateName);
    std::vector<int> missing;
    for (int id : ids) {
        bool found = false;
        if (t)
            for (const ControlTemplate& c : t->controls) found = found || c.id == id;
        if (!found) missing.push_back(id);
    }
    return missing;
}

// Holds one line per problem found in the embedded resources and is empty when there was none.
// Errors from addTemplates are not included; they go to that call's own error string.
std::string builtinResourceErrors() {
    ensureLoaded();
    return registry().errors;
}

}  // namespace qel::ui
