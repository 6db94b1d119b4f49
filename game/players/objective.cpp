#include "game/players/objective.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"

namespace {

constexpr int32_t kObjectiveVersion = 1;

// Reads the next quoted text whole and keeps what fits in the field (the
// rest is cut): a saved text may be longer than the field it comes back to.
bool bReadCutText(cssStream& s, const char* label, char* out, size_t capacity) {
    if (!qel::bReadRecordLabel(s, label)) return false;
    const int left = std::max(0, s.iGetLength() - s.iGetPos());
    std::vector<char> whole(static_cast<size_t>(left) + 1, '\0');
    if (!s.bReadText(whole.data(), whole.size())) {
        qel::vNoteFailedField(s, label);
        return false;
    }
    const size_t n = std::min(std::strlen(whole.data()), capacity - 1);
    std::memcpy(out, whole.data(), n);
    out[n] = 0;
    return true;
}

}  // namespace

void stcMissionObjective::vSave(cssStream& s) const {
    s << " " << kObjectiveVersion << "\n";
    s << " iId: " << static_cast<int32_t>(iId) << " \n" << " bComplete: " << static_cast<int32_t>(bComplete)
      << " \n" << " bSecret: " << static_cast<int32_t>(bSecret) << " \n" << " bFailed: "
      << static_cast<int32_t>(bFailed) << " \n";
    s << " acSummary: ";
    s.vWriteQuoted(acSummary);
    s << " \n" << " acDescription: ";
    s.vWriteQuoted(acDescription);
    s << " \n" << "\n";
}

bool stcMissionObjective::bLoad(cssStream& s) {
    int32_t version = 0, id = 0, complete = 0, secret = 0, failed = 0;
    s >> version;
    if (s.bFailed()) return false;
    bCheckSaveVersion(version, kObjectiveVersion);
    s >> id >> complete >> secret;
    if (version == 1) s >> failed;
    if (s.bFailed()) {
        s.vNoteFailure("mission objective");
        return false;
    }
    // The texts are read aside so that a failure leaves the objective as it was.
    std::vector<char> summary(sizeof acSummary, '\0'), description(sizeof acDescription, '\0');
    if (!bReadCutText(s, " acSummary: ", summary.data(), summary.size()) ||
        !bReadCutText(s, " acDescription: ", description.data(), description.size())) {
        s.vNoteFailure("mission objective");
        return false;
    }
    iId = id;
    bComplete = complete;
    bSecret = secret;
    bFailed = failed;
    std::memcpy(acSummary, summary.data(), sizeof acSummary);
    std::memcpy(acDescription, description.data(), sizeof acDescription);
    return true;
}
