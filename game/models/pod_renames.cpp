// Submesh renames by model code: the two rename passes that the submesh
// reader runs on every name right after taking it from the file. Each pass is
// one ordered table; the row numbers are the rows of the model tools' rename
// sheet, so a reviewer can check them one by one.
#include "game/foundation/qelerror.h"
#include "game/models/pod.h"
#include "game/models/pod_rules.h"
#include "platform/base/strings.h"

#include <cctype>
#include <cstring>

namespace podrules {

// Renames submeshes in two passes, each an ordered table of rows that pairs a test on the model's
// name with edits to the submesh name. The first call of a pass builds its table from the small
// factory functions and keeps it; sApply then walks the rows, and each edit works on the name as
// earlier rows left it, so row order is part of the behaviour. Within a row, a group stops at its
// first matching step, while separate groups all get their turn. The first pass upper-cases the
// name, the second does not, and the PodSubmesh methods write the results back into acName.
bool bBeginsAny(const char* name, const Codes& codes) {
    for (const std::string& c : codes)
        if (bPodBegins(name, c.c_str())) return true;
    return false;
}
bool bBeginsAny(const char* name, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (bPodBegins(name, c)) return true;
    return false;
}
// Compares the whole name, without regard to case. That is why a table can list "object" and still
// match after the first pass has turned the name into "OBJECT".
bool bIsAny(const char* name, const Codes& names) {
    for (const std::string& n : names)
        if (qel::stricmp(name, n.c_str()) == 0) return true;
    return false;
}
bool bIsAny(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (qel::stricmp(name, n) == 0) return true;
    return false;
}
// Both ends are included, so "BASE" and "L2" with 1 to 4 give four codes; a `from` above `to`
// gives an empty list.
Codes numbered(const char* head, const char* tail, int from, int to) {
    Codes out;
    for (int i = from; i <= to; ++i) out.push_back(std::string(head) + std::to_string(i) + tail);
    return out;
}

// A null owner is tested as a model with an empty name: the tests for listed codes fail, while ANY
// and NOT_BEGINS pass, so the rows meant for all models still run on such a submesh.
bool ModelTest::bMatches(const cssObjMesh* owner) const {
    const char* m = owner ? owner->acName : "";
    switch (kind) {
    case ANY: return true;
    case BEGINS: return bBeginsAny(m, codes);
    case IS: return bIsAny(m, codes);
    // Both lists must miss. `codes` shuts out whole families by prefix, `exact` single names: with
    // "BLDR" in `exact`, BLDR is excluded but BLDR2 still passes.
    case NOT_BEGINS: return !bBeginsAny(m, codes) && !bIsAny(m, exact);
    case DAMAGE_KIND: return owner && owner->iKind == POD_KIND_DAMAGE;
    }
    return false;
}
ModelTest anyModel() { return {}; }
ModelTest begins(Codes codes) { return {ModelTest::BEGINS, std::move(codes), {}}; }
ModelTest is(Codes names) { return {ModelTest::IS, std::move(names), {}}; }
ModelTest notBegins(Codes codes, Codes exact) { return {ModelTest::NOT_BEGINS, std::move(codes), std::move(exact)}; }
ModelTest damageKind() { return {ModelTest::DAMAGE_KIND, {}, {}}; }

}  // namespace podrules

