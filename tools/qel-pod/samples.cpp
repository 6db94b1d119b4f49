/*
 * Holds descriptions of sample spacecraft, ports, rocks, sky bodies and effects as text, and
 * paints the textures they name. SampleModels pairs each description with a file name, and
 * SampleModelFiles runs them in that order through bParseDescription and bWrite to get model
 * bytes. For a texture, a lambda given to Bmp24 turns a pixel's x and y into a colour packed by
 * rgb, and Bmp24Pixels lays such colours out as a 24-bit BMP. The two halves meet through the
 * texture= names alone, so a name changed in a description must change in SampleTextures as well.
 */
#include "tools/qel-pod/samples.h"

#include "platform/base/byteorder.h"

#include <algorithm>
#include <cmath>

namespace podw {

namespace {

// Nose along +z, y up. Mounts are dummy-start submeshes (":"): the reader's
// marker pass grows each into the animated part ("GUN01!S01") that the body
// code takes as its weapon mount. Boosters, cockpits and lights glow ("*"),
// parking berths are dummy ends (";"), doors play texture frames ("|").
// Names are stored as the model tools store them; the reader's renames by
// model code give the final names (a space port's "ENRG02" door ends as
// "ENRG01", a fighter's cockpit as a booster glow).
const char kFighter0[] = R"(# Vazod light fighter: wedge hull, two wings, glowing canopy, engine and booster
submesh HULL01_S01 texture=LFGT01.BMP
shape wedge at=0,0,0.25 size=0.7,0.4,2.3
shape box at=0,0,-1.05 size=0.62,0.36,0.3
submesh WING01_S01 parent=0 texture=LFGT01.BMP
shape wedge at=-0.85,-0.05,-0.1 size=1.1,0.08,0.8 sweep=0.6
submesh WING02_S01 parent=0 texture=LFGT01.BMP
shape wedge at=0.85,-0.05,-0.1 size=1.1,0.08,0.8 sweep=0.6
submesh FINS01_S01 parent=0 texture=LFGT01.BMP
shape wedge at=0,0.35,-0.75 size=0.06,0.5,0.7
submesh CPIT01*S01 parent=0 texture=LFGTCP.BMP
shape sphere at=0,0.18,0.45 size=0.22,0.16,0.5 segments=16 rings=8
submesh ENGN01_S01 parent=0 texture=LFGT01.BMP
shape cylinder at=0,0,-1.35 size=0.24,0.24,0.3 segments=16
submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP
shape cone at=0,0,-1.7 size=0.2,0.2,-0.45 segments=16
submesh LITE01*S01 parent=0 texture=LITE.BMP
shape sphere at=-1.42,-0.05,-0.8 size=0.06,0.06,0.06 segments=8 rings=4
shape sphere at=1.42,-0.05,-0.8 size=0.06,0.06,0.06 segments=8 rings=4
submesh GUN01:S01 parent=0 texture=LFGT01.BMP attach=-0.6,-0.1,0.4
shape box at=-0.6,-0.1,0.4 size=0.06,0.06,0.4
submesh GUN02:S01 parent=0 texture=LFGT01.BMP attach=0.6,-0.1,0.4
shape box at=0.6,-0.1,0.4 size=0.06,0.06,0.4
submesh GLAS01#S01 parent=0 texture=GLASS.BMP
shape sphere at=0,0.2,0.45 size=0.26,0.2,0.58 segments=16 rings=8
submesh BCAP01_S01 parent=0 texture=EXHCAP.BMP
shape quad at=0,0,-1.52 size=0.3,0.3,1
submesh RADR01!S01 parent=0 texture=LFGT01.BMP attach=0,0.3,-0.9
shape cylinder at=0,0.33,-0.9 size=0.12,0.12,0.04 axis=y segments=12
submesh SHLD01!S01 parent=0 texture=LFGT01.BMP attach=0,-0.22,0.1
shape box at=0,-0.22,0.1 size=0.3,0.04,0.6
submesh ARMO01!S01 parent=0 texture=LFGT01.BMP attach=0,0.19,-0.6
shape box at=0,0.19,-0.6 size=0.4,0.04,0.4
)";

// Engines, caps and booster cones are placed by separate numbers that have to agree. Taking at= as
// the centre and the z size as the length, the engine cylinders run from z = -0.95 to -1.45, the
// cones start at -1.45, and the caps sit at -1.46, just behind the engine ends. Moving an engine
// means moving all three. The cones' negative z size points them backwards.
const char kFighter1[] = R"(# Zavuruzi light fighter: rounded hull, swept wings, twin engines and boosters
submesh HULL01_S01 texture=ELFGT01.BMP
shape sphere at=0,0,0 size=0.45,0.32,1.4 segments=20 rings=10
submesh WING01_S01 parent=0 texture=ELFGT01.BMP
shape wedge at=-0.85,0,-0.3 size=1.1,0.07,0.9 sweep=-0.35
shape box at=-1.4,0.15,-0.2 size=0.05,0.35,0.5
submesh WING02_S01 parent=0 texture=ELFGT01.BMP
shape wedge at=0.85,0,-0.3 size=1.1,0.07,0.9 sweep=-0.35
shape box at=1.4,0.15,-0.2 size=0.05,0.35,0.5
submesh CPIT01*S01 parent=0 texture=ELFGTCP.BMP
shape sphere at=0,0.22,0.5 size=0.2,0.14,0.4 segments=16 rings=8
submesh ENGN01_S01 parent=0 texture=ELFGT01.BMP
shape cylinder at=-0.35,0,-1.2 size=0.16,0.16,0.5 segments=14
shape cylinder at=0.35,0,-1.2 size=0.16,0.16,0.5 segments=14
submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP
shape cone at=-0.35,0,-1.65 size=0.14,0.14,-0.4 segments=14
submesh BOOS02*S01 parent=0 texture=ENGLOW.BMP
shape cone at=0.35,0,-1.65 size=0.14,0.14,-0.4 segments=14
submesh LITE01*S01 parent=0 texture=LITE.BMP
shape sphere at=0,0,1.42 size=0.06,0.06,0.06 segments=8 rings=4
submesh GUN01:S01 parent=0 texture=ELFGT01.BMP attach=-1.4,0,-0.2
shape box at=-1.4,0,-0.2 size=0.05,0.05,0.4
submesh GUN02:S01 parent=0 texture=ELFGT01.BMP attach=1.4,0,-0.2
shape box at=1.4,0,-0.2 size=0.05,0.05,0.4
submesh GLAS01#S01 parent=0 texture=GLASS.BMP
shape sphere at=0,0.24,0.5 size=0.24,0.18,0.48 segments=16 rings=8
submesh BCAP01_S01 parent=0 texture=EXHCAP.BMP
shape quad at=-0.35,0,-1.46 size=0.2,0.2,1
shape quad at=0.35,0,-1.46 size=0.2,0.2,1
submesh RADR01!S01 parent=0 texture=ELFGT01.BMP attach=0,0.3,-0.5
shape cone at=0,0.42,-0.5 size=0.08,0.08,0.25 axis=y segments=10
submesh SHLD01!S01 parent=0 texture=ELFGT01.BMP attach=0,-0.3,0
shape sphere at=0,-0.3,0 size=0.2,0.05,0.5 segments=12 rings=4
submesh ARMO01!S01 parent=0 texture=ELFGT01.BMP attach=0,0.28,-0.6
shape box at=0,0.29,-0.6 size=0.35,0.04,0.45
)";

