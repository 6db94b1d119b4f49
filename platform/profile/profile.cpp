#include "platform/profile/profile.h"

#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Profile files are small; anything larger than this is refused rather than
// loaded (and never rewritten).
constexpr size_t kMaxProfileBytes = size_t(16) << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line {
    size_t begin = 0;   // first byte of the line
    size_t end = 0;     // end of the content (before "\r\n" or "\n")
    size_t next = 0;    // first byte after the line ending
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key
    std::string_view value;  // key value (trimmed, quotes kept)
};

// One parsed file. The views of the lines point into `text`.
struct Document {
    std::string text;
    std::vector<Line> lines;
    bool existed = false;
    // Folded section name -> its first header; per header, folded key -> its
    // first line. Built by parse(), so every look-up is one hash probe.
    std::unordered_map<std::string, long> sectionIndex;
    std::unordered_map<long, std::unordered_map<std::string, long>> keyIndex;

    void parse() {
        lines.clear();
        size_t pos = 0;
        // A UTF-8 byte order mark written by some editors is not part of the
        // first line's name.
        size_t start = (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) ? 3 : 0;
        pos = start;
        while (pos < text.size()) {
            Line ln;
            ln.begin = pos;
            size_t nl = text.find('\n', pos);
            if (nl == std::string::npos) {
                ln.end = text.size();
                ln.next = text.size();
            } else {
                ln.end = (nl > pos && text[nl - 1] == '\r') ? nl - 1 : nl;
                ln.next = nl + 1;
            }
            classify(ln);
            lines.push_back(ln);
            pos = ln.next;
        }
        buildIndex();
    }

    void buildIndex() {
        sectionIndex.clear();
        keyIndex.clear();
        long header = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& ln = lines[i];
            if (ln.kind == LineKind::Section) {
                auto [at, fresh] = sectionIndex.emplace(folded(ln.name), long(i));
                header = fresh ? long(i) : -2;  // a repeated header: its keys are never looked up
            } else if (ln.kind == LineKind::Key && header >= 0) {
                keyIndex[header].emplace(folded(ln.name), long(i));
            }
        }
    }

    void classify(Line& ln) const {
        std::string_view body = trim(std::string_view(text).substr(ln.begin, ln.end - ln.begin));
        if (body.empty()) {
            ln.kind = LineKind::Blank;
        } else if (body[0] == ';') {
            ln.kind = LineKind::Comment;
        } else if (body[0] == '[') {
            size_t close = body.find(']');
            std::string_view name = body.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            ln.kind = LineKind::Section;
            ln.name = trim(name);
        } else {
            size_t eq = body.find('=');
            if (eq == std::string_view::npos) {
                ln.kind = LineKind::Other;
            } else {
                ln.kind = LineKind::Key;
                ln.name = trim(body.substr(0, eq));
                ln.value = trim(body.substr(eq + 1));
            }
        }
    }

    // Index of the first header of the section, or -1.
    long findSection(std::string_view name) const {
        auto it = sectionIndex.find(folded(name));
        return it == sectionIndex.end() ? -1 : it->second;
    }

    // One past the last line of the section whose header is at `header`.
    size_t sectionEnd(long header) const {
        size_t i = size_t(header) + 1;
        while (i < lines.size() && lines[i].kind != LineKind::Section) ++i;
        return i;
    }

    long findKey(long header, std::string_view key) const {
        if (header < 0) return -1;
        auto section = keyIndex.find(header);
        if (section == keyIndex.end()) return -1;
        auto it = section->second.find(folded(key));
        return it == section->second.end() ? -1 : it->second;
    }

    // The line ending new lines get: the file's first one, CR LF for a new file.
    std::string lineEnding() const {
        size_t nl = text.find('\n');
        if (nl == std::string::npos) return "\r\n";
        return (nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
    }
};

enum class LoadResult { Loaded, Missing, Failed };

// What identifies one version of a file on disk.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {}, ctime = {};
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool stampOf(const std::string& path, FileStamp& stamp) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

