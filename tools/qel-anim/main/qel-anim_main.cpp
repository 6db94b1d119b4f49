// qel-anim: animation files and state-machine poses (see animtool.h).
#include "tools/qel-anim/animtool.h"

#include <cstdio>

int main(int argc, char** argv) { return animtool::Main(argc, argv, stdout, stderr); }