// Heavy fighters: a fighter's parts, bigger, with a missile launcher (a dummy
// start that the reader grows into its pivot and animated part "MISS01!").
const char kHeavyFighter0[] = R"(# Vazod heavy fighter: broad armoured wedge, twin engine pods, missile rack under the nose
submesh HULL01_S01 texture=HFGT01.BMP
shape wedge at=0,0,0.4 size=1.1,0.5,3.2
shape box at=0,0,-1.45 size=1.0,0.45,0.6
submesh WING01_S01 parent=0 texture=HFGT01.BMP
shape wedge at=-1.2,-0.05,-0.6 size=1.5,0.12,1.4 sweep=0.4
submesh WING02_S01 parent=0 texture=HFGT01.BMP
shape wedge at=1.2,-0.05,-0.6 size=1.5,0.12,1.4 sweep=0.4
submesh ENGN01_S01 parent=0 texture=HFGT01.BMP
shape cylinder at=-0.75,0,-1.3 size=0.3,0.3,1.5 segments=16
shape cylinder at=0.75,0,-1.3 size=0.3,0.3,1.5 segments=16
submesh FINS01_S01 parent=0 texture=HFGT01.BMP
shape wedge at=-0.75,0.45,-1.6 size=0.06,0.6,0.8
shape wedge at=0.75,0.45,-1.6 size=0.06,0.6,0.8
submesh CPIT01*S01 parent=0 texture=HFGTCP.BMP
shape sphere at=0,0.27,0.8 size=0.24,0.17,0.6 segments=16 rings=8
submesh GLAS01#S01 parent=0 texture=GLASS.BMP
shape sphere at=0,0.29,0.8 size=0.28,0.21,0.68 segments=16 rings=8
submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP
shape cone at=-0.75,0,-2.35 size=0.27,0.27,-0.65 segments=16
submesh BOOS02*S01 parent=0 texture=ENGLOW.BMP
shape cone at=0.75,0,-2.35 size=0.27,0.27,-0.65 segments=16
submesh BCAP01_S01 parent=0 texture=EXHCAP.BMP
shape quad at=-0.75,0,-2.07 size=0.4,0.4,1
shape quad at=0.75,0,-2.07 size=0.4,0.4,1
submesh LITE01*S01 parent=0 texture=LITE.BMP
shape sphere at=-1.95,-0.05,-1.2 size=0.07,0.07,0.07 segments=8 rings=4
shape sphere at=1.95,-0.05,-1.2 size=0.07,0.07,0.07 segments=8 rings=4
submesh RADR01!S01 parent=0 texture=HFGT01.BMP attach=0,0.3,-0.7
shape cylinder at=0,0.42,-0.7 size=0.2,0.2,0.05 axis=y segments=12
submesh SHLD01!S01 parent=0 texture=HFGT01.BMP attach=0,-0.3,0
shape box at=0,-0.3,0 size=0.5,0.06,0.9
submesh ARMO01!S01 parent=0 texture=HFGT01.BMP attach=0,0.26,-0.9
shape box at=0,0.27,-0.9 size=0.7,0.06,0.6
submesh GUN01:S01 parent=0 texture=HFGT01.BMP attach=-1.55,-0.1,0.1
shape box at=-1.55,-0.1,0.1 size=0.08,0.08,0.7
submesh GUN02:S01 parent=0 texture=HFGT01.BMP attach=1.55,-0.1,0.1
shape box at=1.55,-0.1,0.1 size=0.08,0.08,0.7
submesh MISS01:S01 parent=0 texture=HFGT01.BMP attach=0,-0.35,0.9
shape box at=0,-0.35,0.9 size=0.36,0.16,0.7
)";

const char kHeavyFighter1[] = R"(# Zavuruzi heavy fighter: a rounded body between two engine nacelles on short wings
submesh HULL01_S01 texture=EHFGT01.BMP
shape sphere at=0,0,0.2 size=0.6,0.42,1.9 segments=20 rings=10
submesh WING01_S01 parent=0 texture=EHFGT01.BMP
shape wedge at=-0.9,0,-0.4 size=0.9,0.1,1.0 sweep=-0.3
submesh WING02_S01 parent=0 texture=EHFGT01.BMP
shape wedge at=0.9,0,-0.4 size=0.9,0.1,1.0 sweep=-0.3
submesh ENGN01_S01 parent=0 texture=EHFGT01.BMP
shape sphere at=-1.35,0,-0.5 size=0.3,0.3,1.2 segments=16 rings=8
shape sphere at=1.35,0,-0.5 size=0.3,0.3,1.2 segments=16 rings=8
submesh CPIT01*S01 parent=0 texture=EHFGTCP.BMP
shape sphere at=0,0.3,0.75 size=0.24,0.16,0.5 segments=16 rings=8
submesh GLAS01#S01 parent=0 texture=GLASS.BMP
shape sphere at=0,0.32,0.75 size=0.28,0.2,0.58 segments=16 rings=8
submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP
shape cone at=-1.35,0,-1.85 size=0.24,0.24,-0.6 segments=16
submesh BOOS02*S01 parent=0 texture=ENGLOW.BMP
shape cone at=1.35,0,-1.85 size=0.24,0.24,-0.6 segments=16
submesh BCAP01_S01 parent=0 texture=EXHCAP.BMP
shape quad at=-1.35,0,-1.6 size=0.35,0.35,1
shape quad at=1.35,0,-1.6 size=0.35,0.35,1
submesh LITE01*S01 parent=0 texture=LITE.BMP
shape sphere at=0,0,2.12 size=0.07,0.07,0.07 segments=8 rings=4
submesh RADR01!S01 parent=0 texture=EHFGT01.BMP attach=0,0.4,-0.5
shape cone at=0,0.55,-0.5 size=0.1,0.1,0.3 axis=y segments=10
submesh SHLD01!S01 parent=0 texture=EHFGT01.BMP attach=0,-0.4,0
shape sphere at=0,-0.4,0 size=0.3,0.06,0.7 segments=12 rings=4
submesh ARMO01!S01 parent=0 texture=EHFGT01.BMP attach=0,0.38,-0.7
shape box at=0,0.39,-0.7 size=0.5,0.05,0.6
submesh GUN01:S01 parent=0 texture=EHFGT01.BMP attach=-1.35,0,0.3
shape box at=-1.35,0,0.3 size=0.07,0.07,0.6
submesh GUN02:S01 parent=0 texture=EHFGT01.BMP attach=1.35,0,0.3
shape box at=1.35,0,0.3 size=0.07,0.07,0.6
submesh MISS01:S01 parent=0 texture=EHFGT01.BMP attach=0,-0.45,0.8
shape box at=0,-0.45,0.8 size=0.3,0.15,0.6
)";

