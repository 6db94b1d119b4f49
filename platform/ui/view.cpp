/*
 * Shows Win32-style windows (dialogs, their controls and menus) as Dear ImGui widgets over the
 * game's OpenGL picture. drawFrame() is the centre: it keeps a copy of the game's frame, starts
 * the ImGui frame, walks the menu strip and the open dialogs, renders, and then runs the queued
 * user actions. Drawing code reads the controls and puts what the user did into that queue through
 * later(), so most changes reach the windows only after rendering. All state sits in the one
 * ViewState returned by vs(). init() or initOffscreen() has to succeed before frames are drawn,
 * and shutdown() puts the state back to its defaults. While a modal loop waits, presentIdle()
 * draws the same frame over the kept game picture.
 */
#include "platform/ui/view.h"

#include "platform/base/strings.h"
#include "platform/sdl/sdl.h"
#include "platform/time/time.h"
#include "platform/ui/internal.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace qel::ui::view {
namespace {

using namespace qel::ui::detail;

// A window's own pixels as a texture, uploaded again when they changed.
struct Texture {
    GLuint id = 0;
    // Starts at the largest value, so a buffer with any smaller version counts as changed and gets
    // its first upload.
    uint64_t version = ~uint64_t(0);
};

// The defaults describe a view that is not running; shutdown() assigns a fresh ViewState to get
// back to them.
struct ViewState {
    SDL_Window* window = nullptr;
    // Set by initOffscreen(): there is no SDL window then, and size, mouse and typed text come
    // from the fields below.
    bool offscreen = false;
    int width = 0, height = 0;
    int vertices = 0;
    // -1, -1 lies outside the display, so nothing is hovered off-screen until setOffscreenMouse()
    // is called.
    float mouseX = -1, mouseY = -1;
    bool mouseDown = false;
    bool mouseRightDown = false;
    std::string typed;  // off-screen: UTF-8 characters for the next frame
    // True from a successful init until shutdown(). ImGui calls need its context, so eventWatch(),
    // drawFrame() and the wants functions test this first.
    bool running = false;
    std::vector<std::function<void()>> actions;  // user actions, run after the frame
    std::map<HWND, int> shownTop;               // list view top rows as last drawn
    std::map<HWND, int> shownTab;               // tab selection as last drawn
    // The window whose tooltip text is held in hoverText; null makes the next hover ask for the
    // text again.
    HWND hovered = nullptr;
    std::string hoverText;
    // Cleared when drawDialogs() starts and set by tooltipFor(); if it is still false at the end,
    // no control was hovered in this frame.
    bool hoverAsked = false;
    HWND menuWindow = nullptr;    // off-screen: the window whose menu strip is drawn
    // The last game frame, kept as a texture: a modal dialog's loop shows it
    // under the dialogs while the game waits.
    GLuint frozen = 0;
    // The size the frozen texture's storage was made for; a frame of another size gets new
    // storage.
    int frozenW = 0, frozenH = 0;
    // True only while presentIdle() draws: the game has drawn nothing new then, so its kept frame
    // is shown instead of being replaced.
    bool idling = false;
    std::set<HMENU> openPopups;  // pop-ups of the strip open in the last frame
    std::map<HWND, Texture> textures;
};

ViewState& vs() {
    static ViewState s;
    return s;
}

// An event watch sees events as they are added to SDL's queue, so ImGui gets its input whoever
// polls that queue. SDL ignores a watch's return value, and the event stays available to the game.
int SDLCALL eventWatch(void*, SDL_Event* e) {
    if (vs().running) ImGui_ImplSDL2_ProcessEvent(e);
    return 0;
}

// Actions run in the order they were queued, after rendering. They capture handles and values, not
// Control references, because an earlier action may destroy the window; those that need the
// Control look it up again.
void later(std::function<void()> f) { vs().actions.push_back(std::move(f)); }

// The controls hold CP1252 texts; ImGui shows and edits UTF-8.
std::string u8(const std::string& cp1252) { return qel::cp1252ToUtf8(cp1252); }

// A label as shown: "&File" shows as "File", "&&" as "&".
std::string shownText(const std::string& text) {
    std::string out;
    // Works on CP1252, where a character is one byte, and converts only at the end. An '&' with
    // something after it is skipped and the next character is copied as it is: "A&&B&" gives
    // "A&B", the last '&' having nothing to mark.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        else if (text[i] == '&') continue;
        out += text[i];
    }
    return u8(out);
}

// ImGui hides what follows "##" but hashes the whole string into the id, so two buttons with equal
// texts stay apart through their handles. A changed text gives a new id too.
std::string label(const std::string& text, HWND h) {
    return shownText(text) + "##" + std::to_string(reinterpret_cast<uintptr_t>(h));
}

// An id with no visible part. Unlike label() it does not depend on the text, so an edit box keeps
// its ImGui state while its text changes.
std::string idOf(HWND h) { return "##" + std::to_string(reinterpret_cast<uintptr_t>(h)); }

// Asks about the ImGui item submitted last, so it has to be called before anything else is
// submitted. Disabled controls show their tooltips as well.
void tooltipFor(HWND h) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ViewState& s = vs();
    if (s.hovered != h) {
        s.hovered = h;
        s.hoverText = u8(qel::ui::tooltipTextFor(h));  // asked once per hover
    }
    s.hoverAsked = true;
    // The text goes through "%s" because SetTooltip takes a format string and a '%' in the text
    // would be read as part of it.
    if (!s.hoverText.empty()) ImGui::SetTooltip("%s", s.hoverText.c_str());
}

// The texture of a window's buffer (null when it has none).
ImTextureID textureOf(HWND h) {
    Control* c = control(h);
    if (!c || !c->buffer || c->buffer->width <= 0 || c->buffer->height <= 0) return nullptr;
    const PixelBuffer& b = *c->buffer;
    Texture& t = vs().textures[h];
    // The binding found here is put back before returning, so other code drawing in the same GL
    // context keeps its texture.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    if (!t.id) {
        glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        // Buffers are shown one texel to one pixel, so no smoothing is wanted. The minifying
        // filter has to be set in any case: GL's default expects mipmaps, and without them the
        // texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // A context still held (GetDC without ReleaseDC yet) may draw at any time.
    if (t.version != b.version || !b.dcs.empty()) {
        glBindTexture(GL_TEXTURE_2D, t.id);
        // The rows are packed RGBA, four bytes a pixel, so a row always ends on a multiple of
        // four. Row length 0 means the rows are as long as the image is wide, whatever other code
        // had set.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // Specifies the whole image again instead of updating part of it, so a buffer that changed
        // its size needs no separate case.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, b.width, b.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, b.pixels.data());
        t.version = b.version;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // The OpenGL backend takes the texture's GL name as the ImTextureID, so the number is only
    // widened to pointer size.
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id));
}