// Files parsed once and kept while they stay unchanged on disk: a run of
// look-ups in one file (the settings load reads some 700 keys) reads and
// parses it once. A few files are kept, the least recently used go first.
struct CacheEntry {
    std::string path;
    FileStamp stamp;
    std::shared_ptr<const Document> doc;
};
constexpr size_t kCachedFiles = 8;
std::mutex g_cacheLock;
std::list<CacheEntry> g_cache;  // most recently used first

void remember(const std::string& path, const FileStamp& stamp, std::shared_ptr<const Document> doc) {
    for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
        if (it->path == path) {
            g_cache.erase(it);
            break;
        }
    }
    g_cache.push_front({path, stamp, std::move(doc)});
    if (g_cache.size() > kCachedFiles) g_cache.pop_back();
}

LoadResult load(const char* fileName, std::shared_ptr<const Document>& out) {
    static const auto kEmpty = std::make_shared<const Document>();
    out = kEmpty;
    if (fileName == nullptr || fileName[0] == '\0') return LoadResult::Failed;
    const std::string path = qel::fs::resolve(fileName);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? LoadResult::Missing : LoadResult::Failed;
    FileStamp stamp;
    if (!stampOf(path, stamp)) return LoadResult::Failed;  // a folder or device in the file's place
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
            if (it->path == path && it->stamp == stamp) {
                out = it->doc;
                g_cache.splice(g_cache.begin(), g_cache, it);
                return LoadResult::Loaded;
            }
        }
    }
    std::vector<unsigned char> bytes;
    if (!qel::fs::readFile(path, bytes, kMaxProfileBytes)) return LoadResult::Failed;
    auto doc = std::make_shared<Document>();
    doc->text.assign(bytes.begin(), bytes.end());
    doc->existed = true;
    doc->parse();
    // The stamp taken before the read: a change during it shows at the next call.
    std::lock_guard<std::mutex> guard(g_cacheLock);
    remember(path, stamp, doc);
    out = std::move(doc);
    return LoadResult::Loaded;
}

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

DWORD copyOut(std::string_view text, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t n = text.size() < size_t(size) - 1 ? text.size() : size_t(size) - 1;
    if (n) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return DWORD(n);
}