// Destroyers are command ships: no marker pass, and their guns and launchers
// are animated parts as stored. The Vazod launchers are stored under the
// numbers the reader renumbers from ("MISS06" becomes "MISS01").
const char kDestroyer0[] = R"(# Vazod destroyer: an armoured block with a wedge prow, a bridge tower, two gun turrets (the fore one turning on a base and a barrel holder), launchers and a beam nozzle
submesh HULL01_S01 texture=DSTR01.BMP
shape box at=0,0,-1 size=2.4,1.3,8
shape wedge at=0,0,4.5 size=2.4,1.3,3
submesh TOWR01_S01 parent=0 texture=DSTR01.BMP
shape box at=0,1.1,-2.8 size=1.0,1.0,2.2
shape box at=0,1.75,-3.1 size=1.8,0.35,1.0
submesh WING01_S01 parent=0 texture=DSTR01.BMP
shape wedge at=-2.0,-0.2,-3.2 size=1.8,0.2,2.6 sweep=0.5
shape wedge at=2.0,-0.2,-3.2 size=1.8,0.2,2.6 sweep=0.5
submesh ENGN01_S01 parent=0 texture=DSTR01.BMP
shape cylinder at=-0.7,0,-5.6 size=0.6,0.6,1.2 segments=20
shape cylinder at=0.7,0,-5.6 size=0.6,0.6,1.2 segments=20
submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP
shape cone at=-0.7,0,-6.85 size=0.58,0.58,-1.3 segments=20
submesh BOOS02*S01 parent=0 texture=ENGLOW.BMP
shape cone at=0.7,0,-6.85 size=0.58,0.58,-1.3 segments=20
submesh BCAP01_S01 parent=0 texture=EXHCAP.BMP
shape quad at=-0.7,0,-6.15 size=0.8,0.8,1
shape quad at=0.7,0,-6.15 size=0.8,0.8,1
submesh CPIT01*S01 parent=0 texture=DSTRCP.BMP
shape box at=0,1.3,-1.68 size=0.8,0.2,0.04
submesh LITE01*S01 parent=0 texture=LITE.BMP
shape sphere at=-2.85,-0.2,-4.3 size=0.12,0.12,0.12 segments=8 rings=4
shape sphere at=2.85,-0.2,-4.3 size=0.12,0.12,0.12 segments=8 rings=4
shape sphere at=0,2.0,-3.1 size=0.12,0.12,0.12 segments=8 rings=4
submesh TURB01!S01 parent=0 texture=DSTR01.BMP attach=0,0.65,1.8
shape cylinder at=0,0.8,1.8 size=0.45,0.45,0.3 axis=y segments=16
submesh TURA01!S01 parent=9 texture=DSTR01.BMP attach=0,0.9,1.8
shape box at=0,0.9,1.8 size=0.5,0.25,0.3
submesh GUN01!S01 parent=10 texture=DSTR01.BMP attach=0,0.9,1.9
shape box at=-0.15,0.9,2.6 size=0.12,0.12,1.4
shape box at=0.15,0.9,2.6 size=0.12,0.12,1.4
submesh GUN02!S01 parent=0 texture=DSTR01.BMP attach=0,0.7,-0.3
shape cylinder at=0,0.8,-0.3 size=0.45,0.45,0.3 axis=y segments=16
shape box at=-0.15,0.9,0.5 size=0.12,0.12,1.4
shape box at=0.15,0.9,0.5 size=0.12,0.12,1.4
submesh MISS06!S01 parent=0 texture=DSTR01.BMP attach=-1.4,0,-0.8
shape box at=-1.4,0,-0.8 size=0.4,0.6,1.6
submesh MISS07!S01 parent=0 texture=DSTR01.BMP attach=1.4,0,-0.8
shape box at=1.4,0,-0.8 size=0.4,0.6,1.6
submesh TPDO01!S01 parent=0 texture=DSTR01.BMP attach=0.6,-0.75,2.2
shape cylinder at=0.6,-0.75,2.2 size=0.18,0.18,1.4 segments=12
submesh NOZL01!S01 parent=0 texture=DSTR01.BMP attach=0,0,6.1
shape cone at=0,0,6.2 size=0.25,0.25,0.5 segments=12
submesh RADR01!S01 parent=0 texture=DSTR01.BMP attach=0,2.0,-3.4
shape cylinder at=0,2.1,-3.4 size=0.5,0.5,0.06 axis=y segments=16
submesh SHLD01!S01 parent=0 texture=DSTR01.BMP attach=0,-0.7,0
shape box at=0,-0.72,-1 size=1.4,0.1,3.0
submesh ARMO01!S01 parent=0 texture=DSTR01.BMP attach=0,0.7,-4.2
shape box at=0,0.7,-4.2 size=2.0,0.1,1.4
)";

// Each turret keeps its dome and barrel in one submesh whose attach= is the dome's centre, so the
// part turns as one with the barrel swinging round the dome. The number in parent= counts the
// submesh lines from 0, and here each part hangs from the hull. In the Vazod destroyer above, the
// fore gun names 10 (TURA01), which names 9 (TURB01), so a submesh inserted before those would
// shift the numbers and hang the gun on the wrong part.
const char kDestroyer1[] = R"(# Zavuruzi destroyer: a long rounded hull with two engine pods on pylons and gun turrets fore and aft
submesh HULL01_S01 texture=EDSTR01.BMP
shape sphere at=0,0,0 size=1.5,1.0,6.5 segments=24 rings=12
submesh TOWR01_S01 parent=0 texture=EDSTR01.BMP
shape sphere at=0,0.9,-1.5 size=0.7,0.6,1.6 segments=16 rings=8
submesh PYLN01_S01 parent=0 texture=EDSTR01.BMP
shape box at=-1.8,0,-3.5 size=1.6,0.2,1.2
shape box at=1.8,0,-3.5 size=1.6,0.2,1.2
submesh ENGN01_S01 parent=0 texture=EDSTR01.BMP
shape cylinder at=-2.6,0,-3.6 size=0.55,0.55,3.2 segments=20
shape cylinder at=2.6,0,-3.6 size=0.55,0.55,3.2 segments=20
submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP
shape cone at=-2.6,0,-5.8 size=0.5,0.5,-1.2 segments=20
submesh BOOS02*S01 parent=0 texture=ENGLOW.BMP
shape cone at=2.6,0,-5.8 size=0.5,0.5,-1.2 segments=20
submesh BCAP01_S01 parent=0 texture=EXHCAP.BMP
shape quad at=-2.6,0,-5.22 size=0.75,0.75,1
shape quad at=2.6,0,-5.22 size=0.75,0.75,1
submesh CPIT01*S01 parent=0 texture=EDSTRCP.BMP
shape sphere at=0,1.15,-0.6 size=0.35,0.2,0.5 segments=12 rings=6
submesh LITE01*S01 parent=0 texture=LITE.BMP
shape sphere at=0,0,6.55 size=0.14,0.14,0.14 segments=8 rings=4
shape sphere at=-2.6,0.6,-3.6 size=0.12,0.12,0.12 segments=8 rings=4
shape sphere at=2.6,0.6,-3.6 size=0.12,0.12,0.12 segments=8 rings=4
submesh GUN01!S01 parent=0 texture=EDSTR01.BMP attach=0,0.85,2.4
shape sphere at=0,0.85,2.4 size=0.45,0.3,0.45 segments=16 rings=8
shape box at=0,0.95,3.2 size=0.14,0.14,1.4
submesh GUN02!S01 parent=0 texture=EDSTR01.BMP attach=0,-0.85,1.2
shape sphere at=0,-0.85,1.2 size=0.45,0.3,0.45 segments=16 rings=8
shape box at=0,-0.95,2.0 size=0.14,0.14,1.4
submesh MISS01!S01 parent=0 texture=EDSTR01.BMP attach=-1.3,0,0.5
shape box at=-1.3,0,0.5 size=0.35,0.45,1.2
submesh MISS02!S01 parent=0 texture=EDSTR01.BMP attach=1.3,0,0.5
shape box at=1.3,0,0.5 size=0.35,0.45,1.2
submesh TPDO01!S01 parent=0 texture=EDSTR01.BMP attach=-0.5,-0.6,4.6
shape cylinder at=-0.5,-0.6,4.6 size=0.18,0.18,1.2 segments=12
submesh NOZL01!S01 parent=0 texture=EDSTR01.BMP attach=0,0,6.8
shape cone at=0,0,6.8 size=0.3,0.3,0.6 segments=12
submesh RADR01!S01 parent=0 texture=EDSTR01.BMP attach=0,1.5,-1.8
shape cone at=0,1.6,-1.8 size=0.15,0.15,0.6 axis=y segments=12
submesh SHLD01!S01 parent=0 texture=EDSTR01.BMP attach=0,0.95,-3.5
shape sphere at=0,0.95,-3.5 size=0.6,0.1,1.0 segments=12 rings=4
submesh ARMO01!S01 parent=0 texture=EDSTR01.BMP attach=0,-0.9,-2.5
shape box at=0,-0.95,-2.5 size=1.2,0.1,2.0
)";