// A COLORREF carries no opacity, so the colour is made fully opaque.
ImU32 colourOf(COLORREF c) { return IM_COL32(GetRValue(c), GetGValue(c), GetBValue(c), 255); }

// Where a window's client area starts within its rectangle (a bordered
// control's frame lies outside it).
ImVec2 clientOffset(HWND h) {
    // Takes the client area's corner to the screen and subtracts the window's corner. A window at
    // 100, 50 with a frame of 2 has its client corner at 102, 52, which gives 2, 2.
    POINT p{0, 0};
    ClientToScreen(h, &p);
    RECT wr{};
    GetWindowRect(h, &wr);
    return ImVec2(static_cast<float>(p.x - wr.left), static_cast<float>(p.y - wr.top));
}

// A window's buffer over its client area; `screen` is where the window's
// rectangle starts.
void drawBuffer(HWND h, ImVec2 screen, bool dialogClient = false) {
    // A texture comes back only when the control and its buffer exist, which is why both are used
    // unchecked below. With dialogClient the caller has already passed the client area's corner,
    // so no frame offset is added.
    ImTextureID tex = textureOf(h);
    if (!tex) return;
    const PixelBuffer& b = *control(h)->buffer;
    const ImVec2 at = dialogClient ? screen : ImVec2(screen.x + clientOffset(h).x, screen.y + clientOffset(h).y);
    ImGui::GetWindowDrawList()->AddImage(tex, at, ImVec2(at.x + static_cast<float>(b.width), at.y + static_cast<float>(b.height)));
}

// Textures of windows that are gone (or lost their buffer) are let go.
void dropStaleTextures() {
    // Runs before ImGui::NewFrame(), when the last frame has been rendered and the new one refers
    // to no texture yet. erase() returns the next entry, so the iterator is advanced by hand only
    // for entries that stay.
    auto& m = vs().textures;
    for (auto it = m.begin(); it != m.end();) {
        Control* c = control(it->first);
        if (c && c->buffer) {
            ++it;
            continue;
        }
        if (it->second.id) glDeleteTextures(1, &it->second.id);
        it = m.erase(it);
    }
}

// Declared early because controls can hold other windows: drawOwnerDrawn() and drawControl() both
// come back to it.
void drawControls(HWND parent, ImVec2 origin);

// Owner-drawn buttons and list boxes show their owners' pixels; the clicks
// on them become the user's actions.
void drawOwnerDrawn(Control& c, ImVec2 pos, ImVec2 size) {
    HWND h = c.hwnd;
    const ImVec2 screen = ImGui::GetCursorScreenPos();
    // ImGui's invisible button does not accept a size of zero, so each side is at least one pixel.
    const ImVec2 area(std::max(size.x, 1.f), std::max(size.y, 1.f));
    if (!c.enabled) {
        ImGui::Dummy(area);  // takes no input, so controls over it still do
    } else {
        ImGui::InvisibleButton(idOf(h).c_str(), area);
        // The second press of a double click also counts as a click on the item, so this is tested
        // first below; one press then queues either the double click or the click, not both.
        const bool doubled = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0);
        if (c.kind == Kind::Button) {
            if (doubled)
                later([h] {
                    if (Control* cc = control(h)) notifyCommand(*cc, BN_DBLCLK);
                });
            else if (ImGui::IsItemClicked())
                later([h] { userClick(h); });
        } else {
            // Turns the mouse's screen position into a row of the client area: a mouse at 130 over
            // a list starting at 100 with a frame of 2 asks for y = 28. A negative result is
            // treated as no item.
            const int item = listItemAt(c, static_cast<int>(ImGui::GetIO().MousePos.y - screen.y - clientOffset(h).y));
            if (item >= 0 && doubled)
                later([h, item] {
                    // As in Win32, a list box reports double clicks to its parent only when it has
                    // LBS_NOTIFY.
                    if (Control* cc = control(h); cc && (cc->style & LBS_NOTIFY)) notifyCommand(*cc, LBN_DBLCLK);
                });
            else if (item >= 0 && ImGui::IsItemClicked())
                later([h, item] { userSelect(h, item); });
            // Positive means the wheel was turned away from the user, which scrolls up. A frame
            // with wheel movement queues one line, however large the movement.
            const float wheel = ImGui::GetIO().MouseWheel;
            if (ImGui::IsItemHovered() && wheel != 0.f)
                later([h, wheel] { userScroll(h, wheel > 0 ? SB_LINEUP : SB_LINEDOWN, 0); });
        }
    }
    // Drawn for enabled and disabled controls alike; the invisible button above only catches input
    // and shows nothing.
    drawBuffer(h, screen);
    if (c.kind == Kind::ListBox && !children(h).empty()) {
        // Windows made inside the list (rich edit rows) show within its client area only.
        const ImVec2 offset = clientOffset(h);
        RECT client{};
        GetClientRect(h, &client);
        // SetCursorPos() counts from the ImGui window's corner, so `pos` is used here and not the
        // absolute `screen`.
        ImGui::SetCursorPos(ImVec2(pos.x + offset.x, pos.y + offset.y));
        // The child window clips what is drawn in it. Its size is kept at 1 or more because ImGui
        // reads zero or a negative size as "the space that is left". The suffix keeps its id apart
        // from the button's.
        ImGui::BeginChild((idOf(h) + "in").c_str(),
                          ImVec2(std::max(1.f, static_cast<float>(client.right)), std::max(1.f, static_cast<float>(client.bottom))),
                          false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                              ImGuiWindowFlags_NoBackground);
        // Positions inside the child count from its own corner, which is already the list's client
        // corner, so the origin is zero.
        drawControls(h, ImVec2(0, 0));
        ImGui::EndChild();
    }
}