namespace {

using namespace podrules;

constexpr char kSource[] = "game\\models\\pod_renames.cpp";

// The condition on the submesh name.
struct NameTest {
    enum Kind { ANY, BEGINS, IS, HAS, BEGINS_HAS, BEGINS_NOT_AT6, NOT_EMPTY } kind = ANY;
    Codes texts;
    char ch = 0;
    // The text tests ignore letter case, but `ch` is looked for exactly and at any place in the
    // name, so "DOOR01@S01" and "DOOR@" both pass nbh({"DOOR"}, '@').
    bool bMatches(const std::string& name) const {
        switch (kind) {
        case ANY: return true;
        case BEGINS: return bBeginsAny(name.c_str(), texts);
        case IS: return bIsAny(name.c_str(), texts);
        case HAS: return name.find(ch) != std::string::npos;
        case BEGINS_HAS: return bBeginsAny(name.c_str(), texts) && name.find(ch) != std::string::npos;
        // A name of six characters or fewer has nothing at position 6 and so is not turned away.
        // "DOOR01@S01" fails for '@', "DOOR01#S01" passes.
        case BEGINS_NOT_AT6: return bBeginsAny(name.c_str(), texts) && !(name.size() > 6 && name[6] == ch);
        case NOT_EMPTY: return !name.empty();
        }
        return false;
    }
};
NameTest anyName() { return {}; }
NameTest nb(Codes texts) { return {NameTest::BEGINS, std::move(texts), 0}; }
NameTest nis(Codes texts) { return {NameTest::IS, std::move(texts), 0}; }
NameTest nhas(char c) { return {NameTest::HAS, {}, c}; }
NameTest nbh(Codes texts, char c) { return {NameTest::BEGINS_HAS, std::move(texts), c}; }
NameTest nbNotAt6(Codes texts, char c) { return {NameTest::BEGINS_NOT_AT6, std::move(texts), c}; }
NameTest notEmpty() { return {NameTest::NOT_EMPTY, {}, 0}; }

// One change of the name.
struct Edit {
    enum Kind { WHOLE, PREFIX, AT, RAISE, SWAP, FIRST_OF, HEAD, DROP_FIRST, LAST, LOG } kind;
    std::string text;
    int pos = 0;
    char to = 0;
    void vApply(std::string& n) const {
        switch (kind) {
        case WHOLE: n = text; break;
        // Overwrites as many characters as the text has and keeps the rest: "DOOR01@S01" with
        // "ENRG" gives "ENRG01@S01". A name no longer than the text is replaced by it, so a short
        // name can grow here.
        case PREFIX: n = text + (n.size() > text.size() ? n.substr(text.size()) : std::string()); break;
        // Position rules never write past the end of a short name.
        case AT:
            if (size_t(pos) < n.size()) n[size_t(pos)] = to;
            break;
        case RAISE:
            // Steps the character code by one, with no carry into the digit before it: '4' becomes
            // '5'.
            if (size_t(pos) < n.size()) n[size_t(pos)] = static_cast<char>(n[size_t(pos)] + 1);
            break;
        case SWAP: {
            // Only the first occurrence changes; a second one stays, and a name without the
            // character is left alone.
            const size_t at = n.find(text[0]);
            if (at != std::string::npos) n[at] = to;
            break;
        }
        case FIRST_OF:  // the first of the characters that occurs, tried in their order
            for (char c : text) {
                const size_t at = n.find(c);
                if (at == std::string::npos) continue;
                n[at] = to;
                break;
            }
            break;
        // Puts the text in place of three characters, so a longer text moves the rest along:
        // "POD05_S01" with "EPOD" gives "EPOD05_S01", one character longer.
        case HEAD: n = text + (n.size() > 3 ? n.substr(3) : std::string()); break;
        case DROP_FIRST:
            if (!n.empty()) n.erase(0, 1);
            break;
        case LAST:
            if (!n.empty()) n.back() = to;
            break;
        // The text serves as a format that takes the name as its string argument; the name itself
        // does not change.
        case LOG: StuffOut(text.c_str(), n.c_str()); break;
        }
    }
};
Edit whole(const char* s) { return {Edit::WHOLE, s}; }
Edit prefix(const char* s) { return {Edit::PREFIX, s}; }
Edit at(int pos, char c) { return {Edit::AT, "", pos, c}; }
Edit raise(int pos) { return {Edit::RAISE, "", pos}; }
Edit swap(char from, char to) { return {Edit::SWAP, std::string(1, from), 0, to}; }
Edit firstOf(const char* chars, char to) { return {Edit::FIRST_OF, chars, 0, to}; }
// The given text followed by the old name from its fourth character on.
Edit head(const char* s) { return {Edit::HEAD, s}; }
Edit dropFirst() { return {Edit::DROP_FIRST, ""}; }
Edit last(char c) { return {Edit::LAST, "", 0, c}; }
Edit logLine(const char* format) { return {Edit::LOG, format}; }

struct Step {
    NameTest name;
    std::vector<Edit> edits;
    ModelTest model;  // a condition of this step alone
};
Step S(NameTest name, std::vector<Edit> edits, ModelTest model = anyModel()) {
    return {std::move(name), std::move(edits), std::move(model)};
}
// The first step whose tests pass applies; the others are skipped.
using Group = std::vector<Step>;

struct Row {
    // sApply goes by the place in the vector and does not look at this number, so the add() calls
    // must stay in the order of the numbers.
    int number;
    ModelTest model;
    std::vector<Group> groups;  // run in order, each on the name the previous left
};

// Steps each tested in turn ("then").
std::vector<Group> T(std::vector<Step> steps) {
    std::vector<Group> g;
    // A group of one step has nothing to skip, so a later step can match what an earlier one
    // wrote; row 7 of the second pass relies on this.
    for (Step& s : steps) g.push_back({std::move(s)});
    return g;
}
// Steps of which only the first that matches applies ("otherwise", chains).
std::vector<Group> F(std::vector<Step> steps) { return {std::move(steps)}; }
// The groups of the left operand run first on the name.
std::vector<Group> operator+(std::vector<Group> a, std::vector<Group> b) {
    for (Group& g : b) a.push_back(std::move(g));
    return a;
}

// A renumbering chain: the first code that the name begins with is rewritten
// (prefix of the code's length).
std::vector<Group> chain(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    // All pairs share one group, which is what lets a row swap two numbers: with MISS03 to MISS04
    // and MISS04 to MISS03, "MISS03:S01" becomes "MISS04:S01" and the chain stops. In separate
    // groups the second pair would turn it straight back. Old and new code must have equal length,
    // or the prefix edit would eat into the rest of the name or leave part of the old code.
    Group g;
    for (const auto& [from, to] : pairs) g.push_back(S(nb({from}), {prefix(to)}));
    return {g};
}
// The same on a tag with two-digit numbers; for parking berths and plots the
// character at position 9 becomes the new number's last digit as well.
std::vector<Group> chainOnTag(const char* tag, std::initializer_list<std::pair<const char*, const char*>> numbers) {
    const bool berth = std::strcmp(tag, "PARK") == 0 || std::strcmp(tag, "PLOT") == 0;
    Group g;
    for (const auto& [from, to] : numbers) {
        const std::string f = std::string(tag) + from, t = std::string(tag) + to;
        std::vector<Edit> edits = {Edit{Edit::PREFIX, t}};
        // With "03" to "02", "PARK03#S03" first becomes "PARK02#S03" and then "PARK02#S02". A name
        // shorter than ten characters keeps just the new prefix.
        if (berth) edits.push_back(at(9, t.back()));
        g.push_back(S(nb({f}), std::move(edits)));
    }
    return {g};
}
std::vector<Group> chainOnTags(std::initializer_list<const char*> tags,
                               std::initializer_list<std::pair<const char*, const char*>> numbers) {
    std::vector<Group> out;
    // Each tag gets a group of its own. That does not disturb the swaps, because a renumbered name
    // keeps its tag and so cannot match another tag's group.
    for (const char* tag : tags) out = out + chainOnTag(tag, numbers);
    return out;
}
// Whole-name replacements, each tested in turn.
std::vector<Group> names(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    std::vector<Step> steps;
    // The pairs are separate steps, so a new name must not appear as the old name of a later pair
    // unless it is meant to be replaced again.
    for (const auto& [from, to] : pairs) steps.push_back(S(nis({from}), {whole(to)}));
    return T(std::move(steps));
}

const Codes& baseList() {
    // Unlike baseModels(), this list also holds the 5L2 and 5L3 models, so row 43 reaches them
    // while rows 16, 18 and 19 do not.
    static const Codes list = {"EBASE1L2", "EBASE1L3", "EBASE2L2", "EBASE2L3", "EBASE3L2", "EBASE3L3", "EBASE4L2",
                               "EBASE4L3", "EBASE5L2", "EBASE5L3", "BASE1L2",  "BASE1L3",  "BASE2L2",  "BASE2L3",
                               "BASE3L2",  "BASE3L3",  "BASE4L2",  "BASE4L3",  "BASE5L2",  "BASE5L3"};
    return list;
}
Codes baseModels(const char* level) {
    // Both spellings are needed because codes match from the start of the name: EBASE1L2 does not
    // begin with BASE1L2.
    Codes a = numbered("EBASE", level, 1, 4), b = numbered("BASE", level, 1, 4);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The base rules (row 43): steps with model conditions of their own.
std::vector<Group> baseRules() {
    const ModelTest plainL3 = begins(numbered("BASE", "L3", 1, 4)), eL3 = begins(numbered("EBASE", "L3", 1, 4));
    Codes l3Models = numbered("BASE", "L3", 1, 4), el3 = numbered("EBASE", "L3", 1, 4);
    l3Models.insert(l3Models.end(), el3.begin(), el3.end());
    auto interiors = [](const ModelTest& m, bool extra) {
        std::vector<Step> s = {S(nb({"INTR01_"}), {whole("ASS02_S01")}, m)};
        if (extra) s.push_back(S(nb({"INTE02_"}), {whole("ASS02_S01")}, m));
        // The order counts. "INTR01_S01" has already become "ASS02_S01" above, so the INTR01 step
        // gets only the other INTR01 names. INTR02* comes last because its result, such as
        // "INTR01*S01", would otherwise go on to become "INTI01*S01".
        for (Step x : {S(nb({"DOOR02"}), {prefix("DOOI01")}, m), S(nb({"PARK02#"}), {whole("PARK02#S02")}, m),
                       S(nb({"PLOT11#"}), {whole("PLOT11#S02")}, m), S(nb({"INTR01"}), {prefix("INTI01")}, m),
                       S(nb({"INTR02*"}), {prefix("INTR01*")}, m)})
            s.push_back(std::move(x));
        return T(std::move(s));
    };
    // The ASS01_S01 step near the end serves the models outside the two L3 lists, so "INTR01_S01"
    // ends as "ASS02_S01" on BASE1L3 but as "ASS01_S01" on BASE1L2 or BASE5L3.
    return T({S(nb({"TUNL"}), {firstOf(":;", '.')})}) +  // 1: the first ":", or else the first ";"
           T({S(nis({"INTR01*S00"}), {whole("DOOR01@S01")}, begins({"EBASE4L2"})),
              S(nis({"object"}), {whole("ENRG01#S01")}, begins({"EBASE4L2"}))}) +
           F({S(nis({"INTR01*S00"}), {whole("BASE01*S01")}, begins({"EBASE3L2"})),
              S(nis({"DOOR01@S01"}), {whole("ENRG01#S01")}, begins({"EBASE3L2"}))}) +
           interiors(plainL3, false) + interiors(eL3, true) +
           T({S(nb({"INTR01_"}), {whole("ASS01_S01")}, notBegins(l3Models))}) +
           T({S(nb({"ENRG02"}), {prefix("ENRI02")})});
}

const std::vector<Row>& firstPass() {
    // Built on the first call and shared by later ones; the language guards the set-up of a local
    // static against concurrent first calls.
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        auto add = [&](int n, ModelTest m, std::vector<Group> g) { r.push_back({n, std::move(m), std::move(g)}); };
        add(1, damageKind(), T({S(nb({"PART"}), {prefix("PIEC")})}));
        add(2, begins({"HOLO"}), T({S(nb({"HALO"}), {whole("FOG01_S01")})}));
        add(3, begins({"BSPRTEX"}),
            T({S(nb({"PIEC04*"}), {prefix("PIEC04_")}), S(nb({"PIEC05*"}), {prefix("PIEC05_")}),
               S(nb({"PIEC02*"}), {prefix("PIEC02_")}), S(nb({"PIEC03*"}), {prefix("PIEC03_")})}));
        add(4, begins({"BSPRTEX"}), T({S(nb({"BIT"}), {whole("DEFA01_S01")})}));
        // anyName() accepts an empty name too, so each submesh of a GHOST model leaves this row as
        // "HEAD01#S01".
        add(5, begins({"GHOST"}), T({S(anyName(), {whole("HEAD01#S01")})}));
        add(6, begins({"ECARG3"}), T({S(nb({"NOZL01_"}), {whole("NOZL01!S01")})}));
        // Drops the old number of a GLAS name. Rows that create numbered GLAS names, such as 33,
        // 34 and 77, must stay below this one, or their "GLAS02#S01" would fall back to
        // "GLAS01#S01".
        add(7, anyModel(), T({S(nb({"GLAS"}), {whole("GLAS01#S01")})}));
        add(8, begins({"COMET"}), T({S(nb({"ASS"}), {whole("GLAS01#S01")}), S(nb({"ATMO"}), {whole("ATMO01)S01")})}));
        // On BASE1L1, "DOOR01@S01" becomes "ENRG01@S01" and then "ENRG01#S01"; row 16 does the
        // same for the L2 models.
        add(9, begins(baseModels("L1")), T({S(nbh({"DOOR"}, '@'), {prefix("ENRG"), swap('@', '#')})}));
        add(10, begins({"FOGBASE"}), T({S(nb({"INTR"}), {prefix("INIT")}), S(nb({"DOOR"}), {prefix("DROR")})}));
        add(11, begins({"DSTRAL"}), names({{"GUN01!S010", "TIP01*S01"}, {"GUN02!S010", "TIP01*S01"}}));
        // Position 5 follows a three-letter code and two digits: "ARM01_S01" becomes "ARM01*S01",
        // while a bare "ARM" stays as it is.
        add(12, begins({"MDSHP", "MDSTR"}), T({S(nb({"ARM"}), {at(5, '*')})}));
        add(13, begins({"MPTAL"}), T({S(nb({"BURS"}), {whole("BURS01#S01")})}));
        add(14, begins({"MAFGT"}), names({{"GUN02:S02", "GUN01:S01"}}));
        add(15, begins({"MTOUR"}), F({S(nb({"TOP"}), {whole("GLAS01#S01")}), S(nhas('#'), {prefix("GLAS")})}));
        add(16, begins(baseModels("L2")), T({S(nbh({"DOOR"}, '@'), {prefix("ENRG"), swap('@', '#')})}));
        // Has to come before row 18: "INTR01*S00" becomes "ITER01*S01", which no longer begins
        // with INTR, whereas row 18 would make it "ITRN01*S00".
        add(17, begins({"EBASE4L2"}),
            T({S(nis({"INTR01*S00"}), {whole("ITER01*S01")}), S(nb({"object"}), {whole("ENRG01#S01")})}));
        add(18, begins(baseModels("L2")), T({S(nbh({"INTR"}, '*'), {prefix("ITRN")})}));
        // "DOOR01@S01" becomes "BASE01@S01" and then "BASE01_S01".
        add(19, begins(baseModels("L3")), T({S(nb({"DOOR01@"}), {prefix("BASE"), at(6, '_')})}));
        add(20, begins({"ANOMALYREF"}), T({S(anyName(), {whole("VORT01_S01")})}));
        add(21, begins({"VORT5"}), T({S(nb({"VORT"}), {whole("VORT01%S01")})}));
        // The new name is an interim one. Row 39 turns "BOST10#S01" into "BCAP01#S01", and row 81
        // turns that into "BCAP01_S01".
        add(22, begins({"MISL"}), names({{"BOST02#S01", "BOST10#S01"}}));
        add(23, begins({"MBASE", "ACOCON"}), T({S(nb({"INTR"}), {prefix("INRT")})}));
        add(24, begins({"MBASE", "CAVE", "FOGBASE"}), T({S(nb({"ASS"}), {prefix("FOG")})}));
        add(25, begins({"ASSSHP"}), T({S(nb({"ASS02"}), {whole("CRSP01%S01")})}));
        // The steps must stay one group: "BODY02*S01" from the first contains '*', so a separate
        // second step would turn it into "BODY01*S01".
        add(26, is({"ALIENH"}),
            F({S(nb({"BODY04", "BODY03", "NOZE01"}), {whole("BODY02*S01")}), S(nhas('*'), {whole("BODY01*S01")})}));
        add(27, begins({"ALIEN"}),
            F({S(nis({"SILO01#S01"}), {prefix("GLAS")}), S(nis({"SILO02#S01"}), {prefix("SILO01")})}));
        add(28, begins({"BLDR"}),
            F({S(nis({"TIP01_S01"}), {whole("NOZL01;S01")}), S(nis({"MID01_S01"}), {whole("NOZL01^S01")}),
               S(nis({"HEAD01_S01"}), {whole("NOZL01!S01")})}));
        add(29, begins({"CARG"}),
            F({S(nis({"TIP01_S01"}), {whole("NOZL01;S01")}), S(nis({"MID01_S01"}), {whole("NOZL01^S01")}),
               S(nis({"HEAD01_S01"}), {whole("NOZL01!S01")})}));
        add(30, begins({"EBLDR"}),
            F({S(nis({"TIP01_S01"}), {whole("NOZL01;S01")}), S(nis({"MID01_S01"}), {whole("NOZL01!S01")}),
               S(nis({"TUBE01_S01"}), {whole("NOZL01^S01")})}));
        add(31, begins({"ALFGT"}), names({{"SHIP01*S01", "BOOS01*S01"}}));
        add(32, begins({"AMFGT", "AHFGT"}), T({S(nb({"SHIP01"}), {whole("BOOS01*S01")})}));
        add(33, begins({"MBASE4"}),
            T({S(nb({"TOUR"}), {prefix("GLAS")}), S(nb({"TPTR"}), {prefix("GLAS")}), S(nb({"TOP"}), {whole("GLAS05#S01")}),
               S(nb({"SPHR01"}), {whole("GLAS06#S01")})}));
        add(34, begins({"MQEL"}),
            T({S(nis({"TOP01#S01"}), {whole("GLAS01#S01")}), S(nis({"TOP02#S01"}), {whole("GLAS02#S01")}),
               S(nb({"SPHR01"}), {whole("GLAS03#S01")}), S(nb({"SPHR03"}), {whole("GLAS04#S01")})}));
        add(35, begins({"MMHIR"}), T({S(nb({"MHIR"}), {whole("GLAS01#S01")})}));
        add(36, begins({"MABSE"}), names({{"GLASS01#S0", "GLAS01#S01"}}));
        // On ALIENH, row 26 has already turned NOZE01 names into "BODY02*S01", so the NOZE01 step
        // here acts on the other ALIEN models. Row 42 then brings a result with '*', such as
        // "BOOS01*S02", to "BOOS01*S01".
        add(37, begins({"ALIEN"}),
            T({S(nb({"BACK01"}), {prefix("BOOS01")}), S(nb({"NOZE01"}), {prefix("BOOS01")}),
               S(nb({"NOSE01"}), {prefix("BOOS01")})}));
        add(38, begins({"ESPHERE"}), T({S(nb({"BLAS"}), {prefix("SHCK")})}));
        // The five-character prefix leaves the raised digit at position 5 alone: "BOST14^S01"
        // becomes "BOST15^S01" and then "BCAP05^S01".
        add(39, anyModel(), T({S(nb({"BOST1"}), {raise(5), prefix("BCAP0")})}));
        add(40, begins({"EDSTR1"}), T({S(nb({"BCAP03"}), {prefix("BCAP01")})}));
        add(41, begins({"ERECON", "ESAT"}), T({S(nb({"BCAP02"}), {prefix("BCAP01")})}));
        // ETRNS and EMFGT are shut out of the CPIT step alone; the BOOS and NOSE steps still apply
        // to them.
        add(42, anyModel(),
            T({S(nbh({"BOOS"}, '*'), {whole("BOOS01*S01")}),
               S(nbh({"CPIT"}, '*'), {whole("LGT01*S01")}, notBegins({"ETRNS", "EMFGT"})),
               S(nbh({"NOSE"}, '*'), {whole("LGT01*S01")})}));
        add(43, begins(baseList()), baseRules());
        add(44, begins({"DUST"}), T({S(anyName(), {swap('_', '#')})}));
        add(45, begins({"SPHERE"}), T({S(anyName(), {whole("ZONE01#S01")})}));
        // Needs the BCAP names that row 39 makes: on CMDO, "BOST14^S01" arrives as "BCAP05^S01"
        // and becomes "SILO01^S01", while "BOST10^S01" arrives as "BCAP01^S01" and becomes
        // "BCAP05^S01".
        add(46, begins({"CMDO"}),
            T({S(nis({"CLAW01!S02"}), {whole("CLAW03!S01")}), S(nis({"CLAW01_S02"}), {whole("CLAW03!S01")})}) +
                F({S(nb({"BCAP05"}), {prefix("SILO01")}), S(nb({"BCAP01"}), {prefix("BCAP05")})}));
        add(47, begins({"ECMDO"}), names({{"GUN01_S01", "GUN01!S01"}}));
        // Row 5 of the second pass takes the added E off again, so the two rows must change
        // together: "POD05_S01" becomes "EPOD05_S01" here and "POD05!S01" there.
        add(48, begins({"ETRTR"}), T({S(nb({"POD"}), {head("EPOD")})}));
        add(49, begins({"MISL"}), names({{"BOST02^S01", "BCAP01^S01"}}));
        // Row 83 looks for the '#' written here, so a LOGO name ends the pass as "LOGO_S01"
        // whatever its number was.
        add(50, anyModel(), T({S(nb({"LOGO"}), {whole("LOGO01#S01")})}));
        add(51, anyModel(), T({S(nb({"LGT"}), {at(4, '1')})}));
        add(52, begins({"HFGT", "EHFGT"}), T({S(nb({"DOOR"}), {whole("ZOOR01_S01")}), S(nb({"INTR"}), {whole("INTE01*S01")})}));
        add(53, begins({"AFGT3"}), T({S(nb({"TPDO"}), {swap('*', '!')})}));
        // "PIEC03*S10" needs its own step because replacing just the last character would give
        // "PIEC03*S11". Other names keep all but their last character: "GUN02_S04" becomes
        // "GUN02_S01".
        add(54, begins({"DSTR1X"}), F({S(nis({"PIEC03*S10"}), {whole("PIEC03*S01")}), S(anyName(), {last('1')})}));
        // Must run before row 75, which renumbers TPDO codes: "ETDO01*S01" becomes "TPDO01!S01"
        // here and "TPDO03!S01" there.
        add(55, begins({"EAFGT3"}), T({S(nb({"ETDO"}), {prefix("TPDO"), swap('*', '!')})}));
        add(56, begins({"MINP"}), names({{"BODY02*B01", "BOOS01*S01"}}));
        // Row 51 has already set the second digit to 1, so "LGT02*S01" arrives as "LGT01*S01" and
        // leaves as "BOOS01*S01".
        add(57, begins({"LFGT"}), T({S(nb({"LGT"}), {head("BOOS")})}));
        add(58, begins({"CRUS"}),
            names({{"BOOS01*K01", "BOOS01*F01"}, {"BODY01*K01", "BODY01*F01"}, {"BODY02*K01", "BODY02*F01"},
                   {"CONN01*K01", "CONN01*F01"}, {"CONN02*K01", "CONN02*F01"}, {"PLOT01#S04", "CRAP01#S01"},
                   {"PARK02#S01", "PARK02#S02"}, {"PARK02;S01", "PARK02;S02"}, {"PARK02:S01", "PARK02:S02"},
                   {"PARK03#S01", "PARK03#S03"}, {"PARK03;S01", "PARK03;S03"}, {"PARK03:S01", "PARK03:S03"},
                   {"PARK04#S01", "PARK04#S04"}, {"PARK04;S01", "PARK04;S04"}, {"PARK04:S01", "PARK04:S04"}}));
        add(59, begins({"SDCK"}),
            T({S(nis({"INS01*S01", "INS01*S02", "HAB01*S01", "HAB01*S02", "HAB02*S02", "HAB02*S01", "PANL01*S01",
                      "PANL01*S02", "PANL02*S01", "PANL02*S02"}),
                 {whole("INTR01*S01")})}));
        add(60, begins({"ESDCK"}), T({S(nb({"PANL0"}), {whole("INTR01*S01")}), S(nis({"RIB06*S01"}), {whole("INTR01*S01")})}));
        // The first three pairs form a ring, 02 to 01 to 03 to 02, of which a name takes one step.
        // INTM names join the INTR names here, in time for row 76 to renumber them: "INTM01*S01"
        // becomes "INTR01*S01" and then "INTR03*S01".
        add(61, begins({"SPRT"}),
            chain({{"ENRG02", "ENRG01"}, {"ENRG01", "ENRG03"}, {"ENRG03", "ENRG02"}, {"ENRG08", "ENRG07"},
                   {"ENRG07", "ENRG08"}}) +
                T({S(nb({"INTM"}), {prefix("INTR")})}));
        add(62, begins({"MFGT1"}), chain({{"MISS03", "MISS04"}, {"MISS04", "MISS03"}, {"MISS05", "MISS06"}, {"MISS06", "MISS05"}}));
        add(63, begins({"MFGT"}), names({{"GUN04;S010", "GUN03;S01"}}));
        add(64, begins({"EMREC"}), T({S(nb({"MISS"}), {prefix("MINE")})}));
        add(65, begins({"MREC"}), T({S(nb({"MISS"}), {prefix("MINE")})}));
        add(66, begins({"AFGT1"}),
            chain({{"MISS03", "MISS04"}, {"MISS04", "MISS03"}, {"MISS07", "MISS08"}, {"MISS08", "MISS07"},
                   {"MISS16", "MISS09"}, {"MISS15", "MISS10"}, {"MISS09", "MISS15"}, {"MISS10", "MISS16"},
                   {"MISS12", "MISS13"}, {"MISS11", "MISS14"}, {"MISS14", "MISS12"}, {"MISS13", "MISS11"}}));
        add(67, begins({"HFGT1"}),
            chain({{"MISS08", "MISS01"}, {"MISS06", "MISS02"}, {"MISS07", "MISS03"}, {"MISS01", "MISS04"},
                   {"MISS02", "MISS06"}, {"MISS03", "MISS07"}, {"MISS04", "MISS08"}, {"MISS12", "MISS14"},
                   {"MISS11", "MISS15"}, {"MISS10", "MISS16"}, {"MISS13", "MISS12"}, {"MISS09", "MISS13"},
                   {"MISS15", "MISS10"}, {"MISS14", "MISS11"}, {"MISS16", "MISS09"}}));
        add(68, begins({"DSTR"}),
            chain({{"MISS06", "MISS01"}, {"MISS07", "MISS02"}, {"MISS05", "MISS03"}, {"MISS08", "MISS04"},
                   {"MISS09", "MISS05"}, {"MISS10", "MISS06"}, {"MISS02", "MISS09"}, {"MISS04", "MISS10"},
                   {"MISS01", "MISS07"}, {"MISS03", "MISS08"}}));
        add(69, begins({"EHFGT1"}), chain({{"MISS03", "MISS04"}, {"MISS04", "MISS03"}}));
        add(70, begins({"EAFGT1"}),
            chain({{"MISS03", "MISS07"}, {"MISS02", "MISS04"}, {"MISS04", "MISS08"}, {"MISS06", "MISS02"},
                   {"MISS08", "MISS06"}, {"MISS07", "MISS03"}}));
        add(71, begins({"EMFGT1"}), chain({{"MISS02", "MISS01"}, {"MISS01", "MISS02"}}));
        add(72, begins({"TRTR"}),
            chain({{"POD12", "POD03"}, {"POD01", "POD09"}, {"POD11", "POD02"}, {"POD02", "POD08"}, {"POD10", "POD01"},
                   {"POD03", "POD07"}, {"POD09", "POD04"}, {"POD04", "POD10"}, {"POD08", "POD05"}, {"POD05", "POD11"},
                   {"POD07", "POD06"}, {"POD06", "POD12"}}));
        add(73, begins({"ETRTR"}), chain({{"POD04", "POD06"}, {"POD06", "POD04"}}));
        add(74, begins({"AFGT3"}), chain({{"TPDO01", "TPDO02"}, {"TPDO02", "TPDO01"}}));
        add(75, begins({"EAFGT3"}),
            chain({{"TPDO01", "TPDO03"}, {"TPDO02", "TPDO04"}, {"TPDO04", "TPDO01"}, {"TPDO03", "TPDO02"}}));
        add(76, begins({"SPRT"}),
            chainOnTags({"DOOR", "INTR", "PARK", "PLOT"}, {{"03", "02"}, {"07", "08"}, {"01", "03"}, {"02", "01"}, {"08", "07"}}));
        add(77, begins({"ESPRTI"}), T({S(nb({"GLAC"}), {prefix("GLAS")})}));
        // On ESPRT models "PLOT05;S01" becomes "PLOT03;S03", since the berth digit at the end
        // follows the new number.
        add(78, begins({"ESPRT"}),
            chain({{"ENRG03", "ENRG05"}, {"ENRG05", "ENRG03"}, {"ENRG06", "ENRG04"}, {"ENRG04", "ENRG06"}}) +
                chainOnTags({"DOOR", "INTR", "PARK", "PLOT"}, {{"05", "03"}, {"04", "06"}, {"06", "04"}, {"03", "05"}}));
        add(79, begins({"ECRUS"}), T({S(anyName(), {logLine("ECRUS mesh [%s]")})}));
        // The test finds '#' anywhere, but the edit writes position 6, where it stands in a name
        // such as "BEAM01#S01".
        add(80, notBegins({"ECMDO", "CMDO"}), T({S(nbh({"BEAM"}, '#'), {at(6, '_')})}));
        add(81, anyModel(), T({S(nbh({"BCAP"}, '#'), {whole("BCAP01_S01")})}));
        add(82, anyModel(), T({S(nbh({"SPOT"}, '#'), {whole("SPOT_S01")})}));
        add(83, anyModel(), T({S(nbh({"LOGO"}, '#'), {whole("LOGO_S01")})}));
        add(84, begins({"CMDO", "ECMDO"}), T({S(nb({"BOX"}), {at(5, '_')})}));
        // Kept last so that the rows keyed on DOOR still find their names: on SPRT, "DOOR03#S01"
        // is renumbered to "DOOR02#S01" by row 76 before it becomes "ENRG02#S01" here.
        add(85, notBegins({"TRPOD", "ETRPOD"}), T({S(nbNotAt6({"DOOR"}, '@'), {prefix("ENRG")})}));
        return r;
    }();
    return rows;
}

// Models whose guns keep their "!" (second pass, row 16).
const Codes& gunShipCodes() {
    // These are prefixes, so CRUS covers CRUS1X as well, but ECRUS needs an entry of its own.
    static const Codes codes = {"CMDO", "ALIENH", "ALIENC", "MDSHP", "MDSTR", "ADSTR", "AMTHR", "CSHP", "CRUS",
                                "DSTR", "TURT",   "ECMDO",  "ECSHP", "ECRUS", "EDSTR", "ETURT", "EBLDR"};
    return codes;
}

std::vector<Group> launchersToGuns() {
    std::vector<Step> steps;
    static const char* const kMiss[8] = {"MISS01", "MISS02", "MISS03", "MISS04", "MISS05", "MISS06", "MISS07", "MISS08"};
    static const char* const kGun[8] = {"GUN01!S01", "GUN02!S01", "GUN03!S01", "GUN04!S01",
                                        "GUN05!S01", "GUN06!S01", "GUN07!S01", "GUN08!S01"};
    // The two arrays pair up by index. The whole name is replaced, so "MISS03:S02" becomes
    // "GUN03!S01" and its old ending is lost.
    for (int i = 0; i < 8; ++i) steps.push_back(S(nb({kMiss[i]}), {whole(kGun[i])}));
    return T(std::move(steps));
}

const std::vector<Row>& secondPass() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        auto add = [&](int n, ModelTest m, std::vector<Group> g) { r.push_back({n, std::move(m), std::move(g)}); };
        // Comes first so that later rows need to look for '*' only: on DSTRALD a '+' becomes '*'
        // here and '_' in row 11.
        add(1, anyModel(), T({S(anyName(), {swap('+', '*')})}));
        // Just one character is replaced, and '^' is tried before ':' wherever they stand:
        // "HULL01^:S01" becomes "HULL01_:S01".
        add(2, begins({"CRUS1X"}), T({S(anyName(), {firstOf("^:;!", '_')})}));
        add(3, begins({"CORR"}), T({S(nb({"INTR"}), {prefix("CHBR")})}));
        add(4, begins({"TRTR"}), T({S(nb({"POD"}), {swap('_', '!')})}));
        add(5, begins({"ETRTR"}), T({S(nb({"EPOD"}), {dropFirst(), swap('_', '!')})}));
        // On MDSTR, "SIDE01+S01" also ends with '_', because row 1 has made its '+' a '*'.
        add(6, begins({"MDSTR"}), T({S(nb({"SIDE"}), {swap('*', '_')})}));
        // Both steps can act on one name: "BODY03*S02" becomes "BODY01*S01" and then "BODY01!S01".
        add(7, begins({"CMDO"}),
            T({S(nbh({"BODY"}, '*'), {whole("BODY01*S01")}), S(notEmpty(), {swap('_', '!'), swap('*', '!')})}));
        add(8, begins({"ECMDO"}), T({S(notEmpty(), {swap('_', '!'), swap('*', '!')})}));
        // Rows 7 and 8 match these two models by prefix as well, so this row must follow them to
        // turn the first '!' into '_'.
        add(9, is({"CMDOREF", "ECMDOREF"}), T({S(anyName(), {swap('!', '_')})}));
        // Feeds row 16, which does not exclude LFGT: "GUN01_S01" becomes "GUN01!S01" here and
        // "TUB01_S01" there.
        add(10, begins({"LFGT"}), T({S(nb({"GUN0"}), {swap('_', '!')})}));
        add(11, begins({"DSTRALD", "MFGTALD"}), T({S(anyName(), {swap('*', '_')})}));
        add(12, begins({"TURT"}), names({{"GUN02_S01", "GUN02!S01"}}) + launchersToGuns());
        add(13, begins({"ETURT"}), launchersToGuns());
        add(14, begins({"EHFGT"}), T({S(nb({"GUN0"}), {swap('_', '!')})}));
        add(15, is({"PLANDEAD", "PDEAD", "MDEAD"}), T({S(nb({"ATMO"}), {whole("ATMO01)S01")})}));
        // Last, so that it sees each '!' the rows above have written. "GUN01!S01" becomes
        // "TUB01*S01" on MAFGT, MDFGT and MMFGT models and "TUB01_S01" on the others this row
        // accepts; BLDR is shut out by its exact name alone.
        add(16, notBegins(gunShipCodes(), {"BLDR"}),
            F({S(nbh({"GUN"}, '!'), {swap('!', '*'), prefix("TUB")}, begins({"MAFGT", "MDFGT", "MMFGT"})),
               S(nbh({"GUN"}, '!'), {swap('!', '_'), prefix("TUB")})}));
        return r;
    }();
    return rows;
}