const char kPort0[] = R"(# Vazod space port: a ring on four spokes around a hub, lights, a gun and berths
submesh HULL01_S01 texture=SPRT01.BMP
shape torus at=0,0,0 size=6,6,6 axis=y tube=0.12 segments=48 rings=10 uv=4
submesh HULL02_S01 parent=0 texture=SPRT01.BMP
shape cylinder at=0,0,0 size=1.2,1.2,3 axis=y segments=24
shape sphere at=0,1.5,0 size=1,0.7,1 segments=20 rings=10
shape cone at=0,-2.1,0 size=1,1,-1.2 axis=y segments=24
submesh SPOK01_S01 parent=0 texture=SPRT01.BMP
shape box at=3.4,0,0 size=4.6,0.3,0.3
shape box at=-3.4,0,0 size=4.6,0.3,0.3
shape box at=0,0,3.4 size=0.3,0.3,4.6
shape box at=0,0,-3.4 size=0.3,0.3,4.6
submesh LITE01*S01 parent=0 texture=LITE.BMP
shape sphere at=6,0.8,0 size=0.15,0.15,0.15 segments=8 rings=4
shape sphere at=-6,0.8,0 size=0.15,0.15,0.15 segments=8 rings=4
shape sphere at=0,0.8,6 size=0.15,0.15,0.15 segments=8 rings=4
shape sphere at=0,0.8,-6 size=0.15,0.15,0.15 segments=8 rings=4
submesh GUN01:S01 parent=0 texture=SPRT01.BMP attach=0,2.3,0
shape box at=0,2.3,0 size=0.2,0.2,0.8
submesh ENRG02|S01 parent=0 texture=DOOR.BMP
shape quad at=0,0,1.22 size=0.8,0.8,1 uv=0.25
submesh PARK01;S01 parent=0 texture=SPRT01.BMP
shape box at=8,0,0 size=0.3,0.3,0.3
submesh PARK02;S01 parent=0 texture=SPRT01.BMP
shape box at=-8,0,0 size=0.3,0.3,0.3
)";

// Two opposite spokes serve each ring, at that ring's height: those along x run from 1.6 to 5.0,
// the radius of the upper ring, and those along z from 1.6 to 4.0, the radius of the lower one. A
// ring that changes size or height needs its own pair changed. The stored gun size is the other
// port's 0.2,0.2,0.8 divided by 3.5, which gives 0.057,0.057,0.229.
const char kPort1[] = R"(# Zavuruzi space port: two stacked rings around a tall core with spires
submesh HULL01_S01 texture=ESPRT01.BMP
shape torus at=0,0.9,0 size=5,5,5 axis=y tube=0.15 segments=40 rings=10 uv=4
shape torus at=0,-0.9,0 size=4,4,4 axis=y tube=0.15 segments=40 rings=10 uv=4
submesh HULL02_S01 parent=0 texture=ESPRT01.BMP
shape sphere at=0,0,0 size=1.6,2,1.6 segments=24 rings=12
shape cone at=0,3,0 size=0.5,0.5,2.5 axis=y segments=16
shape cone at=0,-3,0 size=0.5,0.5,-2.5 axis=y segments=16
submesh SPOK01_S01 parent=0 texture=ESPRT01.BMP
shape box at=3.3,0.9,0 size=3.4,0.25,0.25
shape box at=-3.3,0.9,0 size=3.4,0.25,0.25
shape box at=0,-0.9,2.8 size=0.25,0.25,2.4
shape box at=0,-0.9,-2.8 size=0.25,0.25,2.4
submesh LITE01*S01 parent=0 texture=LITE.BMP
shape sphere at=0,4.3,0 size=0.2,0.2,0.2 segments=8 rings=4
shape sphere at=0,-4.3,0 size=0.2,0.2,0.2 segments=8 rings=4
# The reader scales the dummy submeshes of these ports by 3.5 about their
# centres: the gun is stored at a 3.5th of its size.
submesh GUN01:S01 parent=0 texture=ESPRT01.BMP attach=0,2.2,1.2
shape box at=0,2.2,1.2 size=0.057,0.057,0.229
submesh ENRG01|S01 parent=0 texture=DOOR.BMP
shape quad at=0,0,1.62 size=0.8,0.8,1 uv=0.25
submesh PARK01;S01 parent=0 texture=ESPRT01.BMP
shape box at=7,0,0 size=0.3,0.3,0.3
submesh PARK02;S01 parent=0 texture=ESPRT01.BMP
shape box at=-7,0,0 size=0.3,0.3,0.3
)";

// Effect models. Their parts with two effects take the second from the
// model's ".sfx" file ([Meshes Effects]); the names carry the first.
// The beam's ray is a flat strip along z that turns about its length to the
// camera (its face, +y, towards it); the muzzle flare and the end glow face
// -z, the side a plain billboard turns to the camera, and show one frame of
// their 4 x 4 sheet; the end glow turns about its own pivot at the far end.
const char kBeam[] = R"(# beam: the ray, a muzzle flare, an end glow and a second flare, all facing the camera
submesh BEAM01&S01 texture=FXBEAM.BMP
shape quad at=0,0,5 size=0.3,10,1 axis=y
submesh BEAM02&S01 texture=FXFLARE.BMP
shape quad at=0,0,0 size=1.2,1.2,-1 uv=0.25
submesh BEAM03&S01 texture=FXFLARE.BMP attach=0,0,10
shape quad at=0,0,10 size=1.5,1.5,-1 uv=0.25
submesh BEAM04&S01 texture=FXFLARE.BMP
shape quad at=0,0,0 size=1,1,1
)";

