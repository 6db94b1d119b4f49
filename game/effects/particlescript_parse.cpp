// The particle script language: tokens, range-valued expressions, the two
// symbol tables and the statements that declare systems and events.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/effects/particlescripts.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"

namespace {

// Turns the text of a particle script into a ParticleScriptRecord. ParseParticleScript finds and
// reads the file, ParseParticleScriptText resets the record and runs a ScriptParser over the text,
// and the parser works by recursive descent with one token of lookahead in m_tok. Statements
// assign ranges to symbols; particle and event blocks preset their properties as symbols, let the
// script overwrite them, then copy the results into m_systems and m_events. A false from any step
// ends the whole parse, and the record is filled after the last statement has succeeded.
constexpr int kSymbolRoom = 32;
constexpr int kMaxEvents = 256;
constexpr int kMaxSystems = 16;

struct ScriptSymbol {
    // The two ends are kept in the order the script wrote them, so fLow may be above fHigh;
    // readers sort them.
    std::string sName;
    float fLow = 0.0f;
    float fHigh = 0.0f;
};

enum TokenKind { TOK_END, TOK_NUMBER, TOK_NAME, TOK_PARTICLE, TOK_EVENT, TOK_CHAR };

struct Token {
    // The kind tells which field holds the value: fValue for a number, sText for a name or
    // keyword, c for a single character.
    TokenKind kind = TOK_END;
    float fValue = 0.0f;
    std::string sText;
    char c = 0;
};

bool bNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool bNameChar(char c) { return bNameStart(c) || (c >= '0' && c <= '9'); }
bool bDigit(char c) { return c >= '0' && c <= '9'; }

// Truncated toward zero, held inside the int32 range.
int32_t iTruncated(float value) {
    // NaN is the one value unequal to itself; it gives 0, since converting it to an integer is
    // undefined.
    if (!(value == value)) return 0;
    // 2147483520 is the largest float below 2^31, so anything above it would overflow the cast.
    // Within the limits 2.9 gives 2 and -2.9 gives -2.
    if (value >= 2147483520.0f) return INT32_MAX;
    if (value <= -2147483520.0f) return INT32_MIN;
    return int32_t(std::trunc(value));
}

class ScriptParser {
public:
    // The parser keeps a reference to the text, so the string must outlive it. Reading the first
    // token here means m_tok is valid before any parsing method looks at it.
    explicit ScriptParser(const std::string& text) : m_text(text) { vNext(); }

