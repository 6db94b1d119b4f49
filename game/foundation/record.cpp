/*
 * Matches a field's label against the text stream before its value is read, and adds the field's
 * name to the failure when that read fails.
 */
#include "game/foundation/record.h"

#include "game/foundation/qelerror.h"

namespace qel {

bool bReadRecordLabel(cssStream& s, const char* label) {
    if (s.bFailed()) return false;
    if (s.bIsCompact() || !label) return true;
    while (*label == ' ' || *label == '\n' || *label == '\t' || *label == '\r') ++label;
    // Trimmed at both ends, " fMass: " is compared as the six characters "fMass:".
    size_t n = std::strlen(label);
    while (n > 0 && std::strchr(" \t\r\n", label[n - 1])) --n;
    if (n == 0) return true;
    // Skips on a copy, so a mismatch leaves iPos unmoved; strchr also matches a zero byte, hence
    // the separate test for it.
    int pos = s.iPos;
    while (pos < s.iLength && s.pcBuffer[pos] != 0 && std::strchr(" \t\r\n)]", s.pcBuffer[pos])) ++pos;
    if (s.iLength - pos < static_cast<int>(n) || std::strncmp(s.pcBuffer + pos, label, n) != 0) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: \"%.*s\" expected at %d", static_cast<int>(n),
                       label, pos);
        const int at = s.iPos;
        s.iPos = pos;  // the failure names where the label should stand
        s.vFail("\"%.*s\" was expected", static_cast<int>(n), label);
        s.iPos = at;
        return false;
    }
    // Blanks after the label stay in the stream for the value's read.
    s.iPos = pos + static_cast<int>(n);
    return true;
}

void vNoteFailedField(cssStream& s, const char* label) {
    if (!s.bFailed() || !label) return;
    while (*label == ' ' || *label == '\n' || *label == '\t' || *label == '\r') ++label;
    size_t n = std::strlen(label);
    while (n > 0 && std::strchr(" \t\r\n:", label[n - 1])) --n;
    if (n > 0) s.vNoteFailure("field %.*s", static_cast<int>(n), label);
}

}  // namespace qel