// The shield flash's texture coordinates span one frame of its 4 x 4 sheet
// once around the dome; the sphere is turned so that the middle of the frame,
// where the flash is brightest, lies at the dome's crown (+z) and the seam at
// its back.
const char kShieldFlash[] = R"(# shield flash: a dome of frames
submesh DOME01|S01 texture=FXDOME.BMP
shape sphere size=0.5,1,1 at=0,0,0.25 axis=x segments=20 rings=10 uv=0.25
)";

// The explosion's parts shine through (the see-through token): that gives them
// their pictures, drawn adding their light. Each card's texture coordinates
// span one frame of its 4 x 4 sheet, which the frame animation moves on.
const char kExplosion[] = R"(# explosion: a thin shock ring of frames, a fireball card of frames and a light
# the ring: a flat card around the blast, seen from either side
submesh RING01#S01 texture=FXRING.BMP
shape quad size=4,4,1 uv=0.25
# the fireball card faces -z, the side its billboard turns to the camera
submesh EXPL01#S01 texture=FXEXPL.BMP
shape quad size=2,2,-1 uv=0.25
submesh LAMP01~S01 texture=FXEXPL.BMP
shape sphere size=0.05,0.05,0.05 segments=6 rings=3
)";

// The impact card shines through and faces the camera as the explosion's does.
const char kImpact[] = R"(# impact: a flash card of frames
submesh IMPA01#S01 texture=FXIMPA.BMP
shape quad size=1,1,-1 uv=0.25
)";

// Builds the description of one rock. The size is pasted in as written, so it has to be three
// numbers joined by commas without spaces, as the size= fields are elsewhere; asteroid(11,
// "1,0.8,0.9") ends in "amount=0.35 seed=11". The first literal is wrapped in std::string because
// two character pointers cannot be joined with +.
std::string asteroid(int seed, const char* size) {
    return std::string("# asteroid: a lumpy rock from a seeded noise\nsubmesh ASS01_S01 texture=AST.BMP\nshape lumpy size=") +
           size + " segments=28 rings=14 amount=0.35 seed=" + std::to_string(seed) + "\n";
}

// The surface sphere gives no size and takes the parser's default, while the atmosphere states
// 1.03 outright. The gap between the two shells therefore depends on that default, and a size
// given to the surface would need the atmosphere scaled along with it.
const char kPlanet[] = R"(# planet: a banded sphere in a thin atmosphere
submesh PLAN01_S01 texture=PLANETG1.BMP
shape sphere segments=40 rings=20
submesh ATMO01#S01 parent=0 texture=ATMOS01.BMP
shape sphere size=1.03,1.03,1.03 segments=40 rings=20
)";

// The third size value of the corona's quad is negative, which turns its face to -z, as on the
// beam's and the explosion's cards. The card is 4.4 wide, so the texture's fade to black, reached
// at the card's edge, falls 2.2 from the centre. The sphere gives no size and takes the parser's
// default, so a new sun size calls for a new card size.
const char kSun[] = R"(# sun: a hot sphere in a corona that faces the camera and shines over what lies behind it
submesh SUNB01_S01 texture=SUN.BMP
shape sphere segments=32 rings=16
# the corona card faces -z, the side its billboard turns to the camera
submesh CORO01&S01 texture=SUNCORO.BMP
shape quad size=4.4,4.4,-1
)";

// --- textures ----------------------------------------------------------------

// Hull plating: base colour, panel lines, rivets and grime from the noise.
std::vector<unsigned char> hull(int n, float r, float g, float b, uint32_t seed) {
    // The lambda copies its captures with [=], so the colour and seed travel with it. Colours may
    // exceed 1 after the rivet step, since rgb clamps them.
    return Bmp24(n, n, [=](int x, int y) {
        float k = 0.85f + 0.15f * fNoise3(float(x) * 0.15f, float(y) * 0.15f, 0.5f, seed);
        // Seams fall every quarter of the width and every eighth of the height: for n = 64 the
        // panels are 16 by 8 pixels. n must be at least 8, because below that panel / 2 becomes 0
        // and the modulo by it divides by zero. The smallest size used here is 32.
        const int panel = n / 4;
        if (x % panel == 0 || y % (panel / 2) == 0) k *= 0.55f;
        // Rivets sit three pixels in from the left and right seams and three below the horizontal
        // one: with panels of 16 by 8, at x % 16 of 3 or 13 and y % 8 of 3. None of these is a
        // seam position, so a pixel is either darkened or brightened, not both.
        if ((x % panel == 3 || x % panel == panel - 3) && (y % (panel / 2)) == 3) k *= 1.3f;
        return rgb(r * k, g * k, b * k);
    });
}

// A glow picture: bright in the middle, fading to the edge.
std::vector<unsigned char> glow(int n, float r, float g, float b) {
    return Bmp24(n, n, [=](int x, int y) {
        // The half pixel moves the sample to the pixel's centre, which keeps the picture symmetric
        // for an even n: at n = 32, columns 15 and 16 lie at -1/64 and 1/64.
        const float dx = (float(x) + 0.5f) / float(n) - 0.5f, dy = (float(y) + 0.5f) / float(n) - 0.5f;
        // k falls from nearly 1 in the middle to 0 at half the picture's width; the corners lie
        // farther out, and max stops them going negative.
        const float k = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
        // The 0.3 is a floor, so the rim keeps 30% of the colour and does not go black. The middle
        // reaches about 1.25 times the colour, and strong channels are clamped to full there.
        return rgb(r * (0.3f + k), g * (0.3f + k), b * (0.3f + k));
    });
}

// A sheet of 4 x 4 frames (32 pixels each) of a glow: a white-hot core in the
// colour's halo, from a full flash in frame 0 shrinking and dimming to frame 15.
std::vector<unsigned char> sheet(float r, float g, float b) {
    // The 4 x 4 grid is fixed in two places: here and in the uv=0.25 of the cards that show one
    // frame. Changing the number of frames per row means changing both.
    return Bmp24(128, 128, [=](int x, int y) {
        // Frames are counted along the rows: pixel (70, 40) lies in column 2 of row 1, which is
        // frame 6. Dividing by 15 makes age run from exactly 0 in the first frame to exactly 1 in
        // the last.
        const int frame = (y / 32) * 4 + x / 32;
        const float age = float(frame) / 15.0f;
        const float dx = (float(x % 32) + 0.5f) / 32.0f - 0.5f, dy = (float(y % 32) + 0.5f) / 32.0f - 0.5f;
        // Here d is measured in glow radii, so 1 is the rim. The radius shrinks from 0.48 to 0.36
        // of a frame and stays below 0.5, which leaves the light clear of the frame's edges and
        // out of its neighbours.
        const float d = std::sqrt(dx * dx + dy * dy) / (0.48f - 0.12f * age);
        const float halo = std::max(0.0f, 1.0f - d);
        // The core fills the inner third of the glow, since 1 - 3d reaches 0 at d = 1/3.
        const float core = std::max(0.0f, 1.0f - 3.0f * d);
        const float k = (1.0f - 0.75f * age) * halo * halo;
        // The core is added equally to red and green and slightly less to blue, on top of the
        // halo. In the middle of frame 0 the sums pass 1 and rgb clamps them to white. At age 1
        // the core term is 0, and what remains is the halo at a quarter of its strength.
        return rgb(r * k + core * (1.0f - age), g * k + core * (1.0f - age), b * k + core * (1.0f - age) * 0.8f);
    });
}

