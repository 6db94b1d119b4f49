#include "platform/ui/view.h"

#include "platform/base/strings.h"
#include "platform/time/time.h"
#include "platform/ui/internal.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace qel::ui::view {
namespace {

using namespace qel::ui::detail;

// A window's own pixels as a texture, uploaded again when they changed.
struct Texture {
    GLuint id = 0;
    uint64_t version = ~uint64_t(0);
};

struct ViewState {
    SDL_Window* window = nullptr;
    bool offscreen = false;
    int width = 0, height = 0;
    int vertices = 0;
    float mouseX = -1, mouseY = -1;
    bool mouseDown = false;
    bool running = false;
    std::vector<std::function<void()>> actions;  // user actions, run after the frame
    std::map<HWND, int> shownTop;               // list view top rows as last drawn
    std::map<HWND, int> shownTab;               // tab selection as last drawn
    HWND hovered = nullptr;
    std::string hoverText;
    bool hoverAsked = false;
    std::map<HWND, Texture> textures;
};

ViewState& vs() {
    static ViewState s;
    return s;
}

int SDLCALL eventWatch(void*, SDL_Event* e) {
    if (vs().running) ImGui_ImplSDL2_ProcessEvent(e);
    return 0;
}

void later(std::function<void()> f) { vs().actions.push_back(std::move(f)); }

std::string label(const std::string& text, HWND h) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {  // "&File" shows as "File"
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
        out += text[i];
    }
    return out + "##" + std::to_string(reinterpret_cast<uintptr_t>(h));
}

std::string idOf(HWND h) { return "##" + std::to_string(reinterpret_cast<uintptr_t>(h)); }

void tooltipFor(HWND h) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ViewState& s = vs();
    if (s.hovered != h) {
        s.hovered = h;
        s.hoverText = qel::ui::tooltipTextFor(h);  // asked once per hover
    }
    s.hoverAsked = true;
    if (!s.hoverText.empty()) ImGui::SetTooltip("%s", s.hoverText.c_str());
}

// The texture of a window's buffer (null when it has none).
ImTextureID textureOf(HWND h) {
    Control* c = control(h);
    if (!c || !c->buffer || c->buffer->width <= 0 || c->buffer->height <= 0) return nullptr;
    const PixelBuffer& b = *c->buffer;
    Texture& t = vs().textures[h];
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    if (!t.id) {
        glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // A context still held (GetDC without ReleaseDC yet) may draw at any time.
    if (t.version != b.version || !b.dcs.empty()) {
        glBindTexture(GL_TEXTURE_2D, t.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, b.width, b.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, b.pixels.data());
        t.version = b.version;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t.id));
}

ImU32 colourOf(COLORREF c) { return IM_COL32(GetRValue(c), GetGValue(c), GetBValue(c), 255); }

// Where a window's client area starts within its rectangle (a bordered
// control's frame lies outside it).
ImVec2 clientOffset(HWND h) {
    POINT p{0, 0};
    ClientToScreen(h, &p);
    RECT wr{};
    GetWindowRect(h, &wr);
    return ImVec2(static_cast<float>(p.x - wr.left), static_cast<float>(p.y - wr.top));
}

// A window's buffer over its client area; `screen` is where the window's
// rectangle starts.
void drawBuffer(HWND h, ImVec2 screen, bool dialogClient = false) {
    ImTextureID tex = textureOf(h);
    if (!tex) return;
    const PixelBuffer& b = *control(h)->buffer;
    const ImVec2 at = dialogClient ? screen : ImVec2(screen.x + clientOffset(h).x, screen.y + clientOffset(h).y);
    ImGui::GetWindowDrawList()->AddImage(tex, at, ImVec2(at.x + static_cast<float>(b.width), at.y + static_cast<float>(b.height)));
}