// Cuts the text into runs, each either a link or plain and each ending at a '\r' at the latest,
// and sets the runs of a line side by side without a gap.
void drawRichText(Control& c, ImVec2 size) {
    HWND h = c.hwnd;
    const bool backed = !c.autoBackColor;  // a background colour in the character format
    if (backed)
        ImGui::PushStyleColor(ImGuiCol_ChildBg,
                              IM_COL32(GetRValue(c.backColor), GetGValue(c.backColor), GetBValue(c.backColor), 255));
    ImGui::BeginChild(idOf(h).c_str(), size, true);
    // BeginChild() has already used the colour for the box's background, so it is taken off before
    // the content is drawn.
    if (backed) ImGui::PopStyleColor();
    const bool coloured = !c.autoColor;  // EM_SETCHARFORMAT gave the text a colour
    if (coloured)
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(GetRValue(c.textColor), GetGValue(c.textColor), GetBValue(c.textColor), 255));
    std::string text = c.text;
    std::vector<LinkRun> links = c.links;
    size_t i = 0;
    // True while the current line has no run yet; the first run then starts a new row instead of
    // being joined to the one before.
    bool lineStart = true;
    auto emit = [&](const std::string& part, bool link, LONG cp) {
        if (!lineStart) ImGui::SameLine(0, 0);
        if (link) {
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(80, 160, 255, 255));
            ImGui::TextUnformatted(u8(part).c_str());
            ImGui::PopStyleColor();
            if (ImGui::IsItemHovered()) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                // The hover is queued only in frames where the mouse moved sideways, so a resting
                // pointer does not queue it again and again.
                if (ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()) &&
                    ImGui::GetIO().MouseDelta.x != 0.f)
                    later([h, cp] { userHoverLink(h, cp); });
            }
            // `cp` is the index in the control's text where this run starts, not the character
            // under the mouse.
            if (ImGui::IsItemClicked()) later([h, cp] { userClickLink(h, cp); });
        } else {
            ImGui::TextUnformatted(u8(part).c_str());
        }
        lineStart = false;
    };
    while (i < text.size()) {
        // A '\r' ends the line. When the line was empty, an empty text is submitted so that it
        // still takes up height: "a\r\rb" gives three rows, the middle one blank.
        if (text[i] == '\r') {
            if (lineStart) ImGui::TextUnformatted("");
            lineStart = true;
            ++i;
            continue;
        }
        // The text is still CP1252 here, one byte a character, so the index can be compared with
        // the link ranges directly; emit() converts each run. cpMax is exclusive, and of
        // overlapping ranges the last one wins.
        LONG cp = static_cast<LONG>(i);
        const LinkRun* in = nullptr;
        for (const LinkRun& r : links)
            if (cp >= r.cpMin && cp < r.cpMax) in = &r;
        size_t end = i;
        if (in) {
            while (end < text.size() && static_cast<LONG>(end) < in->cpMax && text[end] != '\r') ++end;
        } else {
            // A plain run stops where a link begins. With "see here now" and a link from 4 to 8,
            // the runs are "see ", the link "here" and " now".
            while (end < text.size() && text[end] != '\r') {
                bool starts = false;
                for (const LinkRun& r : links)
                    if (static_cast<LONG>(end) == r.cpMin) starts = true;
                if (starts && end > i) break;
                ++end;
                // Reached when a link range starts at the run's first character without containing
                // it, as an empty range does. That one character becomes a run of its own.
                if (starts) break;
            }
        }
        // A run takes at least one character, so the outer loop always moves on and ends.
        if (end == i) end = i + 1;
        emit(text.substr(i, end - i), in != nullptr, cp);
        i = end;
    }
    // A press anywhere in the box reaches the window (links notify besides).
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) later([h] { userClick(h); });
    if (coloured) ImGui::PopStyleColor();
    ImGui::EndChild();
}

// Only the rows in view are asked for and drawn. The list's top row is kept in step both ways: a
// change made by the program scrolls the table, and scrolling by the user is written back to the
// control.
void drawListView(Control& c, ImVec2 size) {
    HWND h = c.hwnd;
    // An ImGui table needs at least one column, so a list without columns gets a nameless one 80
    // pixels wide.
    int cols = std::max<int>(1, static_cast<int>(c.columns.size()));
    bool checks = (c.lvExStyle & LVS_EX_CHECKBOXES) != 0;
    ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX | ImGuiTableFlags_BordersOuter |
                            ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable;
    if (c.lvExStyle & LVS_EX_GRIDLINES) flags |= ImGuiTableFlags_BordersInner;
    // EndTable() belongs only to a BeginTable() that returned true, so a table that is clipped
    // away leaves here.
    if (!ImGui::BeginTable(idOf(h).c_str(), cols, flags, size)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    for (int k = 0; k < cols; ++k) {
        std::string name = k < static_cast<int>(c.columns.size()) ? u8(c.columns[static_cast<size_t>(k)].text) : "";
        float w = k < static_cast<int>(c.columns.size()) ? static_cast<float>(c.columns[static_cast<size_t>(k)].width) : 80.f;
        ImGui::TableSetupColumn(name.c_str(), ImGuiTableColumnFlags_WidthFixed, w);
    }
    // The header cells are submitted one by one so that a click can be tied to its column's index.
    if (!(c.style & LVS_NOCOLUMNHEADER)) {
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        for (int k = 0; k < cols; ++k) {
            ImGui::TableSetColumnIndex(k);
            ImGui::TableHeader(ImGui::TableGetColumnName(k));
            if (ImGui::IsItemClicked()) later([h, k] { userClickColumn(h, k); });
        }
    }
    const float rowH = ImGui::GetTextLineHeightWithSpacing();
    auto seen = vs().shownTop.find(h);
    // A top row differing from the one recorded at the last draw means the program moved the list.
    // Row 20 with rows 17 pixels high scrolls to 340.
    if (seen != vs().shownTop.end() && seen->second != c.top) ImGui::SetScrollY(static_cast<float>(c.top) * rowH);
    int n = listViewCount(c);
    ImGuiListClipper clipper;
    clipper.Begin(n, rowH);
    while (clipper.Step()) {
        // The start of the drawn range becomes the control's top row, which is how scrolling by
        // the user reaches it.
        if (Control* cc = control(h)) cc->top = clipper.DisplayStart;
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            // Looked up again for each row: filling a row sends messages, and if the list is gone
            // afterwards the loop stops instead of using a dangling reference.
            Control* cc = control(h);
            if (!cc) break;
            ImGui::TableNextRow();
            UINT state = static_cast<UINT>(SendMessageA(h, LVM_GETITEMSTATE, static_cast<WPARAM>(r),
                                                        LVIS_SELECTED | LVIS_STATEIMAGEMASK));
            for (int k = 0; k < cols; ++k) {
                ImGui::TableSetColumnIndex(k);
                std::string t = u8(qel::ui::listViewCellText(h, r, k));
                if (k == 0) {
                    if (checks) {
                        // Bits 12 to 15 hold the state image's index, 1 for an empty box and 2 for
                        // a ticked one: 0x2000 >> 12 is 2, so the box shows ticked.
                        bool on = ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
                        // ImGui flips only the local `on`; the control's own state changes when
                        // the queued action runs.
                        if (ImGui::Checkbox((idOf(h) + "c" + std::to_string(r)).c_str(), &on))
                            later([h, r] { userToggleListCheck(h, r); });
                        ImGui::SameLine();
                    }
                    bool sel = (state & LVIS_SELECTED) != 0;
                    // The row number in the id keeps rows with equal texts apart. The item spans
                    // all columns, so a click anywhere in the row reaches it.
                    if (ImGui::Selectable((t + idOf(h) + "r" + std::to_string(r)).c_str(), sel,
                                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
                        // With AllowDoubleClick the second press reports as well; it becomes a
                        // double click in place of another selection.
                        if (ImGui::IsMouseDoubleClicked(0))
                            later([h, r] { userDoubleClick(h, r); });
                        else
                            later([h, r] { userSelect(h, r); });
                    }
                    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) later([h, r] { userRightClick(h, r, 0); });
                } else {
                    ImGui::TextUnformatted(t.c_str());
                    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) later([h, r, k] { userRightClick(h, r, k); });
                }
            }
        }
    }
    // Recorded after the rows are drawn, so the next frame compares with what was really shown and
    // does not take the user's scrolling for a change by the program.
    if (Control* cc = control(h)) vs().shownTop[h] = cc->top;
    ImGui::EndTable();
}