// The colour of fire at a heat from 1 (white-hot) to 0 (cold smoke).
void fire(float heat, float& r, float& g, float& b) {
    struct Stop {
        float at, r, g, b;
    };
    // The stops must rise strictly in at, from 0 to 1: the search takes the first stop not below
    // the heat, and the blend divides by the distance between neighbours.
    static const Stop stops[] = {{0.0f, 0.16f, 0.14f, 0.13f}, {0.25f, 0.45f, 0.12f, 0.04f}, {0.5f, 0.95f, 0.42f, 0.08f},
                                 {0.75f, 1.0f, 0.78f, 0.3f},   {1.0f, 1.0f, 0.98f, 0.88f}};
    // Callers pass heats outside the range: fireball gives about 1.6 near the centre of its first
    // frame. Clamping makes such a heat land on the last stop.
    heat = std::clamp(heat, 0.0f, 1.0f);
    // The search starts at 1 so that a stop below always exists. Heat 0 takes the first pair with
    // t = 0 and gives the first stop's colour.
    for (size_t i = 1; i < sizeof stops / sizeof stops[0]; ++i)
        if (heat <= stops[i].at) {
            const Stop &a = stops[i - 1], &c = stops[i];
            // Worked through for heat 0.6: the pair is 0.5 and 0.75, t is 0.1 / 0.25 = 0.4, and
            // the colour comes out as red 0.97, green 0.564 and blue 0.168, an orange.
            const float t = (heat - a.at) / (c.at - a.at);
            r = a.r + (c.r - a.r) * t, g = a.g + (c.g - a.g) * t, b = a.b + (c.b - a.b) * t;
            return;
        }
    // After the clamp an ordinary number is at most 1 and matches a stop in the loop. A NaN passes
    // the clamp and fails every comparison, and this line still gives the outputs a value for it.
    r = g = b = 1.0f;
}

// The fireball: 4 x 4 frames (64 pixels each) of a lumpy ball of fire, hot in
// its core and cooling outwards through orange to a rim of smoke; frame by
// frame it swells, the core cools and the smoke spreads. Black is nothing
// (the card adds its light).
std::vector<unsigned char> fireball() {
    return Bmp24(256, 256, [](int x, int y) {
        const int frame = (y / 64) * 4 + x / 64;
        const float age = float(frame) / 15.0f;
        const float dx = (float(x % 64) + 0.5f) / 64.0f - 0.5f, dy = (float(y % 64) + 0.5f) / 64.0f - 0.5f;
        // Taking the noise at dx and dy from the frame's centre, with the frame number as a slowly
        // moving third coordinate, makes each frame a nearby slice of the same noise, so the lumps
        // change shape gradually and do not jump. The second term adds smaller, weaker lumps under
        // its own seed.
        const float lumps = 0.18f * fNoise3(dx * 6.0f, dy * 6.0f, float(frame) * 0.35f, 31) +
                            0.08f * fNoise3(dx * 15.0f, dy * 15.0f, float(frame) * 0.5f, 32);
        // The ball's radius grows from 0.3 to 0.47 of a frame. Adding the lumps after the division
        // dents the outline where they are positive and bulges it where they are negative.
        const float d = std::sqrt(dx * dx + dy * dy) / (0.3f + 0.17f * age) + lumps;
        if (d >= 1.0f) return rgb(0, 0, 0);
        float r, g, b;
        // Heat is highest in the centre and its scale falls from 1.6 to 0.7 over the frames.
        // Leaving the lumps aside, a pixel at d = 0.25 has heat 1.2 in frame 0, which fire clamps
        // to white-hot, and 0.525 in frame 15, which is orange.
        fire((1.0f - d) * (1.6f - 0.9f * age) + 0.1f * lumps, r, g, b);
        // Brightness fades over the outer quarter of the ball: at d = 0.9 the first factor is 0.4.
        // It reaches 0 at d = 1, so the rim meets the black returned above without a hard edge.
        const float k = std::min(1.0f, (1.0f - d) * 4.0f) * (1.0f - 0.4f * age);
        return rgb(r * k, g * k, b * k);
    });
}

// The shock ring: 4 x 4 frames (32 pixels each) of a thin bright ring that
// widens and fades.
std::vector<unsigned char> shockRing() {
    return Bmp24(128, 128, [](int x, int y) {
        const int frame = (y / 32) * 4 + x / 32;
        const float age = float(frame) / 15.0f;
        const float dx = (float(x % 32) + 0.5f) / 32.0f - 0.5f, dy = (float(y % 32) + 0.5f) / 32.0f - 0.5f;
        // The distance from the ring's line, in units of its half-width of 0.06 frames, or about
        // two pixels. The line itself moves out from 0.15 to 0.45 of a frame.
        const float ring = std::fabs(std::sqrt(dx * dx + dy * dy) - (0.15f + 0.3f * age)) / 0.06f;
        // In frame 6 age is 0.4 and the ring's radius 0.27; a pixel 0.30 from the centre is half a
        // half-width off, so k is 0.5 * 0.68 = 0.34.
        const float k = std::max(0.0f, 1.0f - ring) * (1.0f - 0.8f * age);
        return rgb(1.0f * k, 0.75f * k, 0.4f * k);
    });
}

// The impact flash: 4 x 4 frames (32 pixels each) of a white-hot point with
// four spikes, fading out.
std::vector<unsigned char> impactFlash() {
    return Bmp24(128, 128, [](int x, int y) {
        const int frame = (y / 32) * 4 + x / 32;
        const float age = float(frame) / 15.0f;
        const float dx = (float(x % 32) + 0.5f) / 32.0f - 0.5f, dy = (float(y % 32) + 0.5f) / 32.0f - 0.5f;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float glow = std::max(0.0f, 1.0f - d / (0.42f - 0.2f * age));
        // The smaller of |dx| and |dy| is the distance to the nearer axis, which gives four spikes
        // from one expression. The pixels beside an axis are 1/64 of a frame away and keep 1 -
        // 28/64 = 0.56, while the next ones are already at 0, so a spike is two pixels wide. The
        // second factor ends it about 0.48 from the centre.
        const float spikes = std::max(0.0f, 1.0f - std::min(std::fabs(dx), std::fabs(dy)) * 28.0f) * std::max(0.0f, 1.0f - d * 2.1f);
        const float k = (glow * glow + 0.8f * spikes) * (1.0f - 0.85f * age);
        // The added red and green glow carry no age factor; they weaken through the shrinking
        // radius of the glow. That is why frame 15 keeps a dim orange point, at its centre about
        // 0.46 red, 0.34 green and 0.08 blue, while k there is down to about 0.19.
        return rgb(1.0f * k + 0.3f * glow, 0.85f * k + 0.2f * glow, 0.45f * k);
    });
}

}  // namespace

