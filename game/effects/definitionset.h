// The shared machinery of the two definition files ("effects.ini" and
// "weapons.ini"): numbered records of blank-separated key/value pairs turned
// into models, kept in one table per section and owned by one list per file.
// The three loads (every record, the records a ".rce" list names, bringing the
// tables in line with such a list) build what they load aside and only then
// put it in place, so a file or a list that is refused leaves the tables in use
// as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/models/generate.h"
#include "platform/math/d3dtypes.h"

class cssObject;
class cssStream;

// A record of a definition file is at most this many characters.
constexpr int kDefinitionRecordMax = 255;
// A definition file larger than this is refused whole.
constexpr size_t kDefinitionFileMax = size_t(1) << 20;
// The longest model, texture or generated name a record may give.
constexpr size_t kDefinitionNameMax = 31;
// Mesh flags of the generated models.
constexpr uint32_t kGeneratedBase = 0x400000u + 0x4000u;
constexpr uint32_t kGeneratedBillboard = 0x8000u;
constexpr uint32_t kGeneratedSheet = 0x10u;
// The model file of a placeholder entry.
constexpr const char* kDefinitionPlaceholderFile = "dummy.pod";

// What a record asks for, before any model is made (the loaders and the
// tests read it).
struct DefinitionModelPlan {
    bool bPlaceholder = false;  // no usable model name: a placeholder takes the entry
    bool bGenerated = false;
    int iKind = 0;
    uint32_t uFlags = 0;
    std::string sModel;    // the model file, or the generated model's name
    std::string sTexture;  // generated models only
    D3DVECTOR rScale{0.0f, 0.0f, 0.0f};
    int iFrames = 0;
    int iRows = 0;
    bool bSheets = false;  // kind 3: the sheets below instead of frames and rows
    GeneratedSheets sheets;
    const char* pcPreset = "";
    std::string sProblem;  // why a placeholder takes the entry
};

// The pairs of a record, read as the definition files are: a key is found by
// the first occurrence of its text; a missing key gives 0, (0, 0, 0) or an
// empty name.
struct DefinitionRecordReader {
    const char* pcRecord;
    // The name after the key (cut at the next blank); false when the key is
    // missing, gives no name or one longer than kDefinitionNameMax.
    bool bName(const char* key, std::string& out) const;
    int iInt(const char* key) const;
    D3DVECTOR rTriple(const char* key) const;
    // The rest of the record after the key and its blanks (TIP_TEX).
    std::string sRest(const char* key) const;
};

// Turns the model name of a record into a plan of a model file or a generated
// model; the common start of every section's rule. False (the plan a
// placeholder with its reason) when NAME_OBJ gives no plain file name.
bool bDefinitionModelName(const DefinitionRecordReader& r, DefinitionModelPlan& plan);

// The temporary folder the definition files are read from.
const char* pcDefinitionFolder();

// Makes the model a plan asks for (a placeholder for a placeholder plan).
cssObject* pMakeDefinitionModel(const DefinitionModelPlan& plan);
// A new placeholder model.
cssObject* pNewDefinitionPlaceholder();
// An entry counts as a placeholder when its model's name begins with "dummy"
// (any case).
bool bIsDefinitionPlaceholder(const cssObject* model);

// One section of a definition file and the global table it fills.
struct DefinitionSection {
    const char* pcName;
    cssObject** aprTable;
    int iRoom;  // entries of the table with the terminating null
    DefinitionModelPlan (*pfnPlan)(const char* record, float scale);
};

// A ".rce" list of one file: per section, the table's length and the listed
// record numbers.
struct DefinitionUsage {
    struct Section {
        std::string sLabel;
        int iLength = 0;
        std::vector<int> aiListed;
    };
    std::vector<Section> aSections;
};
// Writes the list (heading, then per section label, count, length, numbers).
void vWriteDefinitionUsage(cssStream& s, const char* heading, const DefinitionUsage& usage);

// Counts every change of the models any set holds (freed, replaced by a
// load, dropped by a sync): whoever keeps what it read of a model checks the
// count before it uses it again.
int32_t Definitions_iGeneration();

class DefinitionSet {
public:
    DefinitionSet(const char* file, const char* logLine, std::vector<DefinitionSection> sections,
                  cssObject** list, int listRoom);
    virtual ~DefinitionSet() = default;

    // Frees every model of the list, logging each with the log line, and
    // empties the list and the tables.
    void vFree();
    // Every record of the file in `folder`; false when the file was refused
    // (the tables stay as they were). A missing file leaves the tables empty.
    bool bLoadAll(const char* folder, float scale);
    // The records the stream's list names, placeholders elsewhere; false when
    // the list or the file was refused (nothing changes then).
    bool bLoadListed(const char* folder, cssStream& s, float scale);
    // Brings the tables in line with the stream's list; false when refused.
    bool bSync(const char* folder, cssStream& s, float scale);
    // Reads the list of this file's sections from the stream (the heading
    // first); false (the stream failed, naming why) when it is refused.
    bool bReadUsage(cssStream& s, DefinitionUsage& out, int listed) const;

    // The problems of the last load, each naming the file and its line.
    const std::vector<std::string>& Problems() const { return m_problems; }
    // Models made by the last load or sync.
    int iModelsMade() const { return m_iMade; }
    const std::vector<DefinitionSection>& Sections() const { return m_sections; }

protected:
    // The staged tables of a load, put in place together.
    struct Staging {
        std::vector<std::vector<cssObject*>> tables;
        std::vector<cssObject*> list;
        bool bFull = false;  // the list has no room left
    };
    // A full load may fill a section without reading it (true when it did).
    virtual bool bFillSectionInstead(int /*section*/, Staging& /*staging*/, float /*scale*/) { return false; }
    // Steps of a full load after the sections.
    virtual void vAfterLoadAll(Staging& /*staging*/, float /*scale*/) {}

    bool bAppend(Staging& staging, cssObject* model);
    std::string sPath(const char* folder) const;
    void vProblem(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    const char* m_pcFile;

private:
    // Checks the file before anything is read from it: 0 refused, 1 good,
    // -1 missing.
    int iCheckFile(const std::string& path);
    std::string sRecord(const std::string& path, int section, int number, bool& present) const;
    cssObject* pRecordModel(const std::string& path, int section, int number, float scale);
    int iKeyLine(const std::string& key) const;
    void vInstall(Staging& staging);

    const char* m_pcLogLine;
    std::vector<DefinitionSection> m_sections;
    cssObject** m_aprList;
    int m_iListRoom;
    std::vector<std::string> m_problems;
    std::vector<unsigned char> m_bytes;  // the file as last checked (for line numbers)
    int m_iMade = 0;
};