    bool bParse(ParticleScriptRecord& record) {
        // Both symbols are made before the first statement, so a script that leaves them out gets
        // these presets, and the lookups after the loop find them without growing the table, which
        // could move the symbol loop points to.
        if (!pSymbol("loop") || !pSymbol("keepgoing")) return false;
        vSet("loop", -1.0f, -1.0f);
        vSet("keepgoing", 0.0f, 0.0f);
        while (m_tok.kind != TOK_END)
            if (!bStatement()) return false;
        const ScriptSymbol* loop = pSymbol("loop");
        const ScriptSymbol* keep = pSymbol("keepgoing");
        if (!loop || !keep) return false;
        record.fLoopStart = std::fmin(loop->fLow, loop->fHigh);
        record.fLoopEnd = std::fmax(loop->fLow, loop->fHigh);
        record.iLoopEvent = 0;
        // A negative start means no loop and leaves the event index 0. Otherwise the first event
        // in script order starting at or after the loop start is taken: with events at 0, 1 and
        // 2.5 and a loop start of 2, the index is 2. If none qualifies, the index equals the event
        // count.
        if (record.fLoopStart >= 0.0f) {
            record.iLoopEvent = int(m_events.size());
            for (size_t i = 0; i < m_events.size(); ++i)
                if (m_events[i].afTime[0] >= record.fLoopStart) {
                    record.iLoopEvent = int(i);
                    break;
                }
        }
        record.iKeepGoing = iTruncated(std::fmin(keep->fLow, keep->fHigh));
        record.iSystemCount = int(m_systems.size());
        record.aSystems = m_systems;
        record.iEventCount = int(m_events.size());
        record.aEvents = m_events;
        record.fFinishTime = m_fFinish;
        return true;
    }

private:
    // --- tokens ---
    void vNext() {
        for (;;) {
            while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || (m_text[m_pos] >= 9 && m_text[m_pos] <= 13)))
                ++m_pos;
            if (m_pos < m_text.size() && m_text[m_pos] == '#') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
                // Goes round again because blanks or another comment line may follow the one just
                // skipped.
                continue;
            }
            break;
        }
        m_tok = Token();
        if (m_pos >= m_text.size()) return;
        const char c = m_text[m_pos];
        // A point starts a number when a digit follows it, so ".5" is a number. Signs are left to
        // bFactor, and exponents are not read: "1e5" becomes the number 1 and the name e5.
        if (bDigit(c) || (c == '.' && m_pos + 1 < m_text.size() && bDigit(m_text[m_pos + 1]))) {
            const size_t start = m_pos;
            while (m_pos < m_text.size() && bDigit(m_text[m_pos])) ++m_pos;
            if (m_pos + 1 < m_text.size() && m_text[m_pos] == '.' && bDigit(m_text[m_pos + 1])) {
                ++m_pos;
                while (m_pos < m_text.size() && bDigit(m_text[m_pos])) ++m_pos;
            }
            m_tok.kind = TOK_NUMBER;
            m_tok.fValue = std::strtof(m_text.substr(start, m_pos - start).c_str(), nullptr);
            return;
        }
        if (bNameStart(c)) {
            const size_t start = m_pos;
            // A name longer than the limit is not refused: the rest of it is read as the next
            // token.
            while (m_pos < m_text.size() && bNameChar(m_text[m_pos]) && m_pos - start < size_t(kParticleScriptNameMax))
                ++m_pos;
            m_tok.sText = m_text.substr(start, m_pos - start);
            m_tok.kind = m_tok.sText == "particle" ? TOK_PARTICLE : m_tok.sText == "event" ? TOK_EVENT : TOK_NAME;
            return;
        }
        m_tok.kind = TOK_CHAR;
        m_tok.c = c;
        ++m_pos;
    }
    bool bIs(char c) const { return m_tok.kind == TOK_CHAR && m_tok.c == c; }
    // Moves on only when the character matches, so callers can use it to test for optional parts
    // without losing a token.
    bool bAccept(char c) {
        if (!bIs(c)) return false;
        vNext();
        return true;
    }

    // --- symbols ---
    static ScriptSymbol* pFind(std::vector<ScriptSymbol>& table, const std::string& name) {
        for (ScriptSymbol& s : table)
            if (s.sName == name) return &s;
        return nullptr;
    }
    // The returned pointer leads into the vector, so it must be used before another symbol is
    // created in the same table.
    static ScriptSymbol* pCreate(std::vector<ScriptSymbol>& table, const std::string& name) {
        if (int(table.size()) >= kSymbolRoom) return nullptr;
        table.push_back({name, 0.0f, 0.0f});
        return &table.back();
    }
    // Outside brackets the globals; inside, the locals, then the globals, and
    // a new name among the locals. Null when the table is full.
    ScriptSymbol* pSymbol(const std::string& name) {
        if (!m_bInBrackets) {
            ScriptSymbol* s = pFind(m_globals, name);
            return s ? s : pCreate(m_globals, name);
        }
        if (ScriptSymbol* s = pFind(m_locals, name)) return s;
        if (ScriptSymbol* s = pFind(m_globals, name)) return s;
        return pCreate(m_locals, name);
    }
    bool vSet(const char* name, float low, float high) {
        ScriptSymbol* s = pSymbol(name);
        if (!s) return false;
        s->fLow = low;
        s->fHigh = high;
        return true;
    }

    // --- expressions ---
    bool bFactor(float& out) {
        if (bAccept('+')) return bFactor(out);
        if (bAccept('-')) {
            if (!bFactor(out)) return false;
            out = -out;
            return true;
        }
        if (m_tok.kind == TOK_NUMBER) {
            out = m_tok.fValue;
            vNext();
            return true;
        }
        if (m_tok.kind == TOK_NAME) {
            ScriptSymbol* s = pSymbol(m_tok.sText);
            if (!s) return false;
            // A name inside an expression counts as the middle of its range: after x = 2 ~ 6, the
            // assignment y = x gives 4.
            out = (s->fLow + s->fHigh) / 2.0f;
            vNext();
            return true;
        }
        if (bAccept('(')) return bExpression(out) && bAccept(')');
        return false;
    }
    // Works from left to right, so 12 / 4 / 3 gives 1. Dividing by zero fails the script.
    bool bTerm(float& out) {
        if (!bFactor(out)) return false;
        for (;;) {
            const bool multiply = bIs('*');
            if (!multiply && !bIs('/')) return true;
            vNext();
            float right = 0.0f;
            if (!bFactor(right)) return false;
            if (multiply) {
                out *= right;
            } else {
                if (right == 0.0f) return false;
                out /= right;
            }
        }
    }
    bool bExpression(float& out) {
        if (!bTerm(out)) return false;
        for (;;) {
            const bool add = bIs('+');
            if (!add && !bIs('-')) return true;
            vNext();
            float right = 0.0f;
            if (!bTerm(right)) return false;
            out = add ? out + right : out - right;
        }
    }
    // name "=" expression ["~" expression]
    bool bAssignment() {
        // The name is copied because vNext replaces the token. The symbol is looked up after the
        // expressions, which may themselves add symbols and move the table; this also lets x = x +
        // 1 read the old x.
        const std::string name = m_tok.sText;
        vNext();
        if (!bAccept('=')) return false;
        float low = 0.0f;
        if (!bExpression(low)) return false;
        float high = low;
        if (bAccept('~') && !bExpression(high)) return false;
        ScriptSymbol* s = pSymbol(name);
        if (!s) return false;
        s->fLow = low;
        s->fHigh = high;
        return true;
    }
    // Assignments up to "]"; the keyword "particle" names one in an event.
    bool bProperties(bool event) {
        for (;;) {
            if (bAccept(']')) return true;
            if (m_tok.kind == TOK_NAME || (event && m_tok.kind == TOK_PARTICLE)) {
                if (!bAssignment()) return false;
                // The comma is optional, as a name cannot continue an expression and so starts the
                // next assignment.
                bAccept(',');
                continue;
            }
            return false;
        }
    }
    // Sorts the ends, so a range written 5 ~ 2 comes out as 2 and 5.
    void vOrdered(const char* name, float (&out)[2]) {
        const ScriptSymbol* s = pSymbol(name);
        const float a = s ? s->fLow : 0.0f, b = s ? s->fHigh : 0.0f;
        out[0] = std::fmin(a, b);
        out[1] = std::fmax(a, b);
    }
    void vOrdered(const char* name, int32_t (&out)[2]) {
        float f[2];
        vOrdered(name, f);
        out[0] = iTruncated(f[0]);
        out[1] = iTruncated(f[1]);
    }

    bool bStatement() {
        if (m_tok.kind == TOK_NAME) {
            if (!bAssignment()) return false;
            bAccept(',');
            return true;
        }
        if (m_tok.kind == TOK_PARTICLE) return bSystem();
        if (m_tok.kind == TOK_EVENT) return bEvent();
        return false;
    }
    bool bSystem() {
        vNext();
        float index = 0.0f;
        if (!bExpression(index) || !bAccept('[')) return false;
        // Written so that NaN fails too. Fractions are cut toward zero: -0.5 passes as system 0
        // and 15.9 as system 15.
        if (!(index > -1.0f && index < float(kMaxSystems))) return false;
        const int i = iTruncated(index);
        m_bInBrackets = true;
        m_locals.clear();
        if (!vSet("type", 0, 0) || !vSet("object", 0, 0) || !bProperties(false)) return false;
        float type[2], object[2];
        vOrdered("type", type);
        vOrdered("object", object);
        m_bInBrackets = false;
        // Systems may be declared in any order: declaring 3 first makes four entries, with 0 to 2
        // left at their defaults. Declaring an index again replaces it.
        if (int(m_systems.size()) < i + 1) m_systems.resize(size_t(i) + 1);
        m_systems[size_t(i)] = {iTruncated(type[0]), iTruncated(object[0])};
        return true;
    }
    bool bEvent() {
        vNext();
        float start = 0.0f;
        if (!bExpression(start)) return false;
        float end = start;
        if (bAccept('~') && !bExpression(end)) return false;
        // An end before the start, or NaN, collapses to the start: 5 ~ 2 becomes 5 ~ 5.
        if (!(end >= start)) end = start;
        if (!bAccept('[') || int(m_events.size()) >= kMaxEvents) return false;
        m_bInBrackets = true;
        m_locals.clear();
        // The presets and "time" fill up to 15 of the 32 local places, which limits how many new
        // names a block can add.
        static const char* const kZero[] = {"type", "particle", "x", "y", "z", "vx", "vy", "vz", "param1"};
        static const char* const kOne[] = {"count", "param2", "param3", "param4", "frequency"};
        for (const char* name : kZero)
            if (!vSet(name, 0, 0)) return false;
        for (const char* name : kOne)
            if (!vSet(name, 1, 1)) return false;
        // "time" lets the block's expressions read the event's time. The event's own times come
        // from its header, so assigning "time" inside the block does not move it.
        if (!vSet("time", start, end) || !bProperties(true)) return false;
        ParticleScriptEvent e;
        vOrdered("type", e.aiType);
        vOrdered("particle", e.aiParticle);
        vOrdered("count", e.aiCount);
        e.afTime[0] = start;
        e.afTime[1] = end;
        vOrdered("x", e.afX);
        vOrdered("y", e.afY);
        vOrdered("z", e.afZ);
        vOrdered("vx", e.afVx);
        vOrdered("vy", e.afVy);
        vOrdered("vz", e.afVz);
        vOrdered("param1", e.afParam1);
        vOrdered("param2", e.afParam2);
        vOrdered("param3", e.afParam3);
        vOrdered("param4", e.afParam4);
        vOrdered("frequency", e.afFrequency);
        m_bInBrackets = false;
        m_events.push_back(e);
        // The finish time is the latest event end, whatever the script order, and stays 0 without
        // events.
        if (end > m_fFinish) m_fFinish = end;
        return true;
    }

    const std::string& m_text;
    size_t m_pos = 0;
    Token m_tok;
    bool m_bInBrackets = false;
    std::vector<ScriptSymbol> m_globals, m_locals;
    std::vector<ParticleScriptSystemDecl> m_systems;
    std::vector<ParticleScriptEvent> m_events;
    float m_fFinish = 0.0f;
};