// Writes a zero-separated list ending with two zeros. Cut lists return
// size - 2, as the system does.
DWORD copyList(const std::vector<std::string>& items, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    const size_t limit = size_t(size) - 2;  // room for characters before the final zeros
    for (const std::string& item : items) {
        if (pos + item.size() + 1 > size_t(size) - 1) {
            size_t room = limit > pos ? limit - pos : 0;
            if (room) std::memcpy(buffer + pos, item.data(), room < item.size() ? room : item.size());
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + pos, item.data(), item.size());
        pos += item.size();
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    if (pos == 0) buffer[1] = '\0';  // an empty list is two zeros as well
    return DWORD(pos);
}

bool hasLineBreak(const char* s) { return s && (std::strchr(s, '\n') || std::strchr(s, '\r')); }

// Writes `text` as the file and makes it the cached version (the next write
// of a run needs no read).
BOOL storeText(const std::string& path, std::string text) {
    if (!qel::fs::writeFileAtomic(path, text)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    FileStamp stamp;
    if (stampOf(path, stamp)) {
        // Parsed where it will stay: the lines' views point into its text.
        auto written = std::make_shared<Document>();
        written->text = std::move(text);
        written->existed = true;
        written->parse();
        std::lock_guard<std::mutex> guard(g_cacheLock);
        remember(path, stamp, std::move(written));
    }
    return TRUE;
}

}  // namespace

// --- Batches ---------------------------------------------------------------------

struct ProfileWriteBatch::Edit {
    std::string section;  // trimmed
    std::string key;      // trimmed; empty with deleteSection
    std::string value;
    bool deleteSection = false;
    bool deleteKey = false;
};

struct ProfileWriteBatch::State {
    std::string path;  // resolved
    std::vector<Edit> edits;
    ProfileWriteBatch::State* outer = nullptr;
    bool joined = false;
};

namespace {

thread_local ProfileWriteBatch::State* t_batch = nullptr;

ProfileWriteBatch::State* batchFor(const char* fileName) {
    if (!t_batch || !fileName || !*fileName) return nullptr;
    const std::string path = qel::fs::resolve(fileName);
    for (ProfileWriteBatch::State* b = t_batch; b; b = b->outer)
        if (b->path == path) return b;
    return nullptr;
}

// What the collected writes make of one section: its final keys in the order
// they were first written, and whether the section was deleted on the way.
struct SectionPlan {
    std::string name;
    bool deleted = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> keys;  // key, value (none: delete)
    std::unordered_map<std::string, size_t> index;                        // folded key -> keys entry
    std::vector<bool> done;                                                // written into the file
    bool set = false;     // a value was written since the start or the last delete of the section
    bool inFile = false;  // the file has the section (its first header) and it stays
};

// Applies `edits` to `doc` in one pass over its lines: the same result as
// applying them one at a time, in time linear in the file.
std::string applyEdits(const Document& doc, const std::vector<ProfileWriteBatch::Edit>& edits) {
    std::vector<SectionPlan> plans;
    std::unordered_map<std::string, size_t> planOf;  // folded section -> plans entry
    for (const auto& e : edits) {
        const std::string fs = folded(e.section);
        auto [it, fresh] = planOf.emplace(fs, plans.size());
        if (fresh) {
            plans.emplace_back();
            plans.back().name = e.section;
        }
        SectionPlan& plan = plans[it->second];
        if (e.deleteSection) {
            plan.deleted = true;
            plan.set = false;
            plan.keys.clear();
            plan.index.clear();
            continue;
        }
        std::optional<std::string> value;
        if (!e.deleteKey) {
            value = e.key + "=" + e.value;
            plan.set = true;
        }
        auto [k, kfresh] = plan.index.emplace(folded(e.key), plan.keys.size());
        if (kfresh)
            plan.keys.emplace_back(e.key, std::move(value));
        else
            plan.keys[k->second].second = std::move(value);
    }
    for (SectionPlan& plan : plans) plan.done.assign(plan.keys.size(), false);

    const std::string eol = doc.lineEnding();
    const std::string_view text(doc.text);
    // Per section with a plan (its first header only, as look-ups see it):
    // the line after which new keys go (its last key, or the header).
    std::unordered_map<size_t, SectionPlan*> planAtHeader;
    std::unordered_map<size_t, SectionPlan*> insertAfter;
    for (auto& [fs, header] : doc.sectionIndex) {
        auto p = planOf.find(fs);
        if (p == planOf.end()) continue;
        SectionPlan* plan = &plans[p->second];
        planAtHeader[size_t(header)] = plan;
        size_t after = size_t(header);
        auto keys = doc.keyIndex.find(header);
        if (keys != doc.keyIndex.end())
            for (const auto& [k, line] : keys->second)
                if (size_t(line) > after) after = size_t(line);
        if (!plan->deleted) {
            insertAfter[after] = plan;
            plan->inFile = true;
        }
    }

    std::string out;
    out.reserve(doc.text.size() + edits.size() * 32);
    const size_t bomEnd = (doc.text.size() >= 3 && doc.text.compare(0, 3, "\xEF\xBB\xBF") == 0) ? 3 : 0;
    out.append(text.substr(0, bomEnd));
    SectionPlan* current = nullptr;  // the plan of the section being copied (first header only)
    bool skipping = false;           // inside a deleted section
    const std::unordered_map<std::string, long>* currentKeys = nullptr;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& ln = doc.lines[i];
        if (ln.kind == LineKind::Section) {
            auto p = planAtHeader.find(i);
            current = p == planAtHeader.end() ? nullptr : p->second;
            skipping = current && current->deleted;
            auto keys = doc.keyIndex.find(long(i));
            currentKeys = keys == doc.keyIndex.end() ? nullptr : &keys->second;
        }
        if (skipping) continue;
        bool written = false;
        if (current && ln.kind == LineKind::Key && currentKeys) {
            const std::string fk = folded(ln.name);
            auto first = currentKeys->find(fk);
            auto k = current->index.find(fk);
            if (first != currentKeys->end() && size_t(first->second) == i && k != current->index.end()) {
                current->done[k->second] = true;
                written = true;
                const auto& value = current->keys[k->second].second;
                if (value) {
                    out += *value;
                    out.append(text.substr(ln.end, ln.next - ln.end));
                }
            }
        }
        if (!written) out.append(text.substr(ln.begin, ln.next - ln.begin));
        auto ins = insertAfter.find(i);
        if (ins != insertAfter.end()) {
            SectionPlan& plan = *ins->second;
            bool ended = ln.next != ln.end;  // the line has its line ending
            for (size_t k = 0; k < plan.keys.size(); ++k) {
                if (plan.done[k] || !plan.keys[k].second) continue;
                if (!ended) out += eol;
                out += *plan.keys[k].second;
                out += eol;
                ended = true;
                plan.done[k] = true;
            }
        }
    }
    // Sections the file does not have (or had and lost to a delete) go at the end.
    for (SectionPlan& plan : plans) {
        // A section written to stays, as its header, even when its keys
        // were deleted again.
        bool any = !plan.inFile && plan.set;
        for (size_t k = 0; k < plan.keys.size(); ++k) any = any || (!plan.done[k] && plan.keys[k].second);
        if (!any) continue;
        if (!out.empty() && out.back() != '\n') out += eol;
        out += '[';
        out += plan.name;
        out += ']';
        out += eol;
        for (size_t k = 0; k < plan.keys.size(); ++k) {
            if (plan.done[k] || !plan.keys[k].second) continue;
            out += *plan.keys[k].second;
            out += eol;
        }
    }
    return out;
}

}  // namespace