// Draws one node and, when it is open, its children. Whether it is open is the control's
// TVIS_EXPANDED state, not ImGui's.
void drawTreeNode(Control& c, HTREEITEM item) {
    HWND h = c.hwnd;
    TreeNode& node = c.nodes[item];
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    // A node without children pushes nothing onto ImGui's tree stack, which is why TreePop() below
    // is called only for open nodes that have children.
    if (node.children.empty()) flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    if (c.selected == item) flags |= ImGuiTreeNodeFlags_Selected;
    bool expanded = (node.state & TVIS_EXPANDED) != 0;
    // Imposed in every frame, so a click on the arrow lasts only if the queued userExpand()
    // changes the node's state.
    ImGui::SetNextItemOpen(expanded, ImGuiCond_Always);
    bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(item), flags, "%s", u8(node.text).c_str());
    // A click that opened or closed the node does not select it as well.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) later([h, item] { userSelectTreeItem(h, item); });
    if (ImGui::IsItemToggledOpen()) later([h, item] { userExpand(h, item); });
    if (open && !node.children.empty()) {
        std::vector<HTREEITEM> kids = node.children;
        for (HTREEITEM k : kids) drawTreeNode(c, k);
        ImGui::TreePop();
    }
}

// Draws one control at its rectangle, which is taken relative to `origin` in the current ImGui
// window. The cases submit the widget; the steps all kinds share, tooltip, own pixels and inner
// windows, follow the switch.
void drawControl(Control& c, ImVec2 origin) {
    HWND h = c.hwnd;
    if (!IsWindowVisible(h)) return;
    ImVec2 pos(origin.x + static_cast<float>(c.rect.left), origin.y + static_cast<float>(c.rect.top));
    ImVec2 size(static_cast<float>(c.rect.right - c.rect.left), static_cast<float>(c.rect.bottom - c.rect.top));
    ImGui::SetCursorPos(pos);
    bool disabled = !c.enabled;
    // Needs its EndDisabled() on both ways out, the early return for owner-drawn controls and the
    // end of the function.
    if (disabled) ImGui::BeginDisabled();
    // Taken before the widget is submitted, since that moves the cursor; drawBuffer() needs the
    // control's corner afterwards.
    const ImVec2 screen = ImGui::GetCursorScreenPos();
    if (isOwnerDrawn(c)) {
        drawOwnerDrawn(c, pos, size);
        tooltipFor(h);
        if (disabled) ImGui::EndDisabled();
        return;
    }
    switch (c.kind) {
        case Kind::Button: {
            DWORD type = c.style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                ImVec2 screen = ImGui::GetCursorScreenPos();
                // The top edge is lowered by 6 pixels so that the caption, drawn at the
                // rectangle's top, sits across the line.
                ImGui::GetWindowDrawList()->AddRect(ImVec2(screen.x, screen.y + 6),
                                                    ImVec2(screen.x + size.x, screen.y + size.y),
                                                    ImGui::GetColorU32(ImGuiCol_Border));
                ImGui::SetCursorPos(ImVec2(pos.x + 6, pos.y));
                // Plain text does not hide what follows "##", so the id is cut off: for "&Sound"
                // label() gives "Sound##" and a number, and "Sound" is shown.
                ImGui::TextUnformatted(label(c.text, h).substr(0, label(c.text, h).find("##")).c_str());
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
                // Any state other than 0 shows as ticked, the third state of a three-state box
                // included. ImGui flips only this copy; userClick() does the rest after the frame.
                bool on = c.check != 0;
                if (ImGui::Checkbox(label(c.text, h).c_str(), &on)) later([h] { userClick(h); });
            } else if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                if (ImGui::RadioButton(label(c.text, h).c_str(), c.check != 0)) later([h] { userClick(h); });
            } else {
                if (ImGui::Button(label(c.text, h).c_str(), size)) later([h] { userClick(h); });
            }
            break;
        }
        case Kind::Static: {
            if (c.hasBackground)  // the parent's WM_CTLCOLORSTATIC answer
                ImGui::GetWindowDrawList()->AddRectFilled(screen, ImVec2(screen.x + size.x, screen.y + size.y),
                                                          colourOf(c.background));
            if (c.hasTextColor) ImGui::PushStyleColor(ImGuiCol_Text, colourOf(c.textColorAsked));
            // The wrap position counts from the ImGui window's left edge, so it is the control's
            // right edge and not its width.
            ImGui::PushTextWrapPos(pos.x + size.x);
            ImGui::TextUnformatted(label(c.text, h).substr(0, label(c.text, h).find("##")).c_str());
            ImGui::PopTextWrapPos();
            if (c.hasTextColor) ImGui::PopStyleColor();
            // As in Win32, a static control reacts to clicks only with SS_NOTIFY.
            if ((c.style & SS_NOTIFY) && ImGui::IsItemClicked()) later([h] { userClick(h); });
            break;
        }
        case Kind::Edit: {
            char buf[4096];
            // ImGui edits this UTF-8 copy, made anew in each frame. The control keeps its own text
            // until userType() runs with the result, converted back to CP1252.
            qel::copyText(buf, sizeof buf, u8(c.text).c_str());
            ImGuiInputTextFlags f = c.readOnly ? ImGuiInputTextFlags_ReadOnly : 0;
            if (c.style & ES_PASSWORD) f |= ImGuiInputTextFlags_Password;
            if (c.style & ES_NUMBER) f |= ImGuiInputTextFlags_CharsDecimal;
            bool changed;
            if (c.style & ES_MULTILINE) {
                changed = ImGui::InputTextMultiline(idOf(h).c_str(), buf, sizeof buf, size, f);
            } else {
                // A one-line input takes only a width, through the item width, and gets its height
                // from the font; the multi-line one above takes the whole size.
                ImGui::PushItemWidth(size.x);
                changed = ImGui::InputText(idOf(h).c_str(), buf, sizeof buf, f);
                ImGui::PopItemWidth();
            }
            if (ImGui::IsItemActivated()) later([h] { SetFocus(h); });  // the game sees an Edit with focus
            if (changed) {
                // Converted into a string that the action owns, because `buf` is gone by the time
                // it runs.
                std::string t = qel::utf8ToCp1252(buf);
                later([h, t] { userType(h, t); });
            }
            break;
        }
        case Kind::RichEdit:
            drawRichText(c, size);
            break;
        case Kind::ListBox: {
            if (ImGui::BeginListBox(idOf(h).c_str(), size)) {
                std::vector<ListEntry> items = c.items;
                for (size_t i = 0; i < items.size(); ++i) {
                    int idx = static_cast<int>(i);
                    if (ImGui::Selectable((u8(items[i].text) + idOf(h) + std::to_string(i)).c_str(), items[i].selected,
                                          ImGuiSelectableFlags_AllowDoubleClick)) {
                        if (ImGui::IsMouseDoubleClicked(0))
                            later([h, idx] { userDoubleClick(h, idx); });
                        else
                            later([h, idx] { userSelect(h, idx); });
                    }
                }
                ImGui::EndListBox();
            }
            break;
        }
        case Kind::ComboBox: {
            ImGui::PushItemWidth(size.x);
            // The two lowest style bits hold the combo box's type. CBS_DROPDOWNLIST is 3, both
            // bits set, and is the one type without a text field to edit.
            bool editable = (c.style & 3) != CBS_DROPDOWNLIST;
            if (editable) {
                char buf[1024];
                qel::copyText(buf, sizeof buf, u8(c.text).c_str());
                // Leaves room for the arrow, a square as high as a frame: a box 120 wide with
                // frames 19 high gives the text field 101.
                ImGui::PushItemWidth(size.x - ImGui::GetFrameHeight());
                if (ImGui::InputText((idOf(h) + "e").c_str(), buf, sizeof buf)) {
                    std::string t = qel::utf8ToCp1252(buf);
                    later([h, t] { userType(h, t); });
                }
                ImGui::PopItemWidth();
                ImGui::SameLine(0, 0);
            }
            // An editable box has its text in the field above, so the combo itself shows only its
            // arrow.
            bool open = ImGui::BeginCombo(idOf(h).c_str(), u8(c.text).c_str(),
                                          editable ? ImGuiComboFlags_NoPreview : ImGuiComboFlags_None);
            if (open) {
                if (!c.dropped) {
                    // Changed at once and not through the queue: the flag marks the step from
                    // closed to open, so userDropDown() is queued once per opening and not in each
                    // frame the list stays open. The closing branch works the same way.
                    c.dropped = true;
                    later([h] { userDropDown(h); });
                }
                std::vector<ListEntry> items = c.items;
                for (size_t i = 0; i < items.size(); ++i) {
                    int idx = static_cast<int>(i);
                    if (ImGui::Selectable((u8(items[i].text) + idOf(h) + std::to_string(i)).c_str(), c.cur == idx))
                        later([h, idx] { userSelect(h, idx); });
                }
                ImGui::EndCombo();
            } else if (c.dropped) {
                c.dropped = false;
                later([h] {
                    if (Control* cc = control(h)) notifyCommand(*cc, CBN_CLOSEUP);
                });
            }
            ImGui::PopItemWidth();
            break;
        }
        case Kind::ScrollBar:
        case Kind::Trackbar: {
            int v = c.pos;
            bool vert = (c.style & SBS_VERT) != 0;
            // ImGui puts a vertical slider's first limit at the bottom, while a scroll bar has its
            // smallest position at the top, so the limits are passed in reverse.
            bool changed = vert ? ImGui::VSliderInt(idOf(h).c_str(), size, &v, c.maxPos, c.minPos, "")
                                : (ImGui::PushItemWidth(size.x), ImGui::SliderInt(idOf(h).c_str(), &v, c.minPos, c.maxPos, ""));
            // Matches the PushItemWidth() that only the horizontal branch makes.
            if (!vert) ImGui::PopItemWidth();
            // Dragging sends SB_THUMBTRACK for each change. Letting go sends the final position
            // and then SB_ENDSCROLL, the order in which Win32 ends a scroll.
            if (changed) later([h, v] { userScroll(h, SB_THUMBTRACK, v); });
            if (ImGui::IsItemDeactivatedAfterEdit()) {
                later([h, v] {
                    userScroll(h, SB_THUMBPOSITION, v);
                    userScroll(h, SB_ENDSCROLL, v);
                });
            }
            break;
        }
        case Kind::Progress: {
            // The share of the range that is done: 50 in a range from 0 to 200 gives 0.25. An
            // empty or reversed range shows 0 and avoids a division by zero.
            float f = c.maxPos > c.minPos ? static_cast<float>(c.pos - c.minPos) / static_cast<float>(c.maxPos - c.minPos) : 0.f;
            ImGui::ProgressBar(f, size, "");
            break;
        }
        // Holding an arrow down repeats its step. Without frame padding the signs fit into buttons
        // half the control's size.
        case Kind::UpDown: {
            // Two half-size arrow buttons filling the control's rectangle.
            ImGui::PushButtonRepeat(true);
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
            bool horz = (c.style & UDS_HORZ) != 0;
            ImVec2 half = horz ? ImVec2(size.x / 2, size.y) : ImVec2(size.x, size.y / 2);
            if (horz) {
                if (ImGui::Button((std::string("<") + idOf(h)).c_str(), half)) later([h] { userStepUpDown(h, -1); });
                ImGui::SameLine(0, 0);
                if (ImGui::Button((std::string(">") + idOf(h)).c_str(), half)) later([h] { userStepUpDown(h, +1); });
            } else {
                if (ImGui::Button((std::string("+") + idOf(h)).c_str(), half)) later([h] { userStepUpDown(h, +1); });
                // Placed by hand, because ImGui's normal layout would leave item spacing between
                // the two halves.
                ImGui::SetCursorPos(ImVec2(pos.x, pos.y + half.y));
                if (ImGui::Button((std::string("-") + idOf(h)).c_str(), half)) later([h] { userStepUpDown(h, -1); });
            }
            ImGui::PopStyleVar();
            ImGui::PopButtonRepeat();
            break;
        }
        case Kind::ListView:
            drawListView(c, size);
            break;
        case Kind::TreeView: {
            ImGui::BeginChild(idOf(h).c_str(), size, true);
            if (Control* cc = control(h)) {
                std::vector<HTREEITEM> roots = cc->roots;
                for (HTREEITEM r : roots) drawTreeNode(*cc, r);
            }
            ImGui::EndChild();
            break;
        }
        case Kind::Tab: {
            ImGui::PushItemWidth(size.x);
            if (ImGui::BeginTabBar(idOf(h).c_str())) {
                int sel = c.tabSel;
                auto seen = vs().shownTab.find(h);
                // Tells the program's changes from the user's. When tabSel is not what was drawn
                // last, or nothing was drawn yet, ImGui is made to select that tab and nothing is
                // reported. Otherwise a tab that is open in ImGui but is not tabSel was picked by
                // the user: with tab 0 drawn last, a click on tab 2 queues userSelect(2).
                bool programChanged = seen == vs().shownTab.end() || seen->second != sel;
                for (size_t i = 0; i < c.tabs.size(); ++i) {
                    int idx = static_cast<int>(i);
                    ImGuiTabItemFlags f = (programChanged && idx == sel) ? ImGuiTabItemFlags_SetSelected : 0;
                    if (ImGui::BeginTabItem((c.tabs[i].first + idOf(h) + std::to_string(i)).c_str(), nullptr, f)) {
                        if (idx != sel && !programChanged) later([h, idx] { userSelect(h, idx); });
                        ImGui::EndTabItem();
                    }
                }
                vs().shownTab[h] = sel;
                ImGui::EndTabBar();
            }
            ImGui::PopItemWidth();
            break;
        }
        case Kind::Dialog:  // a child dialog (a page inside a tab control)
            // A page gets no ImGui window of its own; its controls go into the current one,
            // shifted to the page's corner.
            drawControls(h, pos);
            break;
        default:
            break;
    }
    // A page is left out: its controls are already drawn, and the last item, which tooltipFor()
    // would ask about, could belong to one of them.
    if (c.kind != Kind::Dialog) {
        tooltipFor(h);
        drawBuffer(h, screen);  // what was drawn on it through GetDC
        // Windows made inside a control at run time (rich edit rows in a
        // list box) draw over it.
        if (Control* cc = control(h); cc && !children(h).empty()) drawControls(h, pos);
    }
    if (disabled) ImGui::EndDisabled();
}