std::string sApply(const std::vector<Row>& rows, const cssObjMesh* owner, std::string name) {
    for (const Row& row : rows) {
        if (!row.model.bMatches(owner)) continue;
        for (const Group& group : row.groups)
            for (const Step& step : group) {
                // Tests the current name, not the one passed in, so a step sees the edits of
                // earlier groups and rows.
                if (!step.model.bMatches(owner) || !step.name.bMatches(name)) continue;
                for (const Edit& e : step.edits) e.vApply(name);
                // Leaves this group only; the row's next group still runs.
                break;
            }
    }
    return name;
}

}  // namespace

std::string Pod_sRenameByModel(const cssObjMesh* owner, const std::string& name) {
    std::string upper = name;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return sApply(firstPass(), owner, upper);
}

// Keeps the letter case it is given; the codes match in either case, and the characters its rows
// search for are punctuation.
std::string Pod_sFixTokensByModel(const cssObjMesh* owner, const std::string& name) {
    return sApply(secondPass(), owner, name);
}

void PodSubmesh::vRenameByModel() {
    TraceOut(kSource, __LINE__, 1);
    // The passes work on a std::string copy of acName, so writing the result back cannot disturb
    // their input. A rename may lengthen the name, hence the buffer size in the call.
    qel::copyText(acName, sizeof acName, Pod_sRenameByModel(pOwner, acName).c_str());
}

void PodSubmesh::vFixTokensByModel() {
    TraceOut(kSource, __LINE__, 1);
    qel::copyText(acName, sizeof acName, Pod_sFixTokensByModel(pOwner, acName).c_str());
}
