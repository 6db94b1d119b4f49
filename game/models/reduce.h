// The reduction passes that turn a loaded mesh set into a smaller one before
// a model is built from it. Each returns a new mesh set owned by the caller
// and never frees its input.
//   MergeBySubname: joins the submeshes sharing base name, texture and mask.
//   MergeByTexture: joins the plain submeshes of each texture, keeps every
//                   effect submesh apart.
// Every pass renumbers the parent indices: a part's parent becomes the
// result's submesh that its parent went into.
//   StripModel:     keeps only plain geometry (and rewrites the names and
//                   masks of its input's submeshes first).
//
// Joined indices are 16-bit: a group that would pass 65536 vertices goes on
// in a further submesh of the same template instead of wrapping its indices.
#pragma once

#include <memory>

class cssObjMesh;

constexpr int REDUCTION_LOADED = 0;
constexpr int REDUCTION_GENERATED = 1;
constexpr int REDUCTION_SUBNAME = 2;
constexpr int REDUCTION_TEXTURE = 3;
constexpr int REDUCTION_STRIPPED = 4;

std::unique_ptr<cssObjMesh> MergeBySubname(const cssObjMesh& mesh);
std::unique_ptr<cssObjMesh> MergeByTexture(const cssObjMesh& mesh);
std::unique_ptr<cssObjMesh> StripModel(cssObjMesh& mesh);