ProfileWriteBatch::ProfileWriteBatch(LPCSTR fileName) : state_(new State) {
    state_->path = qel::fs::resolve(fileName ? fileName : "");
    // A batch inside one of the same file joins it: the outer one writes.
    state_->joined = batchFor(fileName) != nullptr;
    if (state_->joined) return;
    state_->outer = t_batch;
    t_batch = state_;
}

ProfileWriteBatch::~ProfileWriteBatch() {
    // Batches end in the reverse order of their start.
    if (!state_->joined && t_batch == state_) t_batch = state_->outer;
    delete state_;
}

BOOL ProfileWriteBatch::commit() {
    if (state_->joined || state_->edits.empty()) return TRUE;
    std::shared_ptr<const Document> loaded;
    if (load(state_->path.c_str(), loaded) == LoadResult::Failed) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::string text = applyEdits(*loaded, state_->edits);
    state_->edits.clear();
    if (text == loaded->text && loaded->existed) return TRUE;  // nothing changed: the file stays untouched
    return storeText(state_->path, std::move(text));
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (buffer == nullptr || size == 0) return 0;
    std::shared_ptr<const Document> loaded;
    LoadResult lr = load(fileName, loaded);
    const Document& doc = *loaded;
    if (lr == LoadResult::Failed) SetLastError(ERROR_INVALID_DATA);
    if (lr == LoadResult::Missing) SetLastError(ERROR_FILE_NOT_FOUND);

    if (section == nullptr) {
        std::vector<std::string> names;
        for (const Line& ln : doc.lines)
            if (ln.kind == LineKind::Section) names.emplace_back(ln.name);
        return copyList(names, buffer, size);
    }
    long header = doc.findSection(trim(section));
    if (key == nullptr) {
        std::vector<std::string> keys;
        if (header >= 0) {
            size_t end = doc.sectionEnd(header);
            for (size_t i = size_t(header) + 1; i < end; ++i)
                if (doc.lines[i].kind == LineKind::Key) keys.emplace_back(doc.lines[i].name);
        }
        return copyList(keys, buffer, size);
    }
    long at = doc.findKey(header, trim(key));
    if (at >= 0) return copyOut(unquote(doc.lines[size_t(at)].value), buffer, size);

    std::string_view def = defaultText ? std::string_view(defaultText) : std::string_view();
    while (!def.empty() && (def.back() == ' ' || def.back() == '\t')) def.remove_suffix(1);
    return copyOut(def, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (section == nullptr || key == nullptr) return UINT(defaultValue);
    char text[64];
    DWORD n = GetPrivateProfileStringA(section, key, "", text, sizeof text, fileName);
    if (n == 0) return UINT(defaultValue);
    return UINT(qel::atoiText(text));
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
    if (buffer == nullptr || size == 0) return 0;
    std::shared_ptr<const Document> loaded;
    load(fileName, loaded);
    const Document& doc = *loaded;
    std::vector<std::string> entries;
    long header = section ? doc.findSection(trim(section)) : -1;
    if (header >= 0) {
        size_t end = doc.sectionEnd(header);
        for (size_t i = size_t(header) + 1; i < end; ++i) {
            const Line& ln = doc.lines[i];
            if (ln.kind != LineKind::Key) continue;
            std::string entry(ln.name);
            entry += '=';
            entry += ln.value;
            entries.push_back(std::move(entry));
        }
    }
    return copyList(entries, buffer, size);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName) {
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, fileName);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr) {
        // All three null only asks to flush a cache; there is none.
        if (key == nullptr && value == nullptr) return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string_view sect = trim(section);
    std::string_view k = key ? trim(key) : std::string_view();
    // Names and values that would change the file's structure are refused.
    if (sect.empty() || hasLineBreak(section) || sect.find(']') != std::string_view::npos ||
        (key && (k.empty() || hasLineBreak(key) || k.find('=') != std::string_view::npos || k[0] == '[' ||
                 k[0] == ';')) ||
        hasLineBreak(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    if (ProfileWriteBatch::State* batch = batchFor(fileName)) {
        ProfileWriteBatch::Edit e;
        e.section = std::string(sect);
        e.key = std::string(k);
        e.deleteSection = key == nullptr;
        e.deleteKey = key != nullptr && value == nullptr;
        if (value) e.value = value;
        batch->edits.push_back(std::move(e));
        return TRUE;
    }

    std::shared_ptr<const Document> loaded;
    LoadResult lr = load(fileName, loaded);
    if (lr == LoadResult::Failed) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Edited below; the cached one stays as it is. The copy's line views still
    // point into the cached text, which `loaded` keeps alive.
    Document doc = *loaded;
    const std::string eol = doc.lineEnding();
    std::string& text = doc.text;
    long header = doc.findSection(sect);

    if (key == nullptr) {  // delete the section
        if (header < 0) return TRUE;
        size_t end = doc.sectionEnd(header);
        size_t from = doc.lines[size_t(header)].begin;
        size_t to = end < doc.lines.size() ? doc.lines[end].begin : text.size();
        text.erase(from, to - from);
    } else if (value == nullptr) {  // delete the key
        long at = doc.findKey(header, k);
        if (at < 0) return TRUE;
        const Line& ln = doc.lines[size_t(at)];
        text.erase(ln.begin, ln.next - ln.begin);
    } else {
        std::string entry(k);
        entry += '=';
        entry += value;
        long at = doc.findKey(header, k);
        if (at >= 0) {
            const Line& ln = doc.lines[size_t(at)];
            text.replace(ln.begin, ln.end - ln.begin, entry);
        } else if (header >= 0) {
            // After the last key of the section, or right after its header.
            size_t end = doc.sectionEnd(header);
            size_t after = size_t(header);
            for (size_t i = size_t(header) + 1; i < end; ++i)
                if (doc.lines[i].kind == LineKind::Key) after = i;
            const Line& ln = doc.lines[after];
            if (ln.next == ln.end)  // last line of the file without a line ending
                text.insert(ln.end, eol + entry);
            else
                text.insert(ln.next, entry + eol);
        } else {
            if (!text.empty() && text.back() != '\n') text += eol;
            text += '[';
            text += sect;
            text += ']';
            text += eol;
            text += entry;
            text += eol;
        }
    }
    return storeText(qel::fs::resolve(fileName), std::move(text));
}
