// The chat line: a one-line text field in the middle of the screen that sends
// chat in a network game and takes console and cheat commands.
#pragma once

#include <cstdint>

// Screen width the interface lays itself out for: the render width of the
// framework, 1024 while there is none.
int UI_iScreenWidth();

class CUIChatLine {
public:
    static constexpr int kMaxText = 127;

    CUIChatLine();

    // Sizes from the screen width; the box is centred and grows with the text
    // between its minimum and maximum widths.
    void vLayout();
    // Empties the text and lays out.
    void vOpen();
    // The framed panel, the shown part of the text and, while the blink value
    // is 0.5 or more, the caret.
    void vDraw(float blink) const;
    // Edits the line with one typed character; always taken.
    bool bOnChar(unsigned int ch);
    // Acts on the line: cheat, console command or chat.
    void vSubmit();

    const char* pcText() const { return m_szText; }
    int iFirstShown() const { return m_iFirstShown; }
    int iFieldWidth() const { return m_iFieldWidth; }

    // Text area.
    int32_t m_iLeft = 0, m_iTop = 0, m_iRight = 0, m_iBottom = 0;
    int32_t m_iMinWidth = 0, m_iMaxWidth = 0;
    int32_t m_iTextHeight = 0;
    int32_t m_iTextInsetX = 2, m_iTextInsetY = 0;

private:
    float fTailWidth() const;
    void vScrollToCaret();

    int32_t m_iFieldWidth = 0;
    char m_szText[kMaxText + 1] = {};
    int32_t m_iFirstShown = 0;
};