void drawControls(HWND parent, ImVec2 origin) {
    for (HWND ch : children(parent)) {
        // A handle whose control no longer exists is skipped.
        Control* c = control(ch);
        if (c) drawControl(*c, origin);
    }
}

HWND topLevelOf(HWND h) {
    HWND p = h;
    // Bounded, so a chain of parents that leads back to itself still ends. A window without a
    // parent is its own top level.
    for (int guard = 0; guard < 64; ++guard) {
        HWND up = GetParent(p);
        if (!up) return p;
        p = up;
    }
    return p;
}

// ---- The menu strip of the game window ----------------------------------------------------

HWND menuWindow() {
    ViewState& s = vs();
    // Off-screen there is no SDL window to look the handle up from, so it is the one given to
    // setMenuWindow().
    if (s.offscreen) return s.menuWindow;
    return s.window ? qel::window::windowFromSdl(s.window) : nullptr;
}

// The id keeps equal texts apart.
std::string menuLabel(const std::string& text, uintptr_t key) { return shownText(text) + "##m" + std::to_string(key); }

// What stays the same for one walk through a menu; the nested calls of drawMenuItems() all get it
// unchanged.
struct MenuDraw {
    HWND hwnd;
    HMENU root;             // the menu bar or the system menu
    bool system;            // choices arrive as WM_SYSCOMMAND
    std::set<HMENU>* open;  // the menu bar's pop-ups open this frame (null: not tracked)
};