// A loop start of -1 matches the parser's own preset for no loop.
void vResetRecord(ParticleScriptRecord& record) {
    record.iSystemCount = 0;
    record.aSystems.clear();
    record.iEventCount = 0;
    record.aEvents.clear();
    record.fLoopStart = -1.0f;
    record.fLoopEnd = -1.0f;
    record.iLoopEvent = 0;
    record.iKeepGoing = 0;
    record.fFinishTime = 0.0f;
}

}  // namespace

// Returns 1 on success, also for an empty text, which gives a record without systems or events. On
// failure it returns 0 and the record is left reset.
int ParseParticleScriptText(const std::string& text, ParticleScriptRecord& record) {
    vResetRecord(record);
    ScriptParser parser(text);
    if (parser.bParse(record)) return 1;
    vResetRecord(record);
    return 0;
}

int ParseParticleScript(const char* name, ParticleScriptRecord& record) {
    vResetRecord(record);
    if (!name || !*name) return 0;
    std::vector<unsigned char> bytes;
    const std::string inData =
        std::string(g_Settings.data_directory[0] ? g_Settings.data_directory : "qeldata") + "\\" + name;
    bool read = false;
    // The name is tried as given, then under the data directory. The first existing file decides:
    // if reading it fails, the second path is not tried.
    for (const std::string& path : {std::string(name), inData})
        if (qel::fs::exists(path) && !qel::fs::isDirectory(path)) {
            read = qel::fs::readFile(path, bytes, kParticleScriptFileMax);
            break;
        }
    // A zero byte marks the file as not being text and refuses it. The empty check keeps memchr
    // from getting a null pointer; an empty file goes on to the parser.
    if (!read || (!bytes.empty() && std::memchr(bytes.data(), 0, bytes.size()))) return 0;
    return ParseParticleScriptText(std::string(bytes.begin(), bytes.end()), record);
}