// Textures of windows that are gone (or lost their buffer) are let go.
void dropStaleTextures() {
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

void drawControls(HWND parent, ImVec2 origin);

// Owner-drawn buttons and list boxes show their owners' pixels; the clicks
// on them become the user's actions.
void drawOwnerDrawn(Control& c, ImVec2 pos, ImVec2 size) {
    HWND h = c.hwnd;
    const ImVec2 screen = ImGui::GetCursorScreenPos();
    const ImVec2 area(std::max(size.x, 1.f), std::max(size.y, 1.f));
    if (!c.enabled) {
        ImGui::Dummy(area);  // takes no input, so controls over it still do
    } else {
        ImGui::InvisibleButton(idOf(h).c_str(), area);
        const bool doubled = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0);
        if (c.kind == Kind::Button) {
            if (doubled)
                later([h] {
                    if (Control* cc = control(h)) notifyCommand(*cc, BN_DBLCLK);
                });
            else if (ImGui::IsItemClicked())
                later([h] { userClick(h); });
        } else {
            const int item = listItemAt(c, static_cast<int>(ImGui::GetIO().MousePos.y - screen.y - clientOffset(h).y));
            if (item >= 0 && doubled)
                later([h, item] {
                    if (Control* cc = control(h); cc && (cc->style & LBS_NOTIFY)) notifyCommand(*cc, LBN_DBLCLK);
                });
            else if (item >= 0 && ImGui::IsItemClicked())
                later([h, item] { userSelect(h, item); });
            const float wheel = ImGui::GetIO().MouseWheel;
            if (ImGui::IsItemHovered() && wheel != 0.f)
                later([h, wheel] { userScroll(h, wheel > 0 ? SB_LINEUP : SB_LINEDOWN, 0); });
        }
    }
    drawBuffer(h, screen);
    if (c.kind == Kind::ListBox && !children(h).empty()) {
        // Windows made inside the list (rich edit rows) show within its client area only.
        const ImVec2 offset = clientOffset(h);
        RECT client{};
        GetClientRect(h, &client);
        ImGui::SetCursorPos(ImVec2(pos.x + offset.x, pos.y + offset.y));
        ImGui::BeginChild((idOf(h) + "in").c_str(),
                          ImVec2(std::max(1.f, static_cast<float>(client.right)), std::max(1.f, static_cast<float>(client.bottom))),
                          false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                              ImGuiWindowFlags_NoBackground);
        drawControls(h, ImVec2(0, 0));
        ImGui::EndChild();
    }
}

void drawRichText(Control& c, ImVec2 size) {
    HWND h = c.hwnd;
    ImGui::BeginChild(idOf(h).c_str(), size, true);
    const bool coloured = !c.autoColor;  // EM_SETCHARFORMAT gave the text a colour
    if (coloured)
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(GetRValue(c.textColor), GetGValue(c.textColor), GetBValue(c.textColor), 255));
    std::string text = c.text;
    std::vector<LinkRun> links = c.links;
    size_t i = 0;
    bool lineStart = true;
    auto emit = [&](const std::string& part, bool link, LONG cp) {
        if (!lineStart) ImGui::SameLine(0, 0);
        if (link) {
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(80, 160, 255, 255));
            ImGui::TextUnformatted(part.c_str());
            ImGui::PopStyleColor();
            if (ImGui::IsItemHovered()) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                if (ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()) &&
                    ImGui::GetIO().MouseDelta.x != 0.f)
                    later([h, cp] { userHoverLink(h, cp); });
            }
            if (ImGui::IsItemClicked()) later([h, cp] { userClickLink(h, cp); });
        } else {
            ImGui::TextUnformatted(part.c_str());
        }
        lineStart = false;
    };
    while (i < text.size()) {
        if (text[i] == '\r') {
            if (lineStart) ImGui::TextUnformatted("");
            lineStart = true;
            ++i;
            continue;
        }
        LONG cp = static_cast<LONG>(i);
        const LinkRun* in = nullptr;
        for (const LinkRun& r : links)
            if (cp >= r.cpMin && cp < r.cpMax) in = &r;
        size_t end = i;
        if (in) {
            while (end < text.size() && static_cast<LONG>(end) < in->cpMax && text[end] != '\r') ++end;
        } else {
            while (end < text.size() && text[end] != '\r') {
                bool starts = false;
                for (const LinkRun& r : links)
                    if (static_cast<LONG>(end) == r.cpMin) starts = true;
                if (starts && end > i) break;
                ++end;
                if (starts) break;
            }
        }
        if (end == i) end = i + 1;
        emit(text.substr(i, end - i), in != nullptr, cp);
        i = end;
    }
    // A press anywhere in the box reaches the window (links notify besides).
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0)) later([h] { userClick(h); });
    if (coloured) ImGui::PopStyleColor();
    ImGui::EndChild();
}

