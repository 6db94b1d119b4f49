// The commands of qel-anim.
//
//   qel-anim write DESC.txt OUT.ANI
//       Writes an animation file from a text description, one statement a
//       line (';' starts a comment):
//         frames N                    length of the cycle (default 20)
//         part [NAME]                 starts a part's track (no name: the root)
//         rot TIME W X Y Z            rotation key (quaternion)
//         turn TIME AX AY AZ DEGREES  rotation key (axis and angle)
//         move TIME X Y Z             translation key
//         morph TIME N                morph key of N vertices, followed by
//         vertex X Y Z NX NY NZ TU TV   N vertex lines
//
//   qel-anim pose FILE.stm --frames N|--at F[,F...] [--request TYPE@FRAME]...
//                [--parts NAME,NAME...] [--scale S] [--data FOLDER]
//       Loads the machine set, runs it one frame per update from frame 0,
//       starts the movement requests at their frames and prints the machine's
//       state and the pose of every part at the chosen frames: the first N
//       (--frames N), or those listed (--at, or --frames with commas). Without --parts
//       the parts are those of the machine's animations (the root first).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace animtool {

// Each returns the program's exit code; messages go to err, results to out.
int Write(const std::string& descPath, const std::string& outPath, FILE* out, FILE* err);
int Pose(const std::vector<std::string>& args, FILE* out, FILE* err);
int Main(int argc, char** argv, FILE* out, FILE* err);

}  // namespace animtool
