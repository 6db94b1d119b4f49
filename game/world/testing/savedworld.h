// A saved world for tests and tools until the world's own saved games land.
// The writer walks the list of all body transforms oldest first and writes,
// per body, a head (kind, model name, the index of its unit type in the
// catalogue, owner) and its object part through the transform's save slot
// (vDump); then, per body, its references, its dynamic stats and its mission
// queue. The loader builds every body from its head with its class's
// constructor, reads its object part through vLoad, and only once every body
// exists reads the references, dynamic stats and queues, so that references
// resolve. Nothing of a class is known here beyond its kind and constructor.
#pragma once

#include <string>
#include <vector>

#include "game/world/worldbodyrecord.h"

class cssBodyTransform;
class cssFormation;
class cssStream;

std::string SaveWorld(const SavedWorldCatalogue& catalogue, bool compact);
// False (with a message) when the data does not load whole; the bodies built
// so far stay in the world.
bool bLoadWorld(const std::string& data, const SavedWorldCatalogue& catalogue, bool compact);

// The same on a stream the caller holds; the caller reads what follows and
// then builds the loaded sky anew (cssStarField3D::vSettleLoadedSky). With `pools` the body servers'
// pooled bodies follow the bodies in play (each with its server, its pooling
// stamp, its record, references, stats and queue) and the servers' trim
// ticks, so that a reloaded world recycles its bodies as the saved one would.
bool bSaveWorldTo(cssStream& s, const SavedWorldCatalogue& catalogue, bool pools);
bool bLoadWorldFrom(cssStream& s, const SavedWorldCatalogue& catalogue, bool pools);
// Every body a saved world holds, in the stream's order: those in play
// oldest first, then (with `pools`) each server's pooled bodies oldest first.
std::vector<cssBodyTransform*> SavedWorldBodies(bool pools);
// The docking and parking formations of carriers and portals (formation
// usage 1 and 2) that are in the world, by their ids: they are saved in
// their owners' records, and their owners make them again in that order.
std::vector<cssFormation*> SavedWorld_CarrierFormations();
