// Writers of "effects.ini", "weapons.ini" and "scripts.txt".
#include "game/effects/definitionfiles_write.h"

#include <cstdio>

#include "game/effects/definitionset.h"
#include "game/effects/particlescripts.h"
#include "game/foundation/qelstream.h"
#include "platform/fs/fs.h"

namespace {

// Formats through the stream's own float writer, so the number has the text form the streams use.
std::string sDefNumber(float value) {
    char text[24];
    cssStream::iFormatFloat(value, text);
    return text;
}

// An empty value drops the key as well. The separating blank is added only between pairs, because
// bDefinitionFileText refuses a record that begins with one.
void vAppendDefPair(std::string& record, const char* key, const std::string& value) {
    if (value.empty()) return;
    if (!record.empty()) record += ' ';
    record += key;
    record += ' ';
    record += value;
}

// An empty list gives an empty text, which makes vAppendDefPair leave the whole pair out; three
// ones give "1 1 1".
std::string sDefNumbers(const std::vector<float>& values) {
    std::string text;
    for (float v : values) text += (text.empty() ? "" : " ") + sDefNumber(v);
    return text;
}

// The refused characters are those that shape a profile file, plus the blank, which separates
// label and file name in the script list.
bool bPlainDefName(const std::string& text) {
    return !text.empty() && text.find_first_of("[]=\r\n;") == std::string::npos && text.find(' ') == std::string::npos;
}

}  // namespace

// The order is fixed and TIP_TEX has to stay last, since its value runs to the end of the record.
// A billboard or state of 0 is written; only negative values are left out.
std::string sDefinitionRecord(const DefinitionRecordText& r) {
    std::string record;
    vAppendDefPair(record, "NAME_OBJ", r.sModel);
    vAppendDefPair(record, "NAMEOF_OBJ", r.sName);
    vAppendDefPair(record, "TEX_OBJ", r.sTexture);
    if (r.bScale) vAppendDefPair(record, "SCALE_OBJ", sDefNumbers({r.afScale[0], r.afScale[1], r.afScale[2]}));
    vAppendDefPair(record, "FRAME_OBJ", sDefNumbers(r.afFrames));
    vAppendDefPair(record, "ROWS_OBJ", sDefNumbers(r.afRows));
    if (r.iBillboard >= 0) vAppendDefPair(record, "BILLBOARD_OBJ", std::to_string(r.iBillboard));
    if (r.iState >= 0) vAppendDefPair(record, "STATE_OBJ", std::to_string(r.iState));
    vAppendDefPair(record, "TIP_TEX", r.sTipTexture);
    return record;
}

// Stops at the first bad section or record. The text then holds what was built so far, so it is
// usable only when the result is true.
bool bDefinitionFileText(const DefinitionFileText& file, std::string& text, std::string& why) {
    text.clear();
    why.clear();
    for (const DefinitionFileText::Section& section : file.aSections) {
        if (!bPlainDefName(section.sName)) {
            why = "the section name \"" + section.sName + "\" is not a plain name";
            return false;
        }
        text += "[" + section.sName + "]\r\n";
        for (size_t i = 0; i < section.asRecords.size(); ++i) {
            const std::string& record = section.asRecords[i];
            // Keys count up from 0 without a gap, as in "objects0", "objects1" for a section
            // "objects"; DefinitionSet::bLoadAll stops at the first missing number.
            const std::string key = section.sName + std::to_string(i);
            // An empty record would read back as absent, a longer one would be cut by the reader's
            // buffer, and profile reading drops blanks around a value. The empty test comes first
            // because front() and back() need a character.
            if (record.empty() || record.size() > size_t(kDefinitionRecordMax) ||
                record.find_first_of("\r\n") != std::string::npos || record.front() == ' ' || record.back() == ' ') {
                why = key + ": a record is one line of 1 to " + std::to_string(kDefinitionRecordMax) +
                      " characters without blanks at its ends";
                return false;
            }
            text += key + "=" + record + "\r\n";
        }
        text += "\r\n";
    }
    return true;
}

// The whole text is checked before the disk is touched, so a refused definition leaves an existing
// file as it was.
bool bWriteDefinitionFile(const char* path, const DefinitionFileText& file, std::string& why) {
    std::string text;
    if (!bDefinitionFileText(file, text, why)) return false;
    if (!qel::fs::writeFileAtomic(path ? path : "", text)) {
        why = std::string(path ? path : "") + " cannot be written";
        return false;
    }
    return true;
}

bool bScriptListText(const std::vector<ParticleScriptListLine>& lines, std::string& text, std::string& why) {
    text.clear();
    why.clear();
    // Exactly kParticleScriptSlots lines still pass, and an empty list gives an empty text and
    // true.
    if (lines.size() > size_t(kParticleScriptSlots)) {
        why = "the list holds more than " + std::to_string(kParticleScriptSlots) + " scripts";
        return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const ParticleScriptListLine& line = lines[i];
        // Both names must be free of blanks, since a single blank is what divides the line. The
        // message counts lines from 1.
        if (!bPlainDefName(line.sLabel) || !bPlainDefName(line.sFile) || line.sFile.size() > size_t(kParticleScriptNameMax)) {
            why = "line " + std::to_string(i + 1) + ": the label and the file name are plain names (a file name of at most " +
                  std::to_string(kParticleScriptNameMax) + " characters)";
            return false;
        }
        text += line.sLabel + " " + line.sFile + "\r\n";
    }
    return true;
}

// As with the definition files, nothing is written unless every line passed.
bool bWriteScriptList(const char* path, const std::vector<ParticleScriptListLine>& lines, std::string& why) {
    std::string text;
    if (!bScriptListText(lines, text, why)) return false;
    if (!qel::fs::writeFileAtomic(path ? path : "", text)) {
        why = std::string(path ? path : "") + " cannot be written";
        return false;
    }
    return true;
}