// The items of a menu (depth 0: the bar itself); nested pop-ups open as
// sub-menus. Opening a pop-up of the bar sends WM_INITMENU and
// WM_INITMENUPOPUP after the frame, so the window may change the items
// before the next one; a choice is committed as the window module does.
void drawMenuItems(const MenuDraw& m, HMENU menu, int depth) {
    // Limits the nesting, so a menu that contains itself cannot recurse without end.
    if (depth > 8) return;
    int pos = -1;
    for (const auto& it : qel::window::menuItems(menu)) {
        // Counted before any `continue`, so separators and closed pop-ups count too: this is the
        // item's position in its menu, which WM_INITMENUPOPUP carries.
        ++pos;
        const bool enabled = !(it.flags & (MF_GRAYED | MF_DISABLED));
        if (it.flags & MF_SEPARATOR) {
            if (depth > 0) ImGui::Separator();
        } else if (it.flags & MF_POPUP) {
            if (!ImGui::BeginMenu(menuLabel(it.text, reinterpret_cast<uintptr_t>(it.popup)).c_str(), enabled)) continue;
            if (m.open) {
                m.open->insert(it.popup);
                ViewState& s = vs();
                // Compared with the pop-ups of the last frame, so the messages go out once per
                // opening. Opening File with nothing open sends WM_INITMENU and WM_INITMENUPOPUP;
                // sliding on to Edit finds File in the set and sends only WM_INITMENUPOPUP.
                if (depth == 0 && !s.openPopups.count(it.popup)) {
                    HWND hwnd = m.hwnd;
                    HMENU bar = m.root, popup = it.popup;
                    bool first = s.openPopups.empty();
                    later([hwnd, bar, popup, pos, first] {
                        // An action queued earlier may have destroyed the window by now.
                        if (!IsWindow(hwnd)) return;
                        if (first) SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
                        SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                                     MAKELPARAM(static_cast<WORD>(pos), 0));
                    });
                }
            }
            drawMenuItems(m, it.popup, depth + 1);
            ImGui::EndMenu();
        } else if (ImGui::MenuItem(menuLabel(it.text, it.id).c_str(), nullptr, (it.flags & MF_CHECKED) != 0,
                                   enabled)) {
            // Copied one by one because `m` and `it` are references that do not live until the
            // action runs.
            HWND hwnd = m.hwnd;
            HMENU root = m.root;
            UINT id = it.id, flags = it.flags;
            bool system = m.system;
            later([hwnd, root, id, flags, system] {
                if (IsWindow(hwnd)) qel::window::commitMenuChoice(hwnd, root, id, flags, system);
            });
        }
    }
}