// Packs a colour with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, the order
// Bmp24Pixels takes apart. Channels are clamped first, so the painters may overshoot freely, and
// the added 0.5 rounds to the nearest step: rgb(1, 0.5, 0) gives 0xFF8000.
uint32_t rgb(float r, float g, float b) {
    auto c = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

// Expects width * height colours, row after row from the top, and reads them without checking the
// vector's size.
std::vector<unsigned char> Bmp24Pixels(int width, int height, const std::vector<uint32_t>& rgbTopDown) {
    // BMP rows are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and gets 16; a
    // width of 32 needs 96 and gets no padding.
    const int stride = (width * 3 + 3) & ~3;
    // The 54 is the 14-byte file header plus the 40-byte info header, and the pixels follow
    // directly. A 5 x 2 picture has 32 bytes of pixels and a file of 86.
    const uint32_t imageSize = uint32_t(stride) * uint32_t(height), fileSize = 54 + imageSize;
    std::vector<unsigned char> f;
    auto put16 = [&](uint32_t v) { qel::appendLE16(f, v); };
    auto put32 = [&](uint32_t v) { qel::appendLE32(f, v); };
    f.push_back('B'), f.push_back('M');
    put32(fileSize), put32(0), put32(54);
    // A positive height declares the rows as stored from the bottom up, so it belongs together
    // with the downward loop below; changing one without the other turns the picture upside down.
    put32(40), put32(uint32_t(width)), put32(uint32_t(height)), put16(1), put16(24), put32(0), put32(imageSize);
    put32(2835), put32(2835), put32(0), put32(0);
    for (int y = height - 1; y >= 0; --y) {  // bottom-up rows
        for (int x = 0; x < width; ++x) {
            const uint32_t c = rgbTopDown[size_t(y) * size_t(width) + size_t(x)];
            // The low 16 bits go out first with the low byte leading, which puts blue, green and
            // then red into the file as the format wants: 0xFF8000 becomes 00 80 FF.
            put16(c & 0xFFFF), f.push_back(uint8_t(c >> 16));
        }
        // Appends between 0 and 3 zero bytes, which keeps the number of bytes written equal to the
        // sizes already put in the headers.
        f.insert(f.end(), size_t(stride - width * 3), 0);
    }
    return f;
}

// Returns at most count model files as bytes, taken from the front of the list; 0 gives an empty
// result, and a large count gives as many as could be built.
std::vector<std::vector<uint8_t>> SampleModelFiles(size_t count) {
    std::vector<std::vector<uint8_t>> files;
    for (const SampleModel& m : SampleModels()) {
        // The limit counts finished files, not descriptions tried, so when one is skipped the next
        // takes its place. A position in the result therefore matches a position in SampleModels
        // only if no earlier model was skipped.
        if (files.size() >= count) break;
        Model model;
        std::string error;
        std::vector<unsigned char> bytes;
        // The write runs only after a successful parse. The model, the error text and the bytes
        // are created anew for each description, so nothing from a skipped one reaches the next.
        if (bParseDescription(m.description, model, error) && bWrite(model, bytes, error))
            files.emplace_back(bytes.begin(), bytes.end());
    }
    return files;
}

const std::vector<SampleModel>& SampleModels() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and callers share one list. The order matters: SampleModelFiles takes from the front,
    // so a count of 2 asks first for the two light fighters.
    static const std::vector<SampleModel> models = {
        {"lfgt01.pod", kFighter0},
        {"elfgt01.pod", kFighter1},
        {"hfgt01.pod", kHeavyFighter0},
        {"ehfgt01.pod", kHeavyFighter1},
        {"dstr01.pod", kDestroyer0},
        {"edstr01.pod", kDestroyer1},
        {"sprt01.pod", kPort0},
        {"esprt01.pod", kPort1},
        {"ast1.pod", asteroid(11, "1,0.8,0.9")},
        {"ast2.pod", asteroid(22, "1.2,0.9,0.8")},
        {"ast3.pod", asteroid(33, "0.9,0.9,1.1")},
        {"ast4.pod", asteroid(44, "1.3,0.7,1")},
        {"plan1.pod", kPlanet},
        {"sun.pod", kSun},
        {"beam01.pod", kBeam},
        {"shld01.pod", kShieldFlash},
        {"expl01.pod", kExplosion},
        {"impa01.pod", kImpact},
        {"dummy.pod", "# the placeholder model: no submeshes\n"},
    };
    return models;
}