void drawListView(Control& c, ImVec2 size) {
    HWND h = c.hwnd;
    int cols = std::max<int>(1, static_cast<int>(c.columns.size()));
    bool checks = (c.lvExStyle & LVS_EX_CHECKBOXES) != 0;
    ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX | ImGuiTableFlags_BordersOuter |
                            ImGuiTableFlags_RowBg | ImGuiTableFlags_Resizable;
    if (c.lvExStyle & LVS_EX_GRIDLINES) flags |= ImGuiTableFlags_BordersInner;
    if (!ImGui::BeginTable(idOf(h).c_str(), cols, flags, size)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    for (int k = 0; k < cols; ++k) {
        const char* name = k < static_cast<int>(c.columns.size()) ? c.columns[static_cast<size_t>(k)].text.c_str() : "";
        float w = k < static_cast<int>(c.columns.size()) ? static_cast<float>(c.columns[static_cast<size_t>(k)].width) : 80.f;
        ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, w);
    }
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
    if (seen != vs().shownTop.end() && seen->second != c.top) ImGui::SetScrollY(static_cast<float>(c.top) * rowH);
    int n = listViewCount(c);
    ImGuiListClipper clipper;
    clipper.Begin(n, rowH);
    while (clipper.Step()) {
        if (Control* cc = control(h)) cc->top = clipper.DisplayStart;
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
            Control* cc = control(h);
            if (!cc) break;
            ImGui::TableNextRow();
            UINT state = static_cast<UINT>(SendMessageA(h, LVM_GETITEMSTATE, static_cast<WPARAM>(r),
                                                        LVIS_SELECTED | LVIS_STATEIMAGEMASK));
            for (int k = 0; k < cols; ++k) {
                ImGui::TableSetColumnIndex(k);
                std::string t = qel::ui::listViewCellText(h, r, k);
                if (k == 0) {
                    if (checks) {
                        bool on = ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
                        if (ImGui::Checkbox((idOf(h) + "c" + std::to_string(r)).c_str(), &on))
                            later([h, r] { userToggleListCheck(h, r); });
                        ImGui::SameLine();
                    }
                    bool sel = (state & LVIS_SELECTED) != 0;
                    if (ImGui::Selectable((t + idOf(h) + "r" + std::to_string(r)).c_str(), sel,
                                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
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
    if (Control* cc = control(h)) vs().shownTop[h] = cc->top;
    ImGui::EndTable();
}

void drawTreeNode(Control& c, HTREEITEM item) {
    HWND h = c.hwnd;
    TreeNode& node = c.nodes[item];
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (node.children.empty()) flags |= ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    if (c.selected == item) flags |= ImGuiTreeNodeFlags_Selected;
    bool expanded = (node.state & TVIS_EXPANDED) != 0;
    ImGui::SetNextItemOpen(expanded, ImGuiCond_Always);
    bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(item), flags, "%s", node.text.c_str());
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) later([h, item] { userSelectTreeItem(h, item); });
    if (ImGui::IsItemToggledOpen()) later([h, item] { userExpand(h, item); });
    if (open && !node.children.empty()) {
        std::vector<HTREEITEM> kids = node.children;
        for (HTREEITEM k : kids) drawTreeNode(c, k);
        ImGui::TreePop();
    }
}

void drawControl(Control& c, ImVec2 origin) {
    HWND h = c.hwnd;
    if (!IsWindowVisible(h)) return;
    ImVec2 pos(origin.x + static_cast<float>(c.rect.left), origin.y + static_cast<float>(c.rect.top));
    ImVec2 size(static_cast<float>(c.rect.right - c.rect.left), static_cast<float>(c.rect.bottom - c.rect.top));
    ImGui::SetCursorPos(pos);
    bool disabled = !c.enabled;
    if (disabled) ImGui::BeginDisabled();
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
                ImGui::GetWindowDrawList()->AddRect(ImVec2(screen.x, screen.y + 6),
                                                    ImVec2(screen.x + size.x, screen.y + size.y),
                                                    ImGui::GetColorU32(ImGuiCol_Border));
                ImGui::SetCursorPos(ImVec2(pos.x + 6, pos.y));
                ImGui::TextUnformatted(label(c.text, h).substr(0, label(c.text, h).find("##")).c_str());
            } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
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
            ImGui::PushTextWrapPos(pos.x + size.x);
            ImGui::TextUnformatted(label(c.text, h).substr(0, label(c.text, h).find("##")).c_str());
            ImGui::PopTextWrapPos();
            if (c.hasTextColor) ImGui::PopStyleColor();
            if ((c.style & SS_NOTIFY) && ImGui::IsItemClicked()) later([h] { userClick(h); });
            break;
        }
        case Kind::Edit: {
            char buf[4096];
            qel::copyText(buf, sizeof buf, c.text.c_str());
            ImGuiInputTextFlags f = c.readOnly ? ImGuiInputTextFlags_ReadOnly : 0;
            if (c.style & ES_PASSWORD) f |= ImGuiInputTextFlags_Password;
            if (c.style & ES_NUMBER) f |= ImGuiInputTextFlags_CharsDecimal;
            bool changed;
            if (c.style & ES_MULTILINE) {
                changed = ImGui::InputTextMultiline(idOf(h).c_str(), buf, sizeof buf, size, f);
            } else {
                ImGui::PushItemWidth(size.x);
                changed = ImGui::InputText(idOf(h).c_str(), buf, sizeof buf, f);
                ImGui::PopItemWidth();
            }
            if (ImGui::IsItemActivated()) later([h] { SetFocus(h); });  // the game sees an Edit with focus
            if (changed) {
                std::string t = buf;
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
                    if (ImGui::Selectable((items[i].text + idOf(h) + std::to_string(i)).c_str(), items[i].selected,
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
            bool editable = (c.style & 3) != CBS_DROPDOWNLIST;
            if (editable) {
                char buf[1024];
                qel::copyText(buf, sizeof buf, c.text.c_str());
                ImGui::PushItemWidth(size.x - ImGui::GetFrameHeight());
                if (ImGui::InputText((idOf(h) + "e").c_str(), buf, sizeof buf)) {
                    std::string t = buf;
                    later([h, t] { userType(h, t); });
                }
                ImGui::PopItemWidth();
                ImGui::SameLine(0, 0);
            }
            bool open = ImGui::BeginCombo(idOf(h).c_str(), c.text.c_str(),
                                          editable ? ImGuiComboFlags_NoPreview : ImGuiComboFlags_None);
            if (open) {
                if (!c.dropped) {
                    c.dropped = true;
                    later([h] { userDropDown(h); });
                }
                std::vector<ListEntry> items = c.items;
                for (size_t i = 0; i < items.size(); ++i) {
                    int idx = static_cast<int>(i);
                    if (ImGui::Selectable((items[i].text + idOf(h) + std::to_string(i)).c_str(), c.cur == idx))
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
            bool changed = vert ? ImGui::VSliderInt(idOf(h).c_str(), size, &v, c.maxPos, c.minPos, "")
                                : (ImGui::PushItemWidth(size.x), ImGui::SliderInt(idOf(h).c_str(), &v, c.minPos, c.maxPos, ""));
            if (!vert) ImGui::PopItemWidth();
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
            float f = c.maxPos > c.minPos ? static_cast<float>(c.pos - c.minPos) / static_cast<float>(c.maxPos - c.minPos) : 0.f;
            ImGui::ProgressBar(f, size, "");
            break;
        }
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
            drawControls(h, pos);
            break;
        default:
            break;
    }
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
        Control* c = control(ch);
        if (c) drawControl(*c, origin);
    }
}

HWND topLevelOf(HWND h) {
    HWND p = h;
    for (int guard = 0; guard < 64; ++guard) {
        HWND up = GetParent(p);
        if (!up) return p;
        p = up;
    }
    return p;
}

void drawDialogs() {
    ViewState& s = vs();
    s.hoverAsked = false;
    for (HWND d : qel::ui::openDialogs()) {
        Control* c = control(d);
        if (!c || !IsWindowVisible(d) || (c->style & WS_CHILD)) continue;
        POINT p{0, 0}, o{0, 0};
        ClientToScreen(d, &p);
        ClientToScreen(topLevelOf(d), &o);
        float w = static_cast<float>(c->rect.right - c->rect.left), h = static_cast<float>(c->rect.bottom - c->rect.top);
        float title = ImGui::GetFrameHeight();
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(p.x - o.x), static_cast<float>(p.y - o.y) - title), ImGuiCond_Appearing);
        ImGui::SetNextWindowSize(ImVec2(w + 2, h + title + 2), ImGuiCond_Always);
        bool open = true;
        ImGuiWindowFlags f = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoScrollbar;
        if (!c->enabled) f |= ImGuiWindowFlags_NoInputs;
        std::string caption = c->text + "##dlg" + std::to_string(reinterpret_cast<uintptr_t>(d));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        if (ImGui::Begin(caption.c_str(), (c->style & WS_SYSMENU) ? &open : nullptr, f)) {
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
        if (!open) later([d] { SendMessageA(d, WM_CLOSE, 0, 0); });
    }
    if (!s.hoverAsked) s.hovered = nullptr;
}

}  // namespace

bool init(SDL_Window* window, void* glContext) {
    ViewState& s = vs();
    if (s.running) return true;
    if (!window || !glContext) return false;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) || !ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui::DestroyContext();
        return false;
    }
    s.window = window;
    s.running = true;
    SDL_AddEventWatch(eventWatch, nullptr);
    g_viewIdle = &presentIdle;
    qel::ui::init();
    return true;
}