// The window's menu as a strip above its client area. Opening a pop-up
// sends WM_INITMENU and WM_INITMENUPOPUP (after the frame, so the window
// may change the items before the next one); choosing an item sends
// WM_MENUSELECT and posts WM_COMMAND.
void drawMenuStrip() {
    ViewState& s = vs();
    HWND hwnd = menuWindow();
    int strip = hwnd ? qel::window::menuStripHeight(hwnd) : 0;
    HMENU bar = hwnd ? GetMenu(hwnd) : nullptr;
    // Stays empty when no strip is drawn, so the next opening counts as the first again.
    std::set<HMENU> open;
    if (strip > 0 && bar) {
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(ImGui::GetIO().DisplaySize.x, static_cast<float>(strip)), ImGuiCond_Always);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        // ImGui's usual minimum window size could make the window higher than the strip.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        // Centres the text: a strip of 20 with a font of 13 gets 3.5 above and below, which also
        // makes the menu bar exactly 20 high.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(6.0f, std::max(0.0f, (static_cast<float>(strip) - ImGui::GetFontSize()) / 2)));
        ImGuiWindowFlags f = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoBringToFrontOnFocus;
        bool shown = ImGui::Begin("##menustrip", nullptr, f);
        ImGui::PopStyleVar(5);  // the pop-ups keep the usual look
        if (shown && ImGui::BeginMenuBar()) {
            drawMenuItems(MenuDraw{hwnd, bar, false, &open}, bar, 0);
            ImGui::EndMenuBar();
        }
        // End() is needed whatever Begin() returned; EndMenuBar() only after a BeginMenuBar() that
        // returned true.
        ImGui::End();
    }
    s.openPopups = std::move(open);
}

// A right click on the title bar of a dialog with a system menu opens it;
// a choice arrives as WM_SYSCOMMAND.
void drawSystemMenu(HWND d, float title) {
    HMENU sys = qel::window::systemMenuOf(d);
    if (!sys) return;
    ImVec2 mouse = ImGui::GetIO().MousePos, pos = ImGui::GetWindowPos();
    // A press on the window can make it ImGui's active item, which would otherwise stop it from
    // counting as hovered.
    bool onTitle = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && mouse.y >= pos.y &&
                   mouse.y < pos.y + title;
    // Called inside the dialog's ImGui window, whose id is part of the pop-up's id, so dialogs
    // sharing this name keep separate menus.
    if (onTitle && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##sysmenu");
    if (!ImGui::BeginPopup("##sysmenu")) return;
    drawMenuItems(MenuDraw{d, sys, true, nullptr}, sys, 1);  // a pop-up already: its separators show
    ImGui::EndPopup();
}

void drawDialogs() {
    ViewState& s = vs();
    s.hoverAsked = false;
    for (HWND d : qel::ui::openDialogs()) {
        Control* c = control(d);
        // Child dialogs are left out here; drawControl() draws them as pages of their parents.
        if (!c || !IsWindowVisible(d) || (c->style & WS_CHILD)) continue;
        POINT p{0, 0}, o{0, 0};
        ClientToScreen(d, &p);
        ClientToScreen(topLevelOf(d), &o);
        // With the top level's client area at y = 120, a strip of 20 and a dialog's client area at
        // y = 220, the dialog's content starts at 220 - 100 = 120, and its title bar is placed
        // above that.
        o.y -= qel::window::menuStripHeight(topLevelOf(d));  // the drawing starts at the strip
        float w = static_cast<float>(c->rect.right - c->rect.left), h = static_cast<float>(c->rect.bottom - c->rect.top);
        float title = ImGui::GetFrameHeight();
        // Only when the window appears, so a dialog the user has dragged stays where it was put.
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(p.x - o.x), static_cast<float>(p.y - o.y) - title), ImGuiCond_Appearing);
        // Room for the title and a one-pixel border on each side: 200 by 100 with a title of 19
        // becomes 202 by 121. The controls' origin of 1, title + 1 below matches this.
        ImGui::SetNextWindowSize(ImVec2(w + 2, h + title + 2), ImGuiCond_Always);
        bool open = true;
        ImGuiWindowFlags f = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoScrollbar;
        // A disabled dialog, such as the owner of a modal one, lets the mouse through and takes no
        // input.
        if (!c->enabled) f |= ImGuiWindowFlags_NoInputs;
        std::string caption = u8(c->text) + "##dlg" + std::to_string(reinterpret_cast<uintptr_t>(d));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        if (ImGui::Begin(caption.c_str(), (c->style & WS_SYSMENU) ? &open : nullptr, f)) {
            drawSystemMenu(d, title);
            ImVec2 origin(1, title + 1);
            ImGui::SetCursorPos(origin);
            const ImVec2 client = ImGui::GetCursorScreenPos();
            if (c->hasBackground)  // the procedure's WM_CTLCOLORDLG answer
                ImGui::GetWindowDrawList()->AddRectFilled(client, ImVec2(client.x + w, client.y + h),
                                                          colourOf(c->background));
            drawBuffer(d, client, true);  // GetDC drawing, under the controls
            if (!c->enabled) ImGui::BeginDisabled();
            drawControls(d, origin);
            if (!c->enabled) ImGui::EndDisabled();
        }
        ImGui::End();
        ImGui::PopStyleVar();
        // The close button only asks: the dialog stays until its procedure acts on WM_CLOSE, and
        // is drawn again until then.
        if (!open) later([d] { SendMessageA(d, WM_CLOSE, 0, 0); });
    }
    // Nothing was hovered, so coming back to the same control asks for its tooltip text again.
    if (!s.hoverAsked) s.hovered = nullptr;
}

}  // namespace

namespace {
// The dialogs' font: DejaVu Sans with every character of CP1252 (the game's
// texts), where the system has it; ImGui's own font (ASCII only) otherwise.
void loadFonts() {
    // Pairs of first and last character, both included, ending with 0; a single character is a
    // pair of equal values, like 0x20AC. It is static because ImGui keeps the pointer and reads
    // the ranges when it builds the font atlas.
    static const ImWchar kCp1252[] = {
        0x0020, 0x00FF, 0x0152, 0x0153, 0x0160, 0x0161, 0x0178, 0x0178, 0x017D, 0x017E, 0x0192, 0x0192,
        0x02C6, 0x02C6, 0x02DC, 0x02DC, 0x2013, 0x2014, 0x2018, 0x201A, 0x201C, 0x201E, 0x2020, 0x2022,
        0x2026, 0x2026, 0x2030, 0x2030, 0x2039, 0x203A, 0x20AC, 0x20AC, 0x2122, 0x2122, 0,
    };
    ImGuiIO& io = ImGui::GetIO();
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/TTF/DejaVuSans.ttf"}) {
        // Tried with fopen first because ImGui may assert when a font file is missing; a path that
        // does not open is passed over.
        if (FILE* f = std::fopen(path, "rb")) {
            std::fclose(f);
            if (io.Fonts->AddFontFromFileTTF(path, 13.0f, nullptr, kCp1252)) return;
        }
    }
    io.Fonts->AddFontDefault();
}
}  // namespace