// Paints every texture again on each call and returns them by value, unlike SampleModels, which
// keeps its list; a caller that needs the pictures more than once should hold on to the result.
// Besides the textures named in the descriptions it holds some that no description names, such as
// the damage pictures.
std::vector<SampleTexture> SampleTextures() {
    std::vector<SampleTexture> t;
    // The hull textures use different seeds, so no two share the same grime. Fighters get 64
    // pixels and the larger ports and destroyers 128; the number of panels is the same for both,
    // as hull derives them from the size.
    t.push_back({"LFGT01.BMP", hull(64, 0.55f, 0.62f, 0.72f, 1)});
    t.push_back({"ELFGT01.BMP", hull(64, 0.72f, 0.45f, 0.3f, 2)});
    t.push_back({"SPRT01.BMP", hull(128, 0.6f, 0.65f, 0.7f, 3)});
    t.push_back({"ESPRT01.BMP", hull(128, 0.7f, 0.55f, 0.4f, 4)});
    t.push_back({"HFGT01.BMP", hull(64, 0.45f, 0.55f, 0.68f, 7)});
    t.push_back({"EHFGT01.BMP", hull(64, 0.68f, 0.42f, 0.32f, 8)});
    t.push_back({"DSTR01.BMP", hull(128, 0.5f, 0.55f, 0.62f, 9)});
    t.push_back({"EDSTR01.BMP", hull(128, 0.62f, 0.48f, 0.36f, 10)});
    t.push_back({"GLASS.BMP", glow(32, 0.3f, 0.55f, 0.75f)});
    // The exhaust caps have a picture of their own: the model builder merges
    // plain parts of one texture, and a cap merged into its hull is lost to
    // the engine that looks it up by name.
    t.push_back({"EXHCAP.BMP", glow(16, 0.35f, 0.3f, 0.3f)});
    // Each cockpit gets two pictures of the same shape: the one its description names, and a
    // brighter one under the same name with a G added. The engine glow and the lights below come
    // in the same pairs.
    for (const char* cp : {"LFGTCP", "ELFGTCP", "HFGTCP", "EHFGTCP", "DSTRCP", "EDSTRCP"}) {
        t.push_back({std::string(cp) + ".BMP", glow(32, 0.25f, 0.5f, 0.7f)});
        t.push_back({std::string(cp) + "G.BMP", glow(32, 0.4f, 0.8f, 1.0f)});
    }
    t.push_back({"ENGLOW.BMP", glow(32, 0.5f, 0.6f, 1.0f)});
    t.push_back({"ENGLOWG.BMP", glow(32, 0.7f, 0.8f, 1.0f)});
    t.push_back({"LITE.BMP", glow(16, 1.0f, 0.9f, 0.5f)});
    t.push_back({"LITEG.BMP", glow(16, 1.0f, 1.0f, 0.7f)});
    t.push_back({"AST.BMP", Bmp24(64, 64, [](int x, int y) {
                     // Two layers of noise at different scales, coarse patches with a finer grain
                     // over them, each with its own seed. The slightly raised red and lowered blue
                     // warm the grey.
                     const float k = 0.45f + 0.2f * fNoise3(float(x) * 0.2f, float(y) * 0.2f, 3, 9) +
                                     0.1f * fNoise3(float(x) * 0.7f, float(y) * 0.7f, 5, 10);
                     return rgb(k * 1.05f, k * 0.95f, k * 0.85f);
                 })});
    t.push_back({"PLANETG1.BMP", Bmp24(128, 64, [](int x, int y) {
                     // The sine over y makes bands about 18 rows high, so 64 rows hold about three
                     // and a half. The noise shifts the sine's phase and not its strength, which
                     // bends the bands along x and leaves k between 0.35 and 0.85.
                     const float band = std::sin(float(y) * 0.35f + 3 * fNoise3(float(x) * 0.05f, float(y) * 0.1f, 1, 5));
                     const float k = 0.6f + 0.25f * band;
                     return rgb(0.85f * k, 0.65f * k, 0.4f * k);
                 })});
    t.push_back({"ATMOS01.BMP", glow(32, 0.4f, 0.6f, 0.9f)});
    // The sun's face: white-yellow with a boiling grain.
    t.push_back({"SUN.BMP", Bmp24(128, 64, [](int x, int y) {
                     const float k = 0.86f + 0.1f * fNoise3(float(x) * 0.3f, float(y) * 0.3f, 2, 7) +
                                     0.06f * fNoise3(float(x) * 0.9f, float(y) * 0.9f, 3, 8);
                     return rgb(1.0f * k + 0.1f, 0.9f * k, 0.6f * k);
                 })});
    // The corona around it: bright at the sun's edge, fading far out with soft rays.
    t.push_back({"SUNCORO.BMP", Bmp24(128, 128, [](int x, int y) {
                     const float dx = (float(x) + 0.5f) / 128.0f - 0.5f, dy = (float(y) + 0.5f) / 128.0f - 0.5f;
                     const float d = std::sqrt(dx * dx + dy * dy) * 2.0f;  // 1 at the card's edge
                     const float angle = std::atan2(dy, dx);
                     // The noise is read on a circle of radius 3 and not by the angle itself,
                     // because atan2 jumps from pi to -pi on one side. The cosine and sine agree
                     // there, so the rays close without a seam.
                     const float rays = 0.75f + 0.25f * fNoise3(std::cos(angle) * 3.0f, std::sin(angle) * 3.0f, 0.5f, 21);
                     // The card's corners have d up to 1.41. The max turns these into 0, since pow
                     // with a negative base and a fractional exponent gives NaN.
                     const float fall = std::max(0.0f, 1.0f - d);
                     // The factor 2.2 overdrives the middle, and min flattens it to 1. With rays
                     // at 1, the picture is full out to about d = 0.39, falls to about 0.73 at d =
                     // 0.5 and reaches 0 at the card's edge.
                     const float k = std::min(1.0f, std::pow(fall, 1.6f) * rays * 2.2f);
                     return rgb(1.0f * k, 0.78f * k, 0.38f * k);
                 })});
    // The reader gives this texture to the gun, launcher and door parts it
    // grows from dummy starts: plain gunmetal plating.
    t.push_back({"FRAMNUM.BMP", hull(32, 0.42f, 0.44f, 0.47f, 6)});
    // Door frames: a sheet of 4 x 4 frames of a shutter opening.
    t.push_back({"DOOR.BMP", Bmp24(64, 64, [](int x, int y) {
                     // Each frame is 16 pixels square, and row is the height within its own frame.
                     const int frame = (y / 16) * 4 + x / 16, row = y % 16;
                     // The opening grows from the middle by frame / 2 rows each way, in whole
                     // numbers, so frames come in equal pairs. Frame 0 is shut because no row is
                     // both at least 8 and below 8; frame 6 opens rows 5 to 10; frame 15 opens
                     // rows 1 to 14 and leaves one row of shutter at the top and bottom.
                     const bool open = row >= 8 - frame / 2 && row < 8 + frame / 2;
                     return open ? rgb(0.05f, 0.08f, 0.12f) : rgb(0.5f, 0.52f, 0.55f);
                 })});
    t.push_back({"DAM01_8B.BMP", Bmp24(32, 32, [](int x, int y) {
                     // The centre is 15.5 because the pixels run from 0 to 31. Distances below 7
                     // are black, those up to 12 a brown rim, and the rest white.
                     const float dx = float(x) - 15.5f, dy = float(y) - 15.5f, d = std::sqrt(dx * dx + dy * dy);
                     return d < 7 ? rgb(0, 0, 0) : (d < 12 ? rgb(0.2f, 0.15f, 0.1f) : rgb(1, 1, 1));
                 })});
    t.push_back({"DAM03_32B.BMP", Bmp24(32, 32, [](int x, int y) {
                     const float k = 0.25f + 0.2f * fNoise3(float(x) * 0.3f, float(y) * 0.3f, 4, 12);
                     return rgb(k, k * 0.8f, k * 0.6f);
                 })});
    t.push_back({"FX_IMP.BMP", glow(32, 1.0f, 0.6f, 0.2f)});
    // Effect sheets: 4 x 4 frames of a growing glow.
    // The beam across its width: a white core in a cyan glow fading to blue at
    // its edges, with a slow ripple along it.
    t.push_back({"FXBEAM.BMP", Bmp24(32, 64, [](int x, int y) {
                     // 0 on the beam's middle line and 0.97 in the outermost columns; the 16 is
                     // half the picture's width and has to follow it.
                     const float across = std::fabs((float(x) + 0.5f) / 16.0f - 1.0f);
                     const float glow = std::max(0.0f, 1.0f - across), core = std::max(0.0f, 1.0f - across * 4.0f);
                     // Over 64 rows the sine runs through 24.96 radians, very nearly four full
                     // turns (25.13), so the last row meets the first with little step when the
                     // picture repeats along the beam.
                     const float ripple = 0.85f + 0.15f * std::sin(float(y) * 0.39f);
                     return rgb((0.2f * glow + 0.9f * core) * ripple, (0.6f * glow + 0.4f * core) * ripple,
                                (1.0f * glow + 0.2f * core) * ripple);
                 })});
    t.push_back({"FXFLARE.BMP", sheet(0.45f, 0.75f, 1.0f)});
    t.push_back({"FXDOME.BMP", sheet(0.35f, 0.3f, 1.0f)});
    t.push_back({"FXRING.BMP", shockRing()});
    t.push_back({"FXEXPL.BMP", fireball()});
    t.push_back({"FXIMPA.BMP", impactFlash()});
    return t;
}

}  // namespace podw