bool initOffscreen(int width, int height) {
    ViewState& s = vs();
    if (s.running) return true;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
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

void shutdown() {
    ViewState& s = vs();
    if (!s.running) return;
    for (auto& [hwnd, t] : s.textures)
        if (t.id) glDeleteTextures(1, &t.id);
    s.textures.clear();
    ImGui_ImplOpenGL3_Shutdown();
    if (!s.offscreen) {
        SDL_DelEventWatch(eventWatch, nullptr);
        ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext();
    s = ViewState{};
    g_viewIdle = nullptr;
}

bool running() { return vs().running; }

void drawFrame() {
    ViewState& s = vs();
    if (!s.running) return;
    ImGui_ImplOpenGL3_NewFrame();
    if (s.offscreen) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(s.width), static_cast<float>(s.height));
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(s.mouseX, s.mouseY);
        io.MouseDown[0] = s.mouseDown;
    } else {
        ImGui_ImplSDL2_NewFrame();
    }
    // Owner-drawn windows waiting to be drawn are drawn first.
    qel::ui::detail::paintPending();
    dropStaleTextures();
    ImGui::NewFrame();
    drawDialogs();
    ImGui::Render();
    s.vertices = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // The user's actions run now, outside the frame, as messages would.
    std::vector<std::function<void()>> actions;
    actions.swap(s.actions);
    for (auto& a : actions) a();
}

void presentIdle() {
    ViewState& s = vs();
    if (!s.running || s.offscreen) {
        Sleep(10);
        return;
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(s.window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.05f, 0.05f, 0.08f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawFrame();
    SDL_GL_SwapWindow(s.window);
    Sleep(10);
}

int lastFrameVertices() { return vs().vertices; }

void setOffscreenMouse(float x, float y, bool leftDown) {
    ViewState& s = vs();
    s.mouseX = x;
    s.mouseY = y;
    s.mouseDown = leftDown;
}

bool wantsMouse() { return vs().running && ImGui::GetIO().WantCaptureMouse; }
bool wantsKeyboard() { return vs().running && ImGui::GetIO().WantCaptureKeyboard; }

}  // namespace qel::ui::view