// Calling it again while running changes nothing and returns true, whatever the arguments. The
// window and its GL context have to exist already.
bool init(SDL_Window* window, void* glContext) {
    ViewState& s = vs();
    if (s.running) return true;
    if (!window || !glContext) return false;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Without a file name ImGui neither reads nor writes its settings file.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
    loadFonts();
    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) || !ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui::DestroyContext();
        return false;
    }
    s.window = window;
    // Set before the watch is added, since eventWatch() drops events while the view is not
    // running.
    s.running = true;
    SDL_AddEventWatch(eventWatch, nullptr);
    qel::ui::init();
    return true;
}

// Starts the view without SDL's ImGui backend; drawFrame() then supplies size, time and mouse
// itself. A GL context has to be current, as none is made here.
bool initOffscreen(int width, int height) {
    ViewState& s = vs();
    if (s.running) return true;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
    loadFonts();
    if (!ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui::DestroyContext();
        return false;
    }
    s.offscreen = true;
    s.width = width;
    s.height = height;
    s.running = true;
    qel::ui::init();
    return true;
}

// The GL context must still be current, for the textures and the backend are released through it.
// The event watch goes before the SDL backend it feeds, and both backends go before the ImGui
// context they use.
void shutdown() {
    ViewState& s = vs();
    if (!s.running) return;
    if (s.frozen) glDeleteTextures(1, &s.frozen);
    for (auto& [hwnd, t] : s.textures)
        if (t.id) glDeleteTextures(1, &t.id);
    s.textures.clear();
    ImGui_ImplOpenGL3_Shutdown();
    if (!s.offscreen) {
        SDL_DelEventWatch(eventWatch, nullptr);
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext();
    // Also drops actions that have not run yet, and clears `running`, so a new init can follow.
    s = ViewState{};
}

bool running() { return vs().running; }

namespace {
// Copies what the game drew this frame (the bound framebuffer) into the
// frozen-frame texture.
void keepGameFrame(int w, int h) {
    ViewState& s = vs();
    if (w <= 0 || h <= 0) return;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    if (!s.frozen) glGenTextures(1, &s.frozen);
    glBindTexture(GL_TEXTURE_2D, s.frozen);
    // The sizes start at 0 and w and h are positive here, so the first call always makes the
    // storage and sets the filters.
    if (w != s.frozenW || h != s.frozenH) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        s.frozenW = w;
        s.frozenH = h;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

void drawSize(int* w, int* h) {
    ViewState& s = vs();
    if (s.offscreen) {
        *w = s.width;
        *h = s.height;
    } else {
        // The drawable's size in pixels, which on high-density displays can be larger than the
        // window's size.
        SDL_GL_GetDrawableSize(s.window, w, h);
    }
}
}  // namespace

void drawFrame() {
    ViewState& s = vs();
    if (!s.running) return;
    // Copied before ImGui draws anything, so the kept picture holds the game without dialogs on
    // top.
    if (!s.idling) {
        int w = 0, h = 0;
        drawSize(&w, &h);
        keepGameFrame(w, h);
    }
    ImGui_ImplOpenGL3_NewFrame();
    if (s.offscreen) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(s.width), static_cast<float>(s.height));
        // A fixed step, so off-screen frames advance ImGui's timing equally however fast they are
        // drawn.
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(s.mouseX, s.mouseY);
        io.MouseDown[0] = s.mouseDown;
        io.MouseDown[1] = s.mouseRightDown;
        if (!s.typed.empty()) {
            io.AddInputCharactersUTF8(s.typed.c_str());
            s.typed.clear();
        }
    } else {
        ImGui_ImplSDL2_NewFrame();
    }
    // Owner-drawn windows waiting to be drawn are drawn first.
    qel::ui::detail::paintPending();
    dropStaleTextures();
    ImGui::NewFrame();
    if (s.idling && s.frozen) {
        // GL rows run bottom-up: the texture is shown flipped.
        ImGui::GetBackgroundDrawList()->AddImage(
            reinterpret_cast<ImTextureID>(static_cast<intptr_t>(s.frozen)), ImVec2(0, 0),
            ImVec2(static_cast<float>(s.frozenW), static_cast<float>(s.frozenH)), ImVec2(0, 1), ImVec2(1, 0));
    }
    drawMenuStrip();
    drawDialogs();
    ImGui::Render();
    s.vertices = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The user's actions run now, outside the frame, as messages would.
    std::vector<std::function<void()>> actions;
    // Swapped out first because an action may queue others or run a modal loop that calls
    // drawFrame() again. The vector being walked stays untouched, and new actions wait for the
    // next frame drawn.
    actions.swap(s.actions);
    for (auto& a : actions) a();
}

void presentIdle() {
    ViewState& s = vs();
    if (!s.running) {
        Sleep(10);
        return;
    }
    int w = 0, h = 0;
    drawSize(&w, &h);
    // The game draws nothing while it waits, so the viewport and a cleared background are set up
    // here.
    glViewport(0, 0, w, h);
    glClearColor(0.05f, 0.05f, 0.08f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    s.idling = true;  // the game's last frame stays under the dialogs
    drawFrame();
    s.idling = false;
    if (!s.offscreen) SDL_GL_SwapWindow(s.window);
    // Keeps a waiting loop from using a whole processor; it also limits it to about 100 frames a
    // second.
    Sleep(10);
}

void modalIdle() {
    const ViewState& s = vs();
    // Off-screen nothing is drawn while waiting; the loop only pauses.
    if (s.running && !s.offscreen)
        presentIdle();
    else
        Sleep(10);
}

int lastFrameVertices() { return vs().vertices; }

// Has an effect only off-screen; with an SDL window the handle is looked up from that window.
void setMenuWindow(HWND hwnd) { vs().menuWindow = hwnd; }

// Appended, so several calls before a frame add up; the next off-screen frame takes the whole text
// once.
void typeOffscreen(const std::string& utf8) { vs().typed += utf8; }

// The values hold until the next call, and each off-screen frame copies them. For a full click, a
// frame has to be drawn with the button down and another with it up.
void setOffscreenMouse(float x, float y, bool leftDown, bool rightDown) {
    ViewState& s = vs();
    s.mouseX = x;
    s.mouseY = y;
    s.mouseDown = leftDown;
    s.mouseRightDown = rightDown;
}

// `running` is tested first because ImGui::GetIO() may not be called without a context.
bool wantsMouse() { return vs().running && ImGui::GetIO().WantCaptureMouse; }
bool wantsKeyboard() { return vs().running && ImGui::GetIO().WantCaptureKeyboard; }

}  // namespace qel::ui::view
