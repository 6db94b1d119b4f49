// The rule tables of the per-model fix-ups: ordered rows keyed on the model
// code (the mesh set's name) and the submesh code (the start of the submesh
// name). Codes compare as prefixes without regard to letter case unless a row
// says otherwise; a row sees the name as the rows before it left it.
#pragma once

#include "game/models/pod.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace podrules {

using Codes = std::vector<std::string>;

bool bBeginsAny(const char* name, const Codes& codes);
bool bBeginsAny(const char* name, std::initializer_list<const char*> codes);
bool bIsAny(const char* name, const Codes& names);
bool bIsAny(const char* name, std::initializer_list<const char*> names);
// Codes "<head>1<tail>" .. "<head>4<tail>" (model families such as BASE1L2 .. BASE4L2).
Codes numbered(const char* head, const char* tail, int from, int to);

// Which mesh sets a row applies to.
struct ModelTest {
    enum Kind { ANY, BEGINS, IS, NOT_BEGINS, DAMAGE_KIND } kind = ANY;
    Codes codes;
    Codes exact;  // NOT_BEGINS: names that are also excluded when equal
    bool bMatches(const cssObjMesh* owner) const;
};
ModelTest anyModel();
ModelTest begins(Codes codes);
ModelTest is(Codes names);
ModelTest notBegins(Codes codes, Codes exact = {});
ModelTest damageKind();

}  // namespace podrules

// The two rename passes as functions of (model, kind, name), for tools and
// tests; the reader calls them through PodSubmesh::vRenameByModel and
// PodSubmesh::vFixTokensByModel.
std::string Pod_sRenameByModel(const cssObjMesh* owner, const std::string& name);
std::string Pod_sFixTokensByModel(const cssObjMesh* owner, const std::string& name);
