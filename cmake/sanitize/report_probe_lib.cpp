// Faults made on purpose, compiled as the sanitizer build compiles the
// game's libraries. report_probe_main.cpp calls them and check_report.cmake
// checks that each report names the line marked "reported here" and the
// whole chain of calls that led to it, the inlined function included.
struct ProbeShip {
    int hull;
    int shield;
};

static int probeReadHull(const ProbeShip* ship) {
    return ship->hull;  // reported here: read after free
}

int probeDamageAfterFree(int hull) {
    ProbeShip* ship = new ProbeShip{hull, 2};
    delete ship;  // reported here: freed
    return probeReadHull(ship) + 1;  // reported here: inlined read
}

int probeAddHull(int hull, int repair) {
    return hull + repair;  // reported here: signed overflow
}
